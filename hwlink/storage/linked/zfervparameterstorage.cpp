/*
 * Ties a plug-in's parameters to elements of a device memory that can be exchanged while the
 * plug-in runs. A change of memory detaches the observers, swaps memory and channel, copies the
 * product's state and reattaches, which reads each mapped element into the framework parameters
 * and on to the listener. Device calls go through holdMemory, so a swap on another thread cannot
 * release the memory in the middle of a call. The address table drives index lookup, observer
 * registration and reading, and therefore has to be set before any of them.
 */
#include "zfervparameterstorage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devparam/device_value.h"
#include "dsp/zplugincore.h"

namespace Kestrafin::Link {

namespace {

using xh::client::IModelService;
using devparam::kFirstNonDeviceAddress;

// The memory's model service with a reference of its own, or null.
IModelService* ModelServiceOf(xh::client::IXHQuorvel* memory) {
    // QueryInterface counts the pointer it hands out, so the service outlives the caller's hold on
    // the memory and each caller must release it.
    void* service = nullptr;
    if (!memory || memory->QueryInterface(xh::client::kIID_IModelService, &service) != S_OK) return nullptr;
    return static_cast<IModelService*>(service);
}

}  // namespace

// Does not detach observers: derived overrides are already gone at this point, so a derived class
// calls detachAll in its own destructor, as the channel strip does.
ZFervParameterStorage::~ZFervParameterStorage() {
    // The lists hold one reference per entry.
    for (IMemObserver* o : mMemoryObservers) o->Release();
    for (IMeterObserver* o : mMeterObservers) o->Release();
    // Both pointers are counted separately, even when they are the same memory, so both are
    // released.
    if (mMemory) mMemory->Release();
    if (mPrivateMemory) mPrivateMemory->Release();
}

int32_t ZFervParameterStorage::setLinkVersion(int32_t version) {
    mLinkVersion = version;
    return 0;
}

ZFervParameterStorage::HeldMemory ZFervParameterStorage::holdMemory() {
    std::lock_guard lock(mMemoryLock);
    // The result is built, and its reference taken, before the lock guard is destroyed. A swap
    // therefore cannot slip in between reading the pointer and counting it.
    return HeldMemory(mMemory, mChannel.load(std::memory_order_relaxed));
}

ZFervParameterStorage::IXHQuorvel* ZFervParameterStorage::getMemoryApi() {
    std::lock_guard lock(mMemoryLock);
    return mMemory;
}

bool ZFervParameterStorage::isReady() {
    // A nonzero link version counts as ready even with no memory bound. The same field switches
    // off the state copies in setMemoryApi and setAuxMemoryApi.
    if (mLinkVersion != 0) return true;
    std::lock_guard lock(mMemoryLock);
    return mMemory != nullptr;
}

void ZFervParameterStorage::setMemoryApi(IXHQuorvel* memory, uint16_t channel, uint32_t reserved) {
    IXHQuorvel* old = nullptr;
    uint16_t oldChannel = 0;
    {
        std::lock_guard lock(mMemoryLock);
        old = mMemory;
        oldChannel = mChannel.load(std::memory_order_relaxed);
    }
    // Starts from the private memory on channel 0; the caller's channel is used only with a memory
    // that is not the private one.
    IXHQuorvel* next = mPrivateMemory;
    uint16_t nextChannel = 0;
    if (memory && memory != mPrivateMemory) {
        next = memory;
        nextChannel = channel;
    }
    // Binding the same pair again does nothing: no copy, no new reference and no fresh read of the
    // values.
    if (next == old && nextChannel == oldChannel) return;

    // Must come before the swap, because unregistering asks holdMemory for the current memory and
    // would otherwise address the new one.
    detachAll();
    // Counted before it is published, so a reader never finds an mMemory the storage holds no
    // reference to.
    if (next) next->AddRef();
    {
        // The storage's reference to old is given back only at the end: readers that took
        // it before the swap hold their own.
        std::lock_guard lock(mMemoryLock);
        mMemory = next;
        mChannel.store(nextChannel, std::memory_order_relaxed);
    }
    // Runs between detaching and reattaching, so the listed observers are not yet advised while
    // the state is written, and reattach then reads the copied values. On a first bind old is
    // null, which an override has to accept.
    if (mLinkVersion == 0) copyDeviceState(old, oldChannel, next, nextChannel, reserved != 0);
    onMemoryApiChanged();
    reattach();
    if (old) old->Release();
}

void ZFervParameterStorage::setAuxMemoryApi(IXHQuorvel* memory) {
    // The same pointer again leaves the binding and the reference count as they are.
    if (memory == mPrivateMemory) return;
    IXHQuorvel* const oldPrivate = mPrivateMemory;
    const HeldMemory current = holdMemory();
    if (current && current.memory != oldPrivate) {
        // Attached elsewhere: only the private memory changes.
        mPrivateMemory = memory;
        // The new private memory's live values go into the attached memory; the binding itself
        // stays.
        if (mLinkVersion == 0) copyDeviceState(memory, 0, current.memory, current.channel, false);
        onMemoryApiChanged();
    } else {
        // Set before the call, because setMemoryApi compares its argument with mPrivateMemory and
        // falls back to it. A null memory therefore unbinds the storage.
        mPrivateMemory = memory;
        setMemoryApi(memory, 0, 0);
    }
    // This reference belongs to mPrivateMemory; setMemoryApi took another one for mMemory.
    if (memory) memory->AddRef();
    if (oldPrivate) oldPrivate->Release();
}

uint8_t ZFervParameterStorage::copyDeviceState(IXHQuorvel*, uint16_t, IXHQuorvel*, uint16_t, bool useStored) {
    return useStored ? 1 : 0;
}

void ZFervParameterStorage::addMemoryObserver(IMemObserver* observer) {
    if (!observer) return;
    // The whole list is unadvised while it still matches what was advised, then advised again with
    // the new entry, so no entry is registered twice over.
    unregisterMemoryObservers();
    observer->AddRef();
    mMemoryObservers.push_back(observer);
    registerMemoryObservers();
}

void ZFervParameterStorage::removeMemoryObserver(IMemObserver* observer) {
    if (!observer) return;
    // Must precede the erase: unadvising walks the list, and an observer already gone from it
    // would stay advised on the memory.
    unregisterMemoryObservers();
    const auto removed = std::erase(mMemoryObservers, observer);
    if (removed) observer->Release();
    registerMemoryObservers();
}

void ZFervParameterStorage::addMeterObserver(IMeterObserver* observer) {
    if (!observer) return;
    // Same order as for memory observers: take the old list off the service, change it, then
    // register the new one.
    unregisterMeterObservers();
    observer->AddRef();
    mMeterObservers.push_back(observer);
    registerMeterObservers();
}

void ZFervParameterStorage::removeMeterObserver(IMeterObserver* observer) {
    if (!observer) return;
    unregisterMeterObservers();
    const auto removed = std::erase(mMeterObservers, observer);
    if (removed) observer->Release();
    registerMeterObservers();
}

void ZFervParameterStorage::setValueListener(ZPluginCore* listener) {
    mListener = listener;
    // A new listener gets the current device values at once, through readAddress; null only ends
    // the reports.
    if (listener) readAllValues();
}

void ZFervParameterStorage::setAddressTable(const AddressTableEntry* table) {
    // Change the table only while no observers are advised, since unadviseAddresses walks the
    // present table and would miss addresses that only the old one had.
    mAddresses = devparam::ReadAddressTable(table);
}

void ZFervParameterStorage::setTextTable(const TextTableEntry* table) {
    mTexts.clear();
    // An id of 0 or a null text ends the table, so neither can be used in an entry. A null table
    // just leaves the list empty.
    for (const TextTableEntry* e = table; e && e->id != 0 && e->text; ++e) mTexts.push_back(*e);
}

void ZFervParameterStorage::readAllValues() {
    // A copy: a listener may change the table while it is told.
    const std::vector<AddressTableEntry> table = mAddresses;
    for (const AddressTableEntry& e : table) readAddress(e.address);
}

bool ZFervParameterStorage::readAddress(uint16_t address) {
    const HeldMemory memory = holdMemory();
    if (!memory || address >= kFirstNonDeviceAddress) return false;
    const int32_t index = addressToIndex(address);
    if (index < 0 || index >= GetNumParameters()) return false;

    int32_t current = 0, minimum = 0, maximum = 0, kind = 0, initial = 0, initialKind = 0;
    memory->GetValue(address, memory.channel, &current, 0);
    memory->GetElementInfo(address, &minimum, &maximum, &kind);
    memory->GetInitialValue(address, memory.channel, &initial, &initialKind);

    SetMinimum(index, float(minimum));
    SetMaximum(index, float(maximum));
    const int32_t type = GetParameterType(index);
    // Computed in double, since maximum minus minimum can exceed the int32_t range.
    const double range = double(maximum) - double(minimum);
    // Lists and switches divide by the number of values, others by the span: a list from 0 to 3
    // steps by 1/4 = 0.25, a continuous range from 0 to 100 by 0.01.
    if (type == kZParameterList || type == kZParameterSwitch)
        SetStepSize(index, float(1.0 / (range + 1.0)));
    else
        SetStepSize(index, range > 0.0 ? float(1.0 / range) : 1.0f);  // an empty range has one step
    SetDefaultPlainValue(index, float(initial));
    SetPlainValue(index, float(current));
    // Told last, after the range, step, default and value have been set.
    if (mListener) mListener->SetParameter(index, float(current));
    return false;
}

void ZFervParameterStorage::reattach() {
    // Observers are registered before the values are read, so a change that arrives during the
    // read is still announced to them.
    registerMemoryObservers();
    registerMeterObservers();
    readAllValues();
}

void ZFervParameterStorage::detachAll() {
    unregisterMeterObservers();
    unregisterMemoryObservers();
}

void ZFervParameterStorage::registerMemoryObservers() {
    const HeldMemory memory = holdMemory();
    if (!memory) return;
    // The call is virtual, so a derived class can advise elements outside the address table, as
    // the channel strip does.
    for (IMemObserver* o : mMemoryObservers) adviseAddresses(memory.memory, memory.channel, o);
}

void ZFervParameterStorage::unregisterMemoryObservers() {
    const HeldMemory memory = holdMemory();
    if (!memory) return;
    for (IMemObserver* o : mMemoryObservers) unadviseAddresses(memory.memory, memory.channel, o);
}

// Table entries from kFirstNonDeviceAddress on have a parameter index but no device element, and
// are passed over here as in readAddress.
void ZFervParameterStorage::adviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) {
    if (!memory || !observer) return;
    for (const AddressTableEntry& e : mAddresses)
        if (e.address < kFirstNonDeviceAddress) memory->AdviseValueObserver(e.address, channel, observer);
}

