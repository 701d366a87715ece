/*
 * Carries parameter values between the plug-in framework's storage and device memory, using a
 * table of index and address pairs to tell which parameter belongs to which element. readAddress
 * pulls an element's range, default and current value into its parameter; the text and conversion
 * methods go from index to address to the device service and fall back to the base class or a
 * plain number. Map, memory and channel are shared by these calls, so readAddress has an effect
 * only once the parameters are defined and the map and memory are set.
 */
#include "xhmodules/zfervparameterstorage.h"

#include <cstdio>
#include <cstring>

#include "devparam/device_value.h"

namespace Kestrafin::Module {

std::vector<AddressTableEntry> moduleAddressMap(const AddressTableEntry* linked, uint16_t bypassElement) {
    std::vector<AddressTableEntry> map;
    for (const AddressTableEntry& e : devparam::ReadAddressTable(linked))
        if (e.address != bypassElement) map.push_back(e);
    // Reading the table leaves its end pair out, so one is added back; without it a later reader
    // of this map would run past the vector.
    map.push_back({devparam::kAddressTableEnd, 0});
    return map;
}

void ZFervParameterStorage::setAddressMap(const AddressTableEntry* table) {
    mAddresses = devparam::ReadAddressTable(table);
}

void ZFervParameterStorage::setTextTable(const TextTableEntry* table) {
    mTexts.clear();
    // Copies the pairs but not the strings, which must outlive this storage. A null table leaves
    // the list empty.
    for (const TextTableEntry* e = table; e && e->key && e->text; ++e) mTexts.push_back(*e);
}

bool ZFervParameterStorage::readAddress(int address) {
    if (!mMemory) return false;
    const int index = addressToIndex(address);
    if (index < 0 || index >= GetNumParameters()) return false;

    const auto element = uint16_t(address);
    const auto channel = uint16_t(mChannel);
    // Values a call does not deliver stay 0.
    int32_t current = 0, minimum = 0, maximum = 0, isSigned = 0, initial = 0, initialSigned = 0;
    mMemory->GetValue(element, channel, &current, 0);
    mMemory->GetElementInfo(element, &minimum, &maximum, &isSigned);
    mMemory->GetInitialValue(element, channel, &initial, &initialSigned);

    SetMinimum(index, float(minimum));
    SetMaximum(index, float(maximum));
    // A range of 0..200 holds 201 values and gives a step of 1/201. The sum is done in double
    // because the difference of two int32_t values can overflow.
    const double steps = double(maximum) - double(minimum) + 1.0;
    SetStepSize(index, steps > 0.0 ? float(1.0 / steps) : 1.0f);
    SetDefaultPlainValue(index, float(initial));
    SetPlainValue(index, float(current));
    return false;
}

int ZFervParameterStorage::addressToIndex(int address) {
    // Checked before the cast, which would cut 65565 down to 29 and match the wrong element.
    if (address < 0 || address > 0xFFFF) return devparam::kAddressTableEnd;
    return devparam::IndexOfAddress(mAddresses, uint16_t(address));
}

int ZFervParameterStorage::indexToAddress(int index) {
    const uint16_t address = devparam::AddressOfIndex(mAddresses, index);
    return address == devparam::kNoAddress ? -1 : int(address);
}

const char* ZFervParameterStorage::findText(const char* key) {
    if (!key) return nullptr;
    for (const TextTableEntry& e : mTexts)
        if (std::strcmp(e.key, key) == 0) return e.text;
    return nullptr;
}

int ZFervParameterStorage::narrowText(const char16_t* text, char* buffer, int length) {
    return devparam::NarrowDeviceText(text, buffer, length);
}

void ZFervParameterStorage::GetValueText(int32_t index, float plain, char* buffer, int32_t len) {
    if (!mMemory) {
        ZParameterStorageBase::GetValueText(index, plain, buffer, len);
        return;
    }
    if (!buffer || len <= 0) return;
    const int32_t v = devparam::TruncatedDeviceValue(plain);
    // An unmapped parameter asks for address -1, which is no element.
    if (const devparam::DeviceTextHolder text(mMemory, uint16_t(indexToAddress(index)), uint16_t(mChannel), v); text) {
        narrowText(text.get(), buffer, len);
        return;
    }
    std::snprintf(buffer, size_t(len), "%d", v);
}

bool ZFervParameterStorage::TextToValue(int32_t index, const char* text, float& out) {
    int32_t value = 0;
    if (devparam::ParseDeviceText(mMemory, uint16_t(indexToAddress(index)), uint16_t(mChannel), text, &value)) {
        out = float(value);
        return true;
    }
    return ZParameterStorageBase::TextToValue(index, text, out);
}

float ZFervParameterStorage::NormalizedToPlain(int32_t index, float normalized) {
    const float plain = ZParameterStorageBase::NormalizedToPlain(index, normalized);
    if (indexToAddress(index) < 0) return plain;
    return float(devparam::DeviceValue(plain));
}

}  // namespace Kestrafin::Module
