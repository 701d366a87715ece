/*
 * Binds one reverb build to its address table and keeps the device's reverb type in step with it.
 * Binding a private memory writes the type there, and copying between two memories transfers it
 * ahead of the remaining elements. Value texts come from the base class and get a unit appended
 * here.
 */
#include "zsreverblinkedstorage.h"

#include <algorithm>
#include <cstring>

namespace Kestrafin::Link {

namespace {


// An index without a case gives an empty string, so the caller appends nothing to its text.
const char* UnitOf(int32_t index) {
    switch (index) {
        case 0: return "s";
        case 1: return "ms";
        case 5:
        case 6:
        case 9: return "Hz";
        case 10: return "%";
        default: return "";
    }
}

}  // namespace

ZSReverbLinkedStorage::ZSReverbLinkedStorage(devparam::ReverbType type) : mType(type), mLogic(int16_t(type)) {
    setAddressTable(devparam::kReverbAddressTable);
    readAllValues();
}

ZSReverbLinkedStorage::~ZSReverbLinkedStorage() {
    // Detaches here because virtual calls made from the base destructor would no longer reach this
    // class.
    detachAll();
}

int32_t ZSReverbLinkedStorage::getPluginKind() {
    return devparam::ReverbPluginKind(mType);
}

void ZSReverbLinkedStorage::setAuxMemoryApi(IXHQuorvel* memory) {
    if (memory) memory->SetValue(xh::client::FxRevType, 0, int32_t(mType), 0, 0, true);
    ZFervParameterStorage::setAuxMemoryApi(memory);
}

uint8_t ZSReverbLinkedStorage::copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to,
                                               uint16_t toChannel, bool useStored) {
    if (!from || !to || from == to) return useStored ? 1 : 0;
    // Decided once before the first copy, so that one answer holds for the whole run of elements.
    const bool stored = readsStoredImage(from, useStored);
    // The type first: the other elements' ranges and texts follow it.
    copyValue(from, fromChannel, to, toChannel, xh::client::FxRevType, 0, stored);
    copyValue(from, fromChannel, to, toChannel, xh::client::FxRevBypass, 0, stored);
    for (uint16_t e = xh::client::FxRevTime; e <= xh::client::FxRevLowFreq; ++e)
        copyValue(from, fromChannel, to, toChannel, e, 0, stored);
    return useStored ? 1 : 0;
}

void ZSReverbLinkedStorage::GetValueText(int32_t index, float plain, char* buffer, int32_t len) {
    if (!buffer || len <= 0) return;
    // The base writes nothing for an index it does not know: leave the text empty then.
    buffer[0] = 0;
    ZFervParameterStorage::GetValueText(index, plain, buffer, len);
    // The buffer holds len + 1 bytes.
    const size_t used = strnlen(buffer, size_t(len));
    if (used == 0) return;
    const char* unit = UnitOf(index);
    // With len 5 and the text "1.20" one byte is left: "ms" is cut to "m" and the terminator lands
    // at index 5.
    const size_t room = size_t(len) - used;
    const size_t n = std::min(std::strlen(unit), room);
    std::memcpy(buffer + used, unit, n);
    buffer[used + n] = 0;
}

}  // namespace Kestrafin::Link
