// The two kinds of callback object that clients register with the device memory service and
// the bulk library:
// - UncountedSink: kept by its client for the client's whole life and unregistered before the
//   client deletes it; no interfaces, no counting. Its target is whom Notify tells; without a
//   target Notify tells nobody and answers E_FAIL. MemObserver and MeterObserver are the
//   sinks of values and meter frames.
// - CountedObserver: a small COM object with a reference count of its own; an outer object,
//   when set, answers the interface queries and the counting in its place. At a count of zero
//   it deletes itself (AtZero::Delete) or leaves that to the object it is embedded in
//   (AtZero::Keep).
//
// Threads: the services call Notify on their own threads (receive, writer, meter, observation);
// neither kind takes a lock. Targets and outer objects are set before registration.
#pragma once

#include <atomic>
#include <cstdint>

#include "xhclient/quorvel.h"
#include "xhplat/com.h"

namespace xh::client {

template <class Interface, class Target>
class UncountedSink : public Interface {
public:
    explicit UncountedSink(Target* target) : target_(target) {}
    virtual ~UncountedSink() = default;

    // E_FAIL for every interface, IUnknown included; hands out nothing.
    HRESULT XH_COMCALL QueryInterface(REFIID /*iid*/, void** object) override {
        if (object) *object = nullptr;
        return E_FAIL;
    }
    ULONG XH_COMCALL AddRef() override { return 0; }
    ULONG XH_COMCALL Release() override { return 0; }

    // Null: Notify tells nobody and answers E_FAIL.
    void setTarget(Target* target) { target_ = target; }
    Target* target() const { return target_; }

protected:
    // Hands one call to the target and answers S_OK; E_FAIL, nobody told, without a target.
    template <class Call>
    HRESULT tell(Call&& call) {
        if (!target_) return E_FAIL;
        call(*target_);
        return S_OK;
    }

    Target* target_;
};

// What a MemObserver tells: one value changed (see IMemObserver::Notify).
class MemTarget {
public:
    virtual void onMemoryValue(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) = 0;

protected:
    ~MemTarget() = default;
};

// What a MeterObserver tells: one meter frame, valid during the call.
class MeterTarget {
public:
    virtual void onMeterValues(const uint32_t* values, uint32_t count) = 0;

protected:
    ~MeterTarget() = default;
};

class MemObserver final : public UncountedSink<IMemObserver, MemTarget> {
public:
    using UncountedSink::UncountedSink;
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        return tell([&](MemTarget& target) { target.onMemoryValue(element, channel, value, text); });
    }
};

class MeterObserver final : public UncountedSink<IMeterObserver, MeterTarget> {
public:
    using UncountedSink::UncountedSink;
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override {
        return tell([&](MeterTarget& target) { target.onMeterValues(values, count); });
    }
};

enum class AtZero { Delete, Keep };

template <class Interface, AtZero kAtZero>
class CountedObserver : public Interface {
public:
    // The count starts at 1; `iid` is the one interface besides IUnknown it answers.
    explicit CountedObserver(const IID& iid, IUnknown* outer = nullptr) : iid_(iid), outer_(outer) {}
    virtual ~CountedObserver() = default;

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (outer_) return outer_->QueryInterface(iid, object);
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override {
        if (outer_) return outer_->AddRef();
        return ULONG(refs_.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    ULONG XH_COMCALL Release() override {
        if (outer_) return outer_->Release();
        const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if constexpr (kAtZero == AtZero::Delete) {
            if (left == 0) delete this;
        }
        return ULONG(left);
    }

    void setOuter(IUnknown* outer) { outer_ = outer; }
    // The own count (an outer object's is its own business).
    int32_t observerRefs() const { return refs_.load(std::memory_order_relaxed); }

private:
    const IID iid_;
    std::atomic<int32_t> refs_{1};
    IUnknown* outer_;
};

}  // namespace xh::client
