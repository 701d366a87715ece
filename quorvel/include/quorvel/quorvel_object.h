// Quorvel: the device memory object behind IXHQuorvel. It owns the working and the default
// image, the value observers, the modified and connected flags and an aggregated model
// service that talks to the device.
//
// One recursive lock guards the images, the observer registry and the modified flag.
// Observers are told under it on the thread that made the change and may call back in.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "quorvel/chunks.h"
#include "quorvel/client.h"
#include "quorvel/memory_model.h"
#include "quorvel/service/model_service.h"

namespace xh::quorvel {

// Quorvel objects alive in this module.
long QuorvelObjectCount();

class Quorvel final : public client::IXHQuorvel {
public:
    // An outer unknown gets CLASS_E_NOAGGREGATION: the model service already forwards to
    // this object, and forwarding this object's unknown again would recurse.
    static HRESULT Create(IUnknown* outer, REFIID iid, void** object,
                          const ServiceTiming& timing = kServiceTiming);

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;

    HRESULT XH_COMCALL Initialize() override;
    HRESULT XH_COMCALL GetValue(uint16_t element, uint16_t channel, int32_t* value,
                                uint32_t index) override;
    HRESULT XH_COMCALL SetValue(uint16_t element, uint16_t channel, int32_t value,
                                uint32_t index, uint32_t flags, bool send) override;
    HRESULT XH_COMCALL GetElementInfo(uint16_t element, int32_t* minimum, int32_t* maximum,
                                      int32_t* isSigned) override;
    HRESULT XH_COMCALL GetInitialValue(uint16_t element, uint16_t channel, int32_t* value,
                                       int32_t* isSigned) override;
    HRESULT XH_COMCALL GetValueText(uint16_t element, uint16_t channel, int32_t value,
                                    char16_t** text) override;
    HRESULT XH_COMCALL ParseValueText(uint16_t element, uint16_t channel, const char16_t* text,
                                      int32_t* value) override;
    HRESULT XH_COMCALL GetCurrentScene(void** buffer, uint32_t* size, bool withoutMaster) override;
    HRESULT XH_COMCALL SetCurrentScene(const void* buffer, uint32_t size, uint32_t sendMode) override;
    HRESULT XH_COMCALL GetMorphingTable(void** buffer, uint32_t* size) override;
    HRESULT XH_COMCALL SetMorphingTable(const client::MemoryRecord* records) override;
    HRESULT XH_COMCALL Reserved(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t element, uint16_t channel,
                                           client::IMemObserver* observer) override;
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t element, uint16_t channel,
                                             client::IMemObserver* observer) override;
    HRESULT XH_COMCALL IsModified() override;
    HRESULT XH_COMCALL IsChannelModified(uint16_t channel) override;
    HRESULT XH_COMCALL Connect() override;
    HRESULT XH_COMCALL Disconnect() override;
    HRESULT XH_COMCALL IsConnected() override;
    HRESULT XH_COMCALL ClearModified() override;
    HRESULT XH_COMCALL LoadAll(const void* buffer, uint32_t size) override;
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t element, int32_t value, bool send) override;
    HRESULT XH_COMCALL WriteValue(uint16_t element, uint16_t channel, int32_t value,
                                  bool send) override;
    HRESULT XH_COMCALL GetCurrentSceneEx(void** buffer, uint32_t* size, uint32_t reserved) override;
    HRESULT XH_COMCALL GetDefaultValue(uint16_t element, uint16_t channel, int32_t* value,
                                       uint32_t index) override;
    HRESULT XH_COMCALL SetValues(const client::ValueRecord* records, uint16_t count) override;
    HRESULT XH_COMCALL SetValueAndSend(uint16_t element, uint16_t channel, int32_t value,
                                       uint32_t index, uint32_t flags) override;
    HRESULT XH_COMCALL InsertEffect(uint32_t type, uint32_t channel, uint8_t position) override;
    HRESULT XH_COMCALL RemoveEffect(uint32_t type, uint32_t channel) override;
    HRESULT XH_COMCALL CheckEffectResources(uint32_t type, uint32_t channel) override;

    // The model service, once initialised (not counted).
    ModelService* service() { return service_; }

private:
    // Frames from the device, and the scene store's clearing of the modified flag.
    class DeviceSink final : public ServiceMemory {
    public:
        explicit DeviceSink(Quorvel& o) : o_(o) {}
        bool ApplyValue(uint16_t element, uint16_t channel, int32_t value, uint16_t index,
                        uint32_t flags) override;
        bool ApplyScene(const uint8_t* data, uint32_t length) override;
        bool ApplyAll(const uint8_t* data, uint32_t length) override;
        void ClearModified() override;
        void BeginStep() override;
        void EndStep() override;

    private:
        Quorvel& o_;
    };

    explicit Quorvel(const ServiceTiming& timing);
    ~Quorvel();

    // Under the lock, initialised, element checked. Writes with clamp added, delivers and
    // notes the modified flag; *record gets what a send carries (the stored value).
    bool WriteAndDeliver(uint16_t element, uint16_t channel, int32_t value, uint32_t index,
                         uint32_t flags, ParamChangeRecord* record);
    // The change a send carries: the value now stored, the relative bit cleared. False for
    // array positions above 0, which the change frame cannot address.
    bool StoredChange(uint16_t element, uint16_t channel, uint16_t index, uint32_t flags,
                      ParamChangeRecord* record) const;
    void Queue(uint32_t command, const void* data, uint32_t length, bool hold);
    bool Deliver();
    bool Tell(uint16_t element, uint16_t channel);
    HRESULT GetChunk(void** buffer, uint32_t* size, ElementList list, std::string_view name);
    HRESULT LoadChunk(const void* buffer, uint32_t size, std::string_view name);
    MemoryModel MorphReapplied(uint16_t strip) const;

    std::atomic<ULONG> refs_{1};
    // The last reference went inside a step of the receive thread, which destroys the object
    // when the step ends (it cannot stop itself from inside).
    std::atomic<bool> releasedInStep_{false};
    const ServiceTiming timing_;
    std::recursive_mutex lock_;
    std::unique_ptr<MemoryModel> model_;
    std::unique_ptr<DeviceMemoryImage> defaults_;
    std::map<uint32_t, std::vector<client::IMemObserver*>> observers_;
    bool modified_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<ModelService*> service_{nullptr};
    DeviceSink sink_{*this};
};

}  // namespace xh::quorvel
