/*
 * Keeps the two links a plug-in half lives on, the host context and the peer, and carries text
 * messages across them. Outgoing text goes through allocateMessage, which needs the context from
 * initialize, and then sendMessage, which needs the peer from connect. Incoming messages reach
 * notify, which unpacks the text and hands it to receiveText. Both links are dropped by terminate.
 */
#include "qpn/componentbase.h"

#include <cstring>

#include "base/source/fstring.h"

namespace Kestrafin::Qpn {

tresult XH_COMCALL ComponentBase::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidArg) {
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IPluginBase)
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IConnectionPoint)
    }
    return FObject::queryInterface(iidArg, obj);
}

tresult XH_COMCALL ComponentBase::initialize(FUnknown* context) {
    // A second initialize is refused until terminate has cleared the context, so the first host
    // stays in place.
    if (hostContext) return kResultFalse;
    hostContext = context;
    return kResultOk;
}

tresult XH_COMCALL ComponentBase::terminate() {
    hostContext = nullptr;
    if (peerConnection) {
        // The peer learns of the end before our reference goes.
        peerConnection->disconnect(static_cast<IConnectionPoint*>(this));
        peerConnection = nullptr;
    }
    return kResultOk;
}

tresult XH_COMCALL ComponentBase::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    if (peerConnection) return kResultFalse;
    peerConnection = other;
    return kResultOk;
}

tresult XH_COMCALL ComponentBase::disconnect(IConnectionPoint* other) {
    // Only the peer that is connected can end the connection; a stranger or a repeated call gets
    // kResultFalse and changes nothing.
    if (!peerConnection || other != peerConnection.get()) return kResultFalse;
    peerConnection = nullptr;
    return kResultOk;
}

tresult XH_COMCALL ComponentBase::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    const FIDString id = message->getMessageID();
    // kResultFalse for any other id tells a derived class that the message is still unhandled.
    if (!id || std::strcmp(id, kTextMessageId) != 0) return kResultFalse;

    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return kResultFalse;
    char16 text[kTextMessageSize] = {};
    if (attributes->getString(kTextAttribute, text, kTextMessageSize) != kResultOk) return kResultFalse;
    // A host that fills the whole buffer leaves no terminator of its own.
    text[kTextMessageSize - 1] = 0;

    String converted(text);
    converted.toMultiByte(kCP_Utf8);
    // A string still wide after the UTF-8 attempt is converted with the default code page, because
    // receiveText takes 8-bit text.
    if (converted.isWideString()) converted.toMultiByte(kCP_Default);
    return receiveText(converted.text8());
}

tresult ComponentBase::receiveText(const char8*) {
    return kResultOk;
}

IMessage* ComponentBase::allocateMessage() {
    if (!hostContext) return nullptr;
    // The context is only known as FUnknown, so it is asked for the interface that can create
    // messages; a host without it yields null.
    FUnknownPtr<IHostApplication> application(hostContext);
    if (!application) return nullptr;
    TUID messageIid;
    std::memcpy(messageIid, IMessage::iid.toTUID(), sizeof messageIid);
    IMessage* message = nullptr;
    if (application->createInstance(messageIid, messageIid, reinterpret_cast<void**>(&message)) != kResultOk)
        return nullptr;
    return message;
}

tresult ComponentBase::sendMessage(IMessage* message) {
    if (!message || !peerConnection) return kResultFalse;
    return peerConnection->notify(message);
}

tresult ComponentBase::sendTextMessage(const char8* text) {
    // The smart pointer takes over the new reference, so each early return below releases the
    // message.
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message) return kResultFalse;
    message->setMessageID(kTextMessageId);
    String wide(text ? text : "", kCP_Utf8);
    // A text of 300 characters is cut to 255, which with its terminator fills the 256-character
    // buffer that notify reads into.
    if (wide.length() > kTextMessageSize - 1) wide.remove(kTextMessageSize - 1);
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return kResultFalse;
    attributes->setString(kTextAttribute, wide.text16());
    return sendMessage(message);
}

}  // namespace Kestrafin::Qpn
