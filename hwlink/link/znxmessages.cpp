/*
 * Hands an interface address to the connected peer and looks up a received one, leaving message
 * format and live-object check to the wmq::qpn3 helpers.
 */
#include "znxmessages.h"

#include "zqpn3messages.h"

namespace Kestrafin::Link {

tresult SendLinkInterface(Qpn::ComponentBase& sender, const char* messageId, FUnknown* face) {
    if (!face) return kResultFalse;
    const tresult result = wmq::qpn3::SendAddress(sender, messageId, face);
    // After a successful send the reference is the receiver's.
    if (result != kResultOk) face->release();
    return result;
}

void* ReceiveLinkInterface(Qpn::IMessage* message, const char* messageId, ZLiveKind kind) {
    if (!wmq::qpn3::IsMessage(message, messageId)) return nullptr;
    return wmq::qpn3::FindAddressedObject(message, kind);
}

}  // namespace Kestrafin::Link
