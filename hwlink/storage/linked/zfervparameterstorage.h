// The parameter storage of the interface-model plug-ins: the framework storage whose
// parameters are device memory elements. It holds the plug-in's private device memory and the
// current one (the private one, or the one the host extension attached) with the channel,
// maps parameter indices to device addresses, advises the plug-in's memory and meter
// observers on the current memory, reads ranges, defaults and values from the device, writes
// changed values back and takes value texts from the device memory service.
//
// A storage is entered in the module's live objects (kind kZLiveLinkedStorage, by its
// ZParameterStorageBase address) for its lifetime.
//
// Threads: the host's UI thread, except meterSource and meterToNormalized (the service's
// meter thread) and isReady (the service's receive thread). setMemoryApi runs on the UI
// thread (the processor queues an attach from another thread for it), while the service's
// threads may read the current memory: the memory and its channel are swapped and read under
// a lock; a reader keeps its own reference for the call. No lock is held while the service
// is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "devparam/device_text.h"
#include "dsp/zliveobjects.h"
#include "devparam/meters.h"
#include "devparam/address_tables.h"
#include "old/zparameterstoragebase.h"
#include "xhclient/quorvel.h"

class ZPluginCore;

namespace Kestrafin::Link {

using devparam::AddressTableEntry;
using devparam::MeterDefinition;
using devparam::MeterDefinitionEntry;

struct TextTableEntry {
    int32_t id;
    const char* text;  // not copied
};

class ZFervParameterStorage : public ZParameterStorageBase {
public:
    using IXHQuorvel = xh::client::IXHQuorvel;
    using IMemObserver = xh::client::IMemObserver;
    using IMeterObserver = xh::client::IMeterObserver;

    // Result of writeDeviceValue for an address that is no device element.
    static constexpr HRESULT kNotDeviceAddress = 163;

    ZFervParameterStorage() = default;
    ~ZFervParameterStorage() override;
    ZFervParameterStorage(const ZFervParameterStorage&) = delete;
    ZFervParameterStorage& operator=(const ZFervParameterStorage&) = delete;

    virtual int32_t getPluginKind() = 0;
    virtual int32_t linkVersion() { return mLinkVersion; }
    virtual int32_t setLinkVersion(int32_t version);
    // Not counted: valid while the storage works on it.
    virtual IXHQuorvel* getMemoryApi();
    virtual IXHQuorvel* getAuxMemoryApi() { return mPrivateMemory; }
    virtual uint16_t getChannel() { return mChannel.load(std::memory_order_relaxed); }
    virtual uint8_t isHardwareActive() { return mHardwareActive.load(std::memory_order_relaxed); }
    // Binds memory on channel; null (or the private memory) binds the private memory on
    // channel 0. Observers leave the old memory first and are advised on the new one, then
    // every mapped parameter is read again.
    virtual void setMemoryApi(IXHQuorvel* memory, uint16_t channel, uint32_t reserved);
    // Replaces the private memory; binds it on channel 0 unless the plug-in is attached elsewhere.
    virtual void setAuxMemoryApi(IXHQuorvel* memory);
    virtual void setHardwareActive(bool active) { mHardwareActive.store(active ? 1 : 0, std::memory_order_relaxed); }
    // Copies the product's device state between memories; nothing here. Returns useStored.
    virtual uint8_t copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                                    bool useStored);
    // One reference per entry; the same observer may be added twice.
    virtual void addMemoryObserver(IMemObserver* observer);
    // Removes every entry of the observer and releases it once.
    virtual void removeMemoryObserver(IMemObserver* observer);
    virtual void addMeterObserver(IMeterObserver* observer);
    virtual void removeMeterObserver(IMeterObserver* observer);
    // Not owned; a listener gets every value read from the device.
    virtual void setValueListener(ZPluginCore* listener);
    virtual void setAddressTable(const AddressTableEntry* table);
    virtual void setTextTable(const TextTableEntry* table);
    virtual void readAllValues();
    // Fills one parameter's range, step, default and value from the device; always false.
    virtual bool readAddress(uint16_t address);
    virtual void reattach();
    virtual void detachAll();
    virtual void registerMemoryObservers();
    virtual void unregisterMemoryObservers();
    virtual void adviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer);
    virtual void unadviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer);
    virtual void registerMeterObservers();
    virtual void unregisterMeterObservers();
    virtual void onMemoryApiChanged() {}
    virtual bool isReady();
    virtual int32_t addressToIndex(uint16_t address);  // -2 when unmapped
    virtual uint16_t indexToAddress(int32_t index);    // 0xFFFF when unmapped
    virtual const char* findText(int32_t id);
    // A number for drawing: the device text of the value read as a number (times 1000 with a
    // "k"), else the device value.
    virtual double displayNumber(int32_t index, int32_t deviceValue);
    virtual double currentDisplayNumber(int32_t index);
    virtual void setMeterDefinitions(const MeterDefinitionEntry* entries, int32_t count);
    virtual const std::vector<MeterDefinition>& getMeterDefinitions() { return mMeters; }
    // buffer holds length + 1 bytes.
    virtual void meterValueText(int32_t meter, double normalized, char* buffer, int32_t length);
    virtual void meterText(int32_t meter, double plain, char* buffer, int32_t length);
    virtual float meterToPlain(int32_t meter, double normalized);
    virtual float meterToNormalized(int32_t meter, double plain);
    virtual uint16_t meterSource(int32_t meter);
    // Writes only when the device holds another value; 163 for an address that is no element.
    virtual HRESULT writeDeviceValue(uint16_t address, int32_t value);
    virtual int32_t readDeviceValue(uint16_t address);
    virtual int32_t readInitialValue(uint16_t address);
    virtual const std::vector<AddressTableEntry>& getAddressTable() { return mAddresses; }
    virtual int32_t narrowText(const char16_t* text, char* buffer, int32_t length);
    virtual HRESULT sendControlSwitchOn();

    // The device's text of the value; the base's without device memory.
    void GetValueText(int32_t index, float plain, char* buffer, int32_t len) override;
    // Parsed by the device memory service; the base's parser when it cannot.
    bool TextToValue(int32_t index, const char* text, float& out) override;
    // A mapped parameter's plain value is a device integer: the base's conversion, snapped to
    // the nearest one, so that a value stored through its normalised form comes back as itself.
    float NormalizedToPlain(int32_t index, float normalized) override;

