// Base of both plug-in halves: the host context given at initialisation, the connection to
// the peer half and the text-message plumbing. Messages are created by the host and
// delivered to the peer's notify. Called on the host's user-interface thread; no locks.
#pragma once

#include "base/source/fobject.h"
#include "interfaces/imessage.h"
#include "interfaces/ipluginbase.h"

namespace Kestrafin::Qpn {

class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint {
public:
    // Message id and attribute of a text message.
    static constexpr const char8* kTextMessageId = "TextMessage";
    static constexpr const char8* kTextAttribute = "Text";
    // Characters of a text message, terminator included.
    static constexpr int32 kTextMessageSize = 256;

    ComponentBase() = default;
    ~ComponentBase() override = default;

    // IPluginBase
    tresult XH_COMCALL initialize(FUnknown* context) override;
    tresult XH_COMCALL terminate() override;

    // IConnectionPoint
    tresult XH_COMCALL connect(IConnectionPoint* other) override;
    tresult XH_COMCALL disconnect(IConnectionPoint* other) override;
    // Consumes only "TextMessage"; derived classes call this first, then look at their own.
    tresult XH_COMCALL notify(IMessage* message) override;

    // Called with the UTF-8 text of a received text message.
    virtual tresult receiveText(const char8* text);

    FUnknown* getHostContext() const { return hostContext; }
    IConnectionPoint* getPeer() const { return peerConnection; }

    // A new message from the host (one reference for the caller), or null.
    IMessage* allocateMessage();
    // The peer's notify result; kResultFalse without a message or a peer.
    tresult sendMessage(IMessage* message);
    // Sends text (UTF-8) as a text message, cut to 255 characters.
    tresult sendTextMessage(const char8* text);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(FObject)
    KESTRAFIN_OBJ_METHODS(ComponentBase, FObject)

protected:
    IPtr<FUnknown> hostContext;
    IPtr<IConnectionPoint> peerConnection;
};

// Compares the asked id with an interface's id.
inline bool isIid(const TUID asked, const FUID& iid) {
    return asked && FUID::fromTUID(asked) == iid;
}

}  // namespace Kestrafin::Qpn

// Inside queryInterface: answers an interface that the object derives from more than once,
// through the face Via.
#define KESTRAFIN_QUERY_INTERFACE_VIA(iidArg, objArg, InterfaceName, Via)                         \
    if (::Kestrafin::FUID::fromTUID(iidArg) == InterfaceName::iid) {                             \
        addRef();                                                                             \
        *(objArg) = static_cast<InterfaceName*>(static_cast<Via*>(this));                       \
        return ::Kestrafin::kResultOk;                                                        \
    }
