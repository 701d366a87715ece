// The parameter storage base of the mixer's effect modules: the framework storage whose
// parameters are device memory elements. It keeps the mixer's device memory and channel, maps
// parameter indices to device addresses, reads a parameter's range, default and value from
// the device, takes value texts from the device memory service and keeps the module's text
// table (the back end finds its bitmaps there). No Qt: the interface-model plug-ins' builds
// share it.
//
// The interface-model plug-ins have a storage base of the same name in Kestrafin::Link; the
// two never link into one binary.
//
// Threads: the mixer's GUI thread. No locks.
#pragma once

#include <cstdint>
#include <vector>

#include "devparam/device_text.h"
#include "devparam/meters.h"
#include "devparam/address_tables.h"
#include "old/zparameterstoragebase.h"
#include "quorvel/client.h"

namespace Kestrafin::Module {

// Parameter index -> device element, ended by index -2 (devparam::kAddressTableEnd).
using AddressTableEntry = devparam::AddressTableEntry;

// The module's address map: the linked table's pairs without the bypass element (the module's
// bypass is the framework's own parameter), ended by index -2.
std::vector<AddressTableEntry> moduleAddressMap(const AddressTableEntry* linked, uint16_t bypassElement);

// Key -> text; a table ends at the first entry whose key or text is null. Neither string is
// copied: both outlive the storage.
struct TextTableEntry {
    const char* key;
    const char* text;
};

class ZFervParameterStorage : public ZParameterStorageBase {
public:
    using IXHQuorvel = xh::client::IXHQuorvel;

    ZFervParameterStorage() = default;
    ~ZFervParameterStorage() override = default;
    ZFervParameterStorage(const ZFervParameterStorage&) = delete;
    ZFervParameterStorage& operator=(const ZFervParameterStorage&) = delete;

    // Not owned and no reference taken.
    virtual IXHQuorvel* getMemoryApi() { return mMemory; }
    virtual void setMemoryApi(IXHQuorvel* api) {
        mMemory = api;
        onMemoryApiChanged();
    }
    // Handed to the service as a 16-bit channel number.
    virtual int getChannel() { return mChannel; }
    virtual void setChannel(int channel) { mChannel = channel; }
    virtual int isStereo() { return mStereo; }
    virtual void setStereo(bool stereo) { mStereo = stereo ? 1 : 0; }
    virtual void setAddressMap(const AddressTableEntry* table);
    virtual void setTextTable(const TextTableEntry* table);
    // Fills the mapped parameter's range, step (one of max - min + 1), default and value from
    // the device. Changes nothing without memory or for an unmapped address; always false.
    virtual bool readAddress(int address);
    virtual int addressToIndex(int address);  // -2 when unmapped
    virtual int indexToAddress(int index);    // -1 when unmapped
    // Text of the first entry whose key equals key byte for byte; null when none.
    virtual const char* findText(const char* key);
    virtual const std::vector<AddressTableEntry>& addressMap() { return mAddresses; }
    // Narrows a device text into length bytes (devparam::NarrowDeviceText); length >= 1.
    virtual int narrowText(const char16_t* text, char* buffer, int length);
    virtual bool isReady() { return true; }

    // Hooks for the product storages; nothing here. The meter face matches the linked base's.
    virtual int getMeterCount() { return 0; }
    virtual void meterName(int /*meter*/, char* /*buffer*/, int /*length*/) {}
    virtual uint16_t meterSource(int /*meter*/) { return devparam::kNoMeterSource; }
    virtual void meterValueText(int /*meter*/, double /*normalized*/, char* /*buffer*/, int /*length*/) {}
    virtual void meterText(int /*meter*/, double /*plain*/, char* /*buffer*/, int /*length*/) {}
    virtual float meterToPlain(int /*meter*/, double normalized) { return float(normalized); }
    virtual float meterToNormalized(int /*meter*/, double plain) { return float(plain); }
    virtual void onMemoryApiChanged() {}

    // The device's text of the value truncated to an integer; "%d" of it when the service has
    // none; the base's text without device memory.
    void GetValueText(int32_t index, float plain, char* buffer, int32_t len) override;
    // Parsed by the device memory service; the base's parser when it cannot or without memory.
    bool TextToValue(int32_t index, const char* text, float& out) override;
    // A mapped parameter's plain value is a device integer: the base's conversion, rounded to
    // the nearest one, so that a device value stored through its normalised form comes back
    // as itself.
    float NormalizedToPlain(int32_t index, float normalized) override;

private:
    IXHQuorvel* mMemory = nullptr;
    int mChannel = 0;
    int mStereo = 0;
    std::vector<AddressTableEntry> mAddresses;
    std::vector<TextTableEntry> mTexts;
};

}  // namespace Kestrafin::Module
