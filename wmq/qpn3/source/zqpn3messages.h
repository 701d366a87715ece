// The connection-point messages between the processor and controller adapters. Object
// addresses travel as the 8-byte binary attribute "Ptr4" (the address as a little-endian
// 64-bit number, also in 32-bit builds) and are looked up in the module's live-object
// register before use, so a short, stale or foreign address is refused.
//
// UI thread only (the register takes a lock).
#pragma once

#include <cstdint>

#include "dsp/zliveobjects.h"
#include "interfaces/imessage.h"
#include "qpn/componentbase.h"

namespace wmq::qpn3 {

inline constexpr const char* kPointerAttribute = "Ptr4";
inline constexpr uint32_t kPointerSize = 8;

inline constexpr const char* kConnectEffectPointer = "ConnectEffectPointer";
inline constexpr const char* kDisconnectEffectPointer = "DisconnectEffectPointer";
inline constexpr const char* kConnectEditorPointer = "ConnectEditorPointer";
inline constexpr const char* kDisconnectEditorPointer = "DisconnectEditorPointer";
inline constexpr const char* kMonoMessage = "MONO";
inline constexpr const char* kStereoMessage = "STEREO";
inline constexpr const char* kNumChannelMessage = "NUMCHANNEL";
inline constexpr const char* kActiveMessage = "Active";

// Parameter ids shared by processor and controller.
inline constexpr uint32_t kMeterIdBase = 0x10000000;
inline constexpr uint32_t kMidiIdBase = 0x20000000;
inline constexpr uint32_t kLastControllerId = 0x2000007F;
inline constexpr uint32_t kPitchBendId = 0x20000081;
// MIDI parameters of the controller: controllers 0..127, aftertouch and pitch bend.
inline constexpr int32_t kMidiParameterCount = 130;

// The address as the 8 bytes of "Ptr4".
void EncodeAddress(const void* object, uint8_t (&bytes)[kPointerSize]);

// The object of that kind whose address the message's "Ptr4" holds; null when the attribute
// is missing, is not exactly 8 bytes long or names no live object of the kind.
void* FindAddressedObject(Kestrafin::Qpn::IMessage* message, ZLiveKind kind);

// Whether the message's "Ptr4" holds exactly the 8-byte address of the object (live or not).
bool IsAddressedTo(Kestrafin::Qpn::IMessage* message, const void* object);
// Whether the message carries an address at all.
bool HasAddress(Kestrafin::Qpn::IMessage* message);

// Whether the message has "Ptr4" at all, and its first byte (for "Active").
bool ReadFirstByte(Kestrafin::Qpn::IMessage* message, uint8_t& byte);

bool IsMessage(Kestrafin::Qpn::IMessage* message, const char* id);

// Allocates a message from the host, sets the id and the binary attribute, sends it to the
// peer and releases it; kResultFalse when the host gives no message.
Kestrafin::tresult SendBinary(Kestrafin::Qpn::ComponentBase& sender, const char* messageId, const char* attributeId,
                              const void* data, uint32_t size);

// Sends an object address as "Ptr4".
Kestrafin::tresult SendAddress(Kestrafin::Qpn::ComponentBase& sender, const char* messageId, const void* object);

}  // namespace wmq::qpn3
