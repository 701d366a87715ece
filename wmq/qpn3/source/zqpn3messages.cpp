/*
 * Builds and reads the connection messages whose binary attribute carries an object's address or a
 * leading byte. The readers share ReadPointerAttribute and then apply their own size rule. A
 * received address is never dereferenced here; it is only compared or looked up among the live
 * objects.
 */
#include "zqpn3messages.h"

#include <cstring>

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace wmq::qpn3 {

// Lowest byte first, whatever the machine's order: 0x12345678 begins 78 56 34 12.
// FindAddressedObject must undo exactly this.
void EncodeAddress(const void* object, uint8_t (&bytes)[kPointerSize]) {
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(object));
    for (uint32_t i = 0; i < kPointerSize; ++i) bytes[i] = uint8_t(address >> (8 * i));
}

namespace {

// The attribute's bytes; false when the message or the attribute is missing.
bool ReadPointerAttribute(IMessage* message, const uint8_t*& data, uint32_t& size) {
    if (!message) return false;
    IAttributeList* attributes = message->getAttributes();
    if (!attributes) return false;
    const void* raw = nullptr;
    uint32 rawSize = 0;
    if (attributes->getBinary(kPointerAttribute, &raw, &rawSize) != kResultOk || !raw) return false;
    // No copy is made, so the bytes must be used while the message is alive.
    data = static_cast<const uint8_t*>(raw);
    size = rawSize;
    return true;
}

}  // namespace

void* FindAddressedObject(IMessage* message, ZLiveKind kind) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ReadPointerAttribute(message, data, size) || size != kPointerSize) return nullptr;
    uint64_t address = 0;
    // Widened before the shift, since a plain int could not be shifted by 32 bits or more.
    for (uint32_t i = 0; i < kPointerSize; ++i) address |= uint64_t(data[i]) << (8 * i);
    return ZLiveObjects::Find(kind, address);
}

// Compares bytes only, so the object need not be registered as live.
bool IsAddressedTo(IMessage* message, const void* object) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ReadPointerAttribute(message, data, size) || size != kPointerSize) return false;
    uint8_t bytes[kPointerSize];
    EncodeAddress(object, bytes);
    return std::memcmp(data, bytes, kPointerSize) == 0;
}

// Tells the form only; the object may be gone.
bool HasAddress(IMessage* message) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    return ReadPointerAttribute(message, data, size) && size == kPointerSize;
}

bool ReadFirstByte(IMessage* message, uint8_t& byte) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!ReadPointerAttribute(message, data, size) || size == 0) return false;
    byte = data[0];
    return true;
}

bool IsMessage(IMessage* message, const char* id) {
    if (!message) return false;
    const char* own = message->getMessageID();
    return own && std::strcmp(own, id) == 0;
}

tresult SendBinary(Qpn::ComponentBase& sender, const char* messageId, const char* attributeId, const void* data,
                   uint32_t size) {
    IMessage* message = sender.allocateMessage();
    if (!message) return kResultFalse;
    message->setMessageID(messageId);
    // Without an attribute list the message still goes out, and the readers above then find no
    // data.
    if (IAttributeList* attributes = message->getAttributes()) attributes->setBinary(attributeId, data, size);
    const tresult result = sender.sendMessage(message);
    // Gives back the allocated reference whether or not sending worked.
    message->release();
    return result;
}

tresult SendAddress(Qpn::ComponentBase& sender, const char* messageId, const void* object) {
    uint8_t bytes[kPointerSize];
    EncodeAddress(object, bytes);
    return SendBinary(sender, messageId, kPointerAttribute, bytes, kPointerSize);
}

}  // namespace wmq::qpn3