// Has to cover exactly the addresses adviseAddresses covers, or registrations would be left behind
// on the old memory.
void ZFervParameterStorage::unadviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) {
    if (!memory || !observer) return;
    for (const AddressTableEntry& e : mAddresses)
        if (e.address < kFirstNonDeviceAddress) memory->UnadviseValueObserver(e.address, channel, observer);
}

void ZFervParameterStorage::registerMeterObservers() {
    // The temporary hold lasts until the end of this statement; after that the service's own
    // reference keeps it usable.
    IModelService* service = ModelServiceOf(holdMemory().memory);
    if (!service) return;
    for (IMeterObserver* o : mMeterObservers) service->AddMeterObserver(o);
    service->Release();
}

void ZFervParameterStorage::unregisterMeterObservers() {
    IModelService* service = ModelServiceOf(holdMemory().memory);
    if (!service) return;
    for (IMeterObserver* o : mMeterObservers) service->RemoveMeterObserver(o);
    service->Release();
}

int32_t ZFervParameterStorage::addressToIndex(uint16_t address) {
    return devparam::IndexOfAddress(mAddresses, address);
}

uint16_t ZFervParameterStorage::indexToAddress(int32_t index) {
    return devparam::AddressOfIndex(mAddresses, index);
}

const char* ZFervParameterStorage::findText(int32_t id) {
    for (const TextTableEntry& e : mTexts)
        if (e.id == id) return e.text;
    return nullptr;
}

