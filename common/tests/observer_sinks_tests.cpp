#include "xhclient/observer_sinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xhclient/quorvel.h"

namespace {

using xh::client::AtZero;
using xh::client::CountedObserver;
using xh::client::IStatusObserver;
using xh::client::kIID_IMemObserver;
using xh::client::kIID_IStatusObserver;

struct Target {
    int calls = 0;
};

class Sink final : public xh::client::UncountedSink<IStatusObserver, Target> {
public:
    using UncountedSink::UncountedSink;
    HRESULT XH_COMCALL Notify(uint32_t, void*, uint32_t) override {
        return tell([](Target& target) { ++target.calls; });
    }
};

template <AtZero kAtZero>
class Observer final : public CountedObserver<IStatusObserver, kAtZero> {
public:
    Observer(bool* gone, IUnknown* outer = nullptr)
        : CountedObserver<IStatusObserver, kAtZero>(kIID_IStatusObserver, outer), gone_(gone) {}
    // The flag lies outside the object, so a test can still read it after Release has deleted the
    // observer.
    ~Observer() override { *gone_ = true; }
    HRESULT XH_COMCALL Notify(uint32_t, void*, uint32_t) override { return S_OK; }

private:
    bool* gone_;
};

// Counts the calls that an outer object answers in an observer's place.
class Outer final : public IUnknown {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = nullptr;
        // A counted observer without an outer object answers S_OK, E_POINTER or E_NOINTERFACE, so
        // this code can only have come from here.
        return E_NOTIMPL;
    }
    ULONG XH_COMCALL AddRef() override { return ULONG(++refs); }
    ULONG XH_COMCALL Release() override { return ULONG(--refs); }
    // Starts away from the observer's own initial count of 1, so a returned 6 or 4 shows which of
    // the two counters moved.
    int refs = 5;
    int queries = 0;
};

TEST(ObserverSinksTest, UncountedSinkHandsOutNothingAndTellsItsTargetOnly) {
    Target target;
    Sink sink(&target);
    // Starts non-null so that the first refused query has to clear it visibly.
    void* out = &target;
    for (const IID* iid : {&IID_IUnknown, &kIID_IStatusObserver}) {
        EXPECT_EQ(sink.QueryInterface(*iid, &out), E_FAIL);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(sink.QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    EXPECT_EQ(sink.AddRef(), 0u);
    EXPECT_EQ(sink.Release(), 0u);
    EXPECT_EQ(sink.Release(), 0u);
    EXPECT_EQ(sink.Notify(0, nullptr, 0), S_OK);
    sink.setTarget(nullptr);
    EXPECT_EQ(sink.Notify(0, nullptr, 0), E_FAIL);
    EXPECT_EQ(target.calls, 1);
}

// The value and meter sinks pass each call on whole; without a target they answer E_FAIL.
TEST(ObserverSinksTest, ValueAndMeterSinksPassTheirCallsOn) {
    struct Recorder : xh::client::MemTarget, xh::client::MeterTarget {
        std::vector<std::string> calls;
        void onMemoryValue(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
            calls.push_back("value " + std::to_string(element) + " " + std::to_string(channel) + " " +
                            std::to_string(value) + (text ? " text" : ""));
        }
        void onMeterValues(const uint32_t* values, uint32_t count) override {
            // Reads the last value, which shows that the pointer and count arrive together; the
            // count must be at least 1.
            calls.push_back("meters " + std::to_string(count) + " " + std::to_string(values[count - 1]));
        }
    } recorder;
    xh::client::MemObserver values(&recorder);
    xh::client::MeterObserver meters(&recorder);
    const uint32_t frame[3] = {1, 2, 8191};
    EXPECT_EQ(values.Notify(64, 3, -7, u"x"), S_OK);
    EXPECT_EQ(meters.Notify(frame, 3), S_OK);
    values.setTarget(nullptr);
    meters.setTarget(nullptr);
    EXPECT_EQ(values.Notify(64, 3, -7, nullptr), E_FAIL);
    EXPECT_EQ(meters.Notify(frame, 3), E_FAIL);
    // One entry per sink: the two calls made after the targets were cleared left no trace.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"value 64 3 -7 text", "meters 3 8191"}));
}

TEST(ObserverSinksTest, CountedObserverAnswersItsOwnInterfaceAndIUnknown) {
    bool gone = false;
    Observer<AtZero::Keep> observer(&gone);
    void* out = &gone;
    EXPECT_EQ(observer.QueryInterface(kIID_IMemObserver, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(observer.QueryInterface(kIID_IStatusObserver, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStatusObserver*>(&observer));
    EXPECT_EQ(observer.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(observer.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(observer.observerRefs(), 3);  // 1 to start, one per successful query
}

TEST(ObserverSinksTest, ADeletingObserverGoesAtZeroAnEmbeddedOneStays) {
    bool gone = false;
    auto* deleting = new Observer<AtZero::Delete>(&gone);
    EXPECT_EQ(deleting->AddRef(), 2u);
    EXPECT_EQ(deleting->Release(), 1u);
    EXPECT_FALSE(gone);
    EXPECT_EQ(deleting->Release(), 0u);
    EXPECT_TRUE(gone);

    bool kept = false;
    {
        Observer<AtZero::Keep> embedded(&kept);
        // The count falls from 1 to 0 without a delete, which would be invalid for this stack
        // object; the next AddRef counts up from 0 again.
        EXPECT_EQ(embedded.Release(), 0u);
        EXPECT_FALSE(kept);
        EXPECT_EQ(embedded.AddRef(), 1u);
    }
    // Set by the end of the scope, not by the count.
    EXPECT_TRUE(kept);
}

TEST(ObserverSinksTest, AnOuterObjectAnswersInTheObserversPlace) {
    bool gone = false;
    Outer outer;
    auto* observer = new Observer<AtZero::Delete>(&gone, &outer);
    EXPECT_EQ(observer->AddRef(), 6u);
    EXPECT_EQ(observer->Release(), 5u);
    EXPECT_EQ(observer->Release(), 4u);
    void* out = nullptr;
    EXPECT_EQ(observer->QueryInterface(kIID_IStatusObserver, &out), E_NOTIMPL);
    EXPECT_EQ(outer.queries, 1);
    // The two AddRef and Release pairs of calls above went to the outer object, whose count went
    // 5, 6, 5, 4, so the observer's own is untouched.
    EXPECT_EQ(observer->observerRefs(), 1);
    EXPECT_FALSE(gone);
    // Without the outer object, Release works on the observer's own count again, taking it from 1
    // to 0 and deleting it.
    observer->setOuter(nullptr);
    EXPECT_EQ(observer->Release(), 0u);
    EXPECT_TRUE(gone);
}

}  // namespace
