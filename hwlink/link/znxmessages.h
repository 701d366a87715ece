// The connection-point messages with which the processor and the controller of an
// interface-model plug-in hand each other their link interfaces: "ITeskarPlugin" from the
// processor, "ITeskarPluginController" from the controller, each with the interface's address
// as "Ptr4" and one reference for the receiver. An address counts only when "Ptr4" is 8 bytes
// long and names a live link object of the right kind in this module. UI thread only.
#pragma once

#include "dsp/zliveobjects.h"
#include "interfaces/funknown.h"
#include "interfaces/imessage.h"
#include "qpn/componentbase.h"

namespace Kestrafin::Link {

inline constexpr const char* kLinkPluginMessage = "ITeskarPlugin";
inline constexpr const char* kLinkControllerMessage = "ITeskarPluginController";

// Sends face (which holds one reference for the receiver) under messageId; when the peer
// does not take it, the reference is dropped here.
tresult SendLinkInterface(Qpn::ComponentBase& sender, const char* messageId, FUnknown* face);

// The live link object of `kind` that a message of `messageId` names; null for another
// message, a missing or short "Ptr4", or an address that names no such object.
void* ReceiveLinkInterface(Qpn::IMessage* message, const char* messageId, ZLiveKind kind);

}  // namespace Kestrafin::Link