// text must have room for kMeterTextSize bytes; it is left untouched when the result is false.
bool ZFervParameterStorage::deviceText(int32_t index, int32_t deviceValue, char* text) {
    const HeldMemory memory = holdMemory();
    if (!memory) return false;
    const devparam::DeviceTextHolder wide(memory.memory, indexToAddress(index), memory.channel, deviceValue);
    if (!wide) return false;
    narrowText(wide.get(), text, devparam::kMeterTextSize);
    return true;
}

// Accepts a bare number or one followed by exactly "k" or "K": "1.2k" gives 1200. A text with any
// other ending, such as "3.5 dB", gives the device value instead.
double ZFervParameterStorage::displayNumber(int32_t index, int32_t deviceValue) {
    char text[devparam::kMeterTextSize] = {};
    if (!deviceText(index, deviceValue, text)) return deviceValue;
    const devparam::LeadingNumber n = devparam::ReadLeadingNumber(text);
    if (!n.value) return deviceValue;
    if (n.rest.empty()) return *n.value;
    if (n.rest == "k" || n.rest == "K") return *n.value * 1000.0;
    return deviceValue;
}

double ZFervParameterStorage::currentDisplayNumber(int32_t index) {
    return displayNumber(index, devparam::DeviceValue(GetPlainValue(index)));
}

