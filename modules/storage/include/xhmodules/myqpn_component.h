// The preset-state component: a minimal QPN3 component that writes and reads one effect's
// state (the parameters' normalised values and the effect's own chunk, in the framework
// processor's state format) and, on restore, writes every restored value of a device element
// to the device memory.
//
// Written once over the storage type: the mixer's modules use it on the module storage base,
// the interface-model plug-ins on the linked base. Storage derives from ZParameterStorageBase
// and maps parameters to device addresses with indexToAddress (an address that is no device
// element, 163 and up or none, as a 16-bit number, is only set in the effect).
//
// The creator owns the component (its count starts at 1 and the creator never releases that
// reference) and deletes it; the links are not owned. Threads: the caller's (the mixer's GUI
// thread, the host's UI thread); the device writes notify observers on that thread.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dsp/zeffect.h"
#include "interfaces/icomponent.h"
#include "devparam/address_tables.h"
#include "devparam/device_value.h"
#include "old/zparameterstoragebase.h"
#include "quorvel/client.h"
#include "zqpn3presetstate.h"
#include "zqpn3stream.h"

namespace MyQpn {

template <class Storage>
class Component : public Kestrafin::Qpn::IComponent {
    static_assert(std::is_base_of_v<ZParameterStorageBase, Storage>);

public:
    using tresult = Kestrafin::tresult;
    using int32 = Kestrafin::int32;
    using uint32 = Kestrafin::uint32;

    Component(xh::client::IXHQuorvel* memory, ZEffect* effect, Storage* storage, int channel)
        : mMemory(memory), mEffect(effect), mStorage(storage), mChannel(uint16_t(channel)) {}
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    void setChannel(int channel) { mChannel = uint16_t(channel); }
    uint16_t getChannel() const { return mChannel; }

    // FUnknown: the component answers no interface, not even its own.
    tresult XH_COMCALL queryInterface(const Kestrafin::TUID, void** obj) override {
        if (obj) *obj = nullptr;
        return Kestrafin::kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return mRefs.fetch_add(1, std::memory_order_acq_rel) + 1; }
    uint32 XH_COMCALL release() override {
        const uint32 count = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

    // IPluginBase
    tresult XH_COMCALL initialize(Kestrafin::FUnknown*) override { return Kestrafin::kResultOk; }
    tresult XH_COMCALL terminate() override { return Kestrafin::kResultOk; }

    // IComponent: no controller, no buses.
    tresult XH_COMCALL getControllerClassId(Kestrafin::TUID) override { return 0; }
    tresult XH_COMCALL setIoMode(Kestrafin::Qpn::IoMode) override { return 0; }
    int32 XH_COMCALL getBusCount(Kestrafin::Qpn::MediaType, Kestrafin::Qpn::BusDirection) override { return 0; }
    tresult XH_COMCALL getBusInfo(Kestrafin::Qpn::MediaType, Kestrafin::Qpn::BusDirection, int32,
                                  Kestrafin::Qpn::BusInfo*) override {
        return 0;
    }
    tresult XH_COMCALL getRoutingInfo(Kestrafin::Qpn::RoutingInfo*, Kestrafin::Qpn::RoutingInfo*) override {
        return 0;
    }
    tresult XH_COMCALL activateBus(Kestrafin::Qpn::MediaType, Kestrafin::Qpn::BusDirection, int32,
                                   Kestrafin::TBool) override {
        return 0;
    }
    tresult XH_COMCALL setActive(Kestrafin::TBool) override { return 0; }

    // Reads the marker (not compared), then one value per parameter of the storage, each set
    // in the effect and, for a device element, written to the device before the next is
    // read; then the effect reads its chunk. A value that cannot be read is skipped, and so is
    // a NaN; others are held to 0..1, so a damaged state writes no value outside the element's
    // range. kResultFalse without stream or links, before anything is read.
    tresult XH_COMCALL setState(Kestrafin::IBStream* stream) override {
        if (!stream || !mMemory || !mEffect || !mStorage) return Kestrafin::kResultFalse;
        char marker[ZQpn3PresetState::kMarkerSize];
        const tresult result = stream->read(marker, ZQpn3PresetState::kMarkerSize, nullptr);
        if (result != Kestrafin::kResultOk) return result;
        const int32_t count = mStorage->GetNumParameters();
        for (int32_t i = 0; i < count; ++i) {
            uint8_t bytes[ZQpn3PresetState::kValueSize];
            int32 got = 0;
            if (stream->read(bytes, ZQpn3PresetState::kValueSize, &got) != Kestrafin::kResultOk ||
                got != ZQpn3PresetState::kValueSize)
                continue;
            float value = ZQpn3PresetState::FloatFromBigEndian(bytes);
            if (std::isnan(value)) continue;
            value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
            mEffect->SetParameter(i, value);
            const auto address = uint16_t(mStorage->indexToAddress(i));
            if (address < devparam::kFirstNonDeviceAddress) {
                const int32_t device = devparam::DeviceValue(mStorage->NormalizedToPlain(i, value));
                mMemory->SetValue(address, mChannel, device, 0, 0, true);
            }
        }
        ZQpn3Stream chunk(stream);
        mEffect->LoadState(&chunk);
        return Kestrafin::kResultOk;
    }

    // "0000", the storage's current values, the effect's chunk (ZQpn3PresetState).
    tresult XH_COMCALL getState(Kestrafin::IBStream* stream) override {
        if (!stream || !mMemory || !mEffect || !mStorage) return Kestrafin::kResultFalse;
        return ZQpn3PresetState::Write(stream, *mEffect, *mStorage);
    }

private:
    xh::client::IXHQuorvel* mMemory;
    ZEffect* mEffect;
    Storage* mStorage;
    uint16_t mChannel;
    std::atomic<uint32> mRefs{1};
};

}  // namespace MyQpn