protected:
    // The current memory (one reference of its own, for the holder's lifetime) and its channel,
    // taken together.
    class HeldMemory {
    public:
        HeldMemory(IXHQuorvel* held, uint16_t heldChannel) : memory(held), channel(heldChannel) {
            if (memory) memory->AddRef();
        }
        ~HeldMemory() {
            if (memory) memory->Release();
        }
        HeldMemory(const HeldMemory&) = delete;
        HeldMemory& operator=(const HeldMemory&) = delete;
        explicit operator bool() const { return memory != nullptr; }
        IXHQuorvel* operator->() const { return memory; }

        IXHQuorvel* const memory;
        const uint16_t channel;
    };
    HeldMemory holdMemory();

    // The device text of a value, narrowed into 256 bytes; false without one.
    bool deviceText(int32_t index, int32_t deviceValue, char* text);
    // Whether a copy from memory reads the service's stored image: asked for, and connected.
    static bool readsStoredImage(IXHQuorvel* memory, bool useStored);
    // Copies one address (parameter) between memories; a value that cannot be read is not
    // written.
    static void copyValue(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                          uint16_t element, uint32_t parameter, bool stored);

private:
    ZLiveObjects::Entry mLive{kZLiveLinkedStorage, static_cast<ZParameterStorageBase*>(this)};
    int32_t mLinkVersion = 0;
    // mMemory and mChannel change together under mMemoryLock.
    std::mutex mMemoryLock;
    IXHQuorvel* mMemory = nullptr;
    IXHQuorvel* mPrivateMemory = nullptr;
    // Read by the meter functions on the service's meter thread.
    std::atomic<uint16_t> mChannel{0};
    // Set by the host extension on any thread, read by the editor's idle step.
    std::atomic<uint8_t> mHardwareActive{0};
    ZPluginCore* mListener = nullptr;
    std::vector<IMemObserver*> mMemoryObservers;
    std::vector<IMeterObserver*> mMeterObservers;
    std::vector<AddressTableEntry> mAddresses;
    std::vector<TextTableEntry> mTexts;
    std::vector<MeterDefinition> mMeters;
};

}  // namespace Kestrafin::Link