void ZFervParameterStorage::setMeterDefinitions(const MeterDefinitionEntry* entries, int32_t count) {
    mMeters.clear();
    // Null entries or a count of 0 or less leave no meters, and the meter functions then treat
    // every index as out of range.
    for (int32_t i = 0; entries && i < count; ++i) mMeters.push_back(devparam::MakeMeterDefinition(entries[i]));
}

void ZFervParameterStorage::meterValueText(int32_t meter, double normalized, char* buffer, int32_t length) {
    meterText(meter, meterToPlain(meter, normalized), buffer, length);
}

void ZFervParameterStorage::meterText(int32_t meter, double plain, char* buffer, int32_t length) {
    if (meter < 0 || meter >= int32_t(mMeters.size()) || !buffer || length < 0) return;
    const MeterDefinition& m = mMeters[size_t(meter)];
    char text[devparam::kMeterTextSize] = {};
    if (m.toText) m.toText(float(plain), m.minimum, m.maximum, text);
    // Ends the text even if the conversion filled the whole array.
    text[devparam::kMeterTextSize - 1] = 0;
    // With length 8, bytes 0 to 7 come from the text and byte 8 takes the terminator. The minimum
    // keeps a larger length from reading past the local array.
    std::strncpy(buffer, text, size_t(std::min(length, devparam::kMeterTextSize)));
    buffer[length] = 0;
}

float ZFervParameterStorage::meterToPlain(int32_t meter, double normalized) {
    if (meter < 0 || meter >= int32_t(mMeters.size())) return float(normalized);
    const MeterDefinition& m = mMeters[size_t(meter)];
    // A definition without a conversion, like an unknown meter, passes the number through
    // unchanged.
    return m.toPlain ? m.toPlain(float(normalized), m.minimum, m.maximum) : float(normalized);
}

// Reads mMeters without a lock although it is called on the meter thread, so the definitions have
// to be in place before meters are delivered.
float ZFervParameterStorage::meterToNormalized(int32_t meter, double plain) {
    if (meter < 0 || meter >= int32_t(mMeters.size())) return float(plain);
    const MeterDefinition& m = mMeters[size_t(meter)];
    return m.toNormalized ? m.toNormalized(float(plain), m.minimum, m.maximum) : float(plain);
}

// By default a meter has no source; a product with meters overrides this, as the channel strip
// does.
uint16_t ZFervParameterStorage::meterSource(int32_t) {
    return devparam::kNoMeterSource;
}

HRESULT ZFervParameterStorage::writeDeviceValue(uint16_t address, int32_t value) {
    const HeldMemory memory = holdMemory();
    if (!memory) return E_FAIL;
    if (address >= kFirstNonDeviceAddress) return kNotDeviceAddress;
    int32_t device = 0;  // a failed read counts as 0
    HRESULT hr = memory->GetValue(address, memory.channel, &device, 0);
    if (hr != S_OK) device = 0;
    // An equal value is not sent again. After a failed read the comparison is with 0: writing 5
    // goes out and returns SetValue's result, while writing 0 is skipped and returns the read's
    // error.
    if (device != value) hr = memory->SetValue(address, memory.channel, value, 0, 0, true);
    return hr;
}

// Returns 0 without memory, for a non-device address and after a failed read, so a caller cannot
// tell these from a stored 0.
int32_t ZFervParameterStorage::readDeviceValue(uint16_t address) {
    const HeldMemory memory = holdMemory();
    int32_t v = 0;
    if (memory && address < kFirstNonDeviceAddress && memory->GetValue(address, memory.channel, &v, 0) != S_OK) v = 0;
    return v;
}

int32_t ZFervParameterStorage::readInitialValue(uint16_t address) {
    const HeldMemory memory = holdMemory();
    int32_t v = 0, kind = 0;
    if (memory && address < kFirstNonDeviceAddress &&
        memory->GetInitialValue(address, memory.channel, &v, &kind) != S_OK)
        v = 0;
    return v;
}

int32_t ZFervParameterStorage::narrowText(const char16_t* text, char* buffer, int32_t length) {
    return devparam::NarrowDeviceText(text, buffer, length);
}

HRESULT ZFervParameterStorage::sendControlSwitchOn() {
    IModelService* service = ModelServiceOf(holdMemory().memory);
    // A missing service is reported as 0, the same as S_OK.
    if (!service) return 0;
    const HRESULT hr = service->SendControlSwitchOn();
    service->Release();
    return hr;
}

void ZFervParameterStorage::GetValueText(int32_t index, float plain, char* buffer, int32_t len) {
    const HeldMemory memory = holdMemory();
    if (!memory) {
        ZParameterStorageBase::GetValueText(index, plain, buffer, len);
        return;
    }
    if (!buffer || len <= 0) return;
    const uint16_t address = indexToAddress(index);
    const int32_t v = devparam::TruncatedDeviceValue(plain);
    // The device's own wording comes first; the formats below serve only when it supplies no text.
    if (const devparam::DeviceTextHolder wide(memory.memory, address, memory.channel, v); wide) {
        narrowText(wide.get(), buffer, len);
        return;
    }
    if (address == devparam::kStripBypassAddress)
        std::snprintf(buffer, size_t(len), "%s", v != 0 ? "On" : "Off");
    else
        std::snprintf(buffer, size_t(len), "%d", v);
}

bool ZFervParameterStorage::TextToValue(int32_t index, const char* text, float& out) {
    int32_t value = 0;
    const HeldMemory memory = holdMemory();
    if (devparam::ParseDeviceText(memory.memory, indexToAddress(index), memory.channel, text, &value)) {
        // out receives the parsed device integer, and is written here only after a successful
        // parse.
        out = float(value);
        return true;
    }
    return ZParameterStorageBase::TextToValue(index, text, out);
}

float ZFervParameterStorage::NormalizedToPlain(int32_t index, float normalized) {
    const float plain = ZParameterStorageBase::NormalizedToPlain(index, normalized);
    // Parameters without a device address keep their fraction. For a mapped one, a base result of
    // 41.9999 becomes 42.
    if (indexToAddress(index) == devparam::kNoAddress) return plain;
    return float(devparam::DeviceValue(plain));
}

bool ZFervParameterStorage::readsStoredImage(IXHQuorvel* memory, bool useStored) {
    // Without a connection the copy falls back to live values, even when the stored image was
    // asked for.
    return useStored && memory && memory->IsConnected() == S_OK;
}

// Neither memory is checked for null here; callers do that first. When the read fails, the target
// keeps the value it had.
void ZFervParameterStorage::copyValue(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                                      uint16_t element, uint32_t parameter, bool stored) {
    int32_t v = 0;
    const HRESULT hr = stored ? from->GetDefaultValue(element, fromChannel, &v, parameter)
                              : from->GetValue(element, fromChannel, &v, parameter);
    if (hr == S_OK) to->SetValue(element, toChannel, v, parameter, 0, true);
}

}  // namespace Kestrafin::Link
