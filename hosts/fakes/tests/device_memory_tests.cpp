/*
 * Tests the fake device memory through its COM interfaces, the way a client would use it. Most
 * tests share a fixture that makes one initialised but unconnected object and holds three of its
 * interfaces: the element store, the model service and the control side that injects device
 * changes. A typical test advises a recording observer, writes or injects, then checks what the
 * observer saw, what a read returns and what the call log holds. Observers live on the test's
 * stack, so they are unadvised before the test body ends. The hub tests create their own objects,
 * because they look at creation and lifetime.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_test_support.h"
#include "xhclient/elements.h"

using namespace xh::client;
using namespace xh::fakes;
using xh::fakes::test::Create;
using xh::fakes::test::Ref;

namespace {

const CLSID kClsidQuorvel = xhplat::ToGuid(xh::ids::kClsidQuorvel);

// Element numbers used below.

struct Seen {
    uint16_t element;
    uint16_t channel;
    int32_t value;
    std::u16string text;
    std::thread::id thread;
};

// Records each notification together with the thread it came on. The object lives on the stack, so
// Release counts down without deleting; the count starts at 1 for the test itself, and anything
// above that is a reference someone else holds.
class MemObserver final : public IMemObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == kIID_IMemObserver) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value,
                              const char16_t* text) override {
        // A null text is stored as an empty string, since a u16string cannot be built from a null
        // pointer.
        seen.push_back({element, channel, value, text ? text : u"", std::this_thread::get_id()});
        // Unadvises from inside the callback, for the same element and channel it was just told
        // about, so the object has to cope with its observer list changing while it is notifying.
        if (unadviseFrom) unadviseFrom->UnadviseValueObserver(element, channel, this);
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    std::vector<Seen> seen;
    IXHQuorvel* unadviseFrom = nullptr;
};

// One object for both observer kinds; the two Notify overloads differ in their parameters. It
// answers no interface query and its counts are constants, so its lifetime is the enclosing test's
// scope and nothing can be learned from its reference count.
class StatusObserver final : public IStatusObserver, public IMeterObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void*, uint32_t value) override {
        statuses.push_back({code, value});
        return S_OK;
    }
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override {
        // The values are copied, so the record does not depend on the caller's array after Notify
        // returns.
        meters.emplace_back(values, values + count);
        threads.push_back(std::this_thread::get_id());
        return S_OK;
    }
    std::vector<std::pair<uint32_t, uint32_t>> statuses;
    std::vector<std::vector<uint32_t>> meters;
    std::vector<std::thread::id> threads;
};

// The three references are faces of a single object: a change made through one shows through the
// others. Connecting is left to the tests, as several check the behaviour before a connection.
class FakeDeviceMemory : public ::testing::Test {
protected:
    void SetUp() override {
        memory.p = Create<IXHQuorvel>(kClsidQuorvel, kIID_IXHQuorvel);
        // ASSERT rather than EXPECT: a fatal failure in SetUp keeps the test body from running on
        // a null pointer.
        ASSERT_TRUE(memory);
        ASSERT_EQ(memory->Initialize(), S_OK);
        ASSERT_EQ(memory->QueryInterface(kIID_IModelService, reinterpret_cast<void**>(service.out())), S_OK);
        ASSERT_EQ(memory->QueryInterface(kIID_IFakeDeviceMemory, reinterpret_cast<void**>(control.out())), S_OK);
    }
    Ref<IXHQuorvel> memory;
    Ref<IModelService> service;
    Ref<IFakeDeviceMemory> control;
};

// The two threads run one after the other, each joined before the next starts. That fixes the
// order of the notifications and lets the observer's vector do without a lock.
TEST_F(FakeDeviceMemory, WritesNotifyOnTheWriterAndInjectedChangesOnTheInjector) {
    MemObserver observer;
    ASSERT_EQ(memory->AdviseValueObserver(FxCompThreshOfst, 1, &observer), S_OK);
    // One reference is the observer's own starting count, the other is taken by the advise call.
    EXPECT_EQ(observer.refs, 2u);

    std::thread writer([&] { EXPECT_EQ(memory->SetValue(FxCompThreshOfst, 1, 150, 0, 0, true), S_OK); });
    // The id must be read before join, because a joined std::thread reports the empty id.
    const std::thread::id writerId = writer.get_id();
    writer.join();
    std::thread injector([&] { EXPECT_EQ(control->InjectChange(FxCompThreshOfst, 1, 40), S_OK); });
    const std::thread::id injectorId = injector.get_id();
    injector.join();

    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[0].value, 150);
    EXPECT_EQ(observer.seen[0].thread, writerId);
    EXPECT_EQ(observer.seen[1].value, 40);
    EXPECT_EQ(observer.seen[1].thread, injectorId);
    int32_t v = 0;
    // An injected change is stored as well as told: the read gives 40, no longer the written 150.
    EXPECT_EQ(memory->GetValue(FxCompThreshOfst, 1, &v, 0), S_OK);
    EXPECT_EQ(v, 40);

    // Writes are logged; the injected change is the device's and is not.
    EXPECT_EQ(ReadLog(control.p), (std::vector<std::string>{"SetValue 34 1 150 0 1"}));
    // Unadvising gives the reference back. The observer is a local and the fixture's object
    // outlives the test body, so an observer left advised would leave the object with a dangling
    // pointer.
    EXPECT_EQ(memory->UnadviseValueObserver(FxCompThreshOfst, 1, &observer), S_OK);
    EXPECT_EQ(observer.refs, 1u);
}

TEST_F(FakeDeviceMemory, ClampsAlwaysAndTellsTheValueText) {
    MemObserver observer;
    memory->AdviseValueObserver(FxCompRatio, 0, &observer);
    // The ratio's range ends at 120, shown as infinity; the write is clamped, not refused.
    EXPECT_EQ(memory->SetValue(FxCompRatio, 0, 300, 0, 0, true), S_OK);
    // The observer hears the clamped value: 300 was written, 120 is told, with the text that
    // belongs to 120.
    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0].value, 120);
    EXPECT_EQ(observer.seen[0].text, u"\u221E");
    // The same value again is no change; the force flag makes it one.
    memory->SetValue(FxCompRatio, 0, 120, 0, 0, true);
    EXPECT_EQ(observer.seen.size(), 1u);
    memory->SetValue(FxCompRatio, 0, 120, 0, kQuorvelWriteForce, true);
    EXPECT_EQ(observer.seen.size(), 2u);
    // Relative: 120 - 5.
    memory->SetValue(FxCompRatio, 0, -5, 0, kQuorvelWriteRelative, true);
    ASSERT_EQ(observer.seen.size(), 3u);
    EXPECT_EQ(observer.seen[2].value, 115);
    memory->UnadviseValueObserver(FxCompRatio, 0, &observer);
}

// An answer set through the control side replaces what a read returns for one element and channel.
// It is not clamped, so 500 comes back although the ratio's range ends at 120.
TEST_F(FakeDeviceMemory, AnAnsweredReadHoldsUntilTheAddressIsWritten) {
    // An out-of-range ratio, as a device out of step would report it; only that address.
    int32_t other = -1, v = 0;
    ASSERT_EQ(memory->GetValue(FxCompRatio, 0, &other, 0), S_OK);
    control->AnswerRead(FxCompRatio, 1, 500);
    EXPECT_EQ(memory->GetValue(FxCompRatio, 1, &v, 0), S_OK);
    EXPECT_EQ(v, 500);
    // Channel 0 of the same element still reads as before: the answer belongs to channel 1.
    EXPECT_EQ(memory->GetValue(FxCompRatio, 0, &v, 0), S_OK);
    EXPECT_EQ(v, other);
    // The write ends the held answer, and the read gives the newly stored 7 instead of 500.
    EXPECT_EQ(memory->SetValue(FxCompRatio, 1, 7, 0, 0, true), S_OK);
    EXPECT_EQ(memory->GetValue(FxCompRatio, 1, &v, 0), S_OK);
    EXPECT_EQ(v, 7);
    control->AnswerRead(FxCompRatio, 1, -1);
    // After a change injected from the device side the read gives the injected 9, not the answer
    // set just before.
    EXPECT_EQ(control->InjectChange(FxCompRatio, 1, 9), S_OK);
    EXPECT_EQ(memory->GetValue(FxCompRatio, 1, &v, 0), S_OK);
    EXPECT_EQ(v, 9);
}

// The observer removes itself during the first notification, so the write of 11 goes unheard and
// one entry remains. The count back at 1 shows that its reference was given back once.
TEST_F(FakeDeviceMemory, ObserverMayUnadviseWhileTold) {
    MemObserver observer;
    observer.unadviseFrom = memory.p;
    memory->AdviseValueObserver(FxRevBus1Level, 0, &observer);
    memory->SetValue(FxRevBus1Level, 0, 10, 0, 0, true);
    memory->SetValue(FxRevBus1Level, 0, 11, 0, 0, true);
    EXPECT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.refs, 1u);
    EXPECT_EQ(memory->UnadviseValueObserver(ChSendFxBusOnf, 9, &observer), E_FAIL);  // key never advised
    // A null observer is refused with E_POINTER, a different answer from the E_FAIL for an unknown
    // key.
    EXPECT_EQ(memory->AdviseValueObserver(ChFaderLinkOnf, 0, nullptr), E_POINTER);
}

TEST_F(FakeDeviceMemory, SceneCopiedBetweenObjectsGivesEqualImages) {
    memory->SetValue(FxCompThreshOfst, 2, 123, 0, 0, true);
    memory->SetValue(FxRevBus1Level, 0, 7, 0, 0, true);
    void* scene = nullptr;
    uint32_t size = 0;
    // The scene comes in memory that the caller owns and must give back with TaskMemFree, as done
    // at the end.
    ASSERT_EQ(memory->GetCurrentScene(&scene, &size, false), S_OK);
    ASSERT_GT(size, 0u);

    Ref<IXHQuorvel> other(Create<IXHQuorvel>(kClsidQuorvel, kIID_IXHQuorvel));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->SetCurrentScene(scene, size, 0), E_FAIL);  // not initialised
    other->Initialize();
    // Gives the second object a value the scene does not hold on that channel. The images can
    // match later only if loading replaces the whole state rather than merging into it.
    other->SetValue(FxCompThreshOfst, 0, 99, 0, 0, true);
    EXPECT_EQ(other->SetCurrentScene(scene, size, 0), S_OK);
    // S_FALSE means no and is itself a success code, so these answers are compared exactly and not
    // with a succeeded-or-failed check.
    EXPECT_EQ(other->IsModified(), S_FALSE);

    void* copy = nullptr;
    uint32_t copySize = 0;
    ASSERT_EQ(other->GetCurrentScene(&copy, &copySize, false), S_OK);
    ASSERT_EQ(copySize, size);
    // Equal bytes show that loading a scene and taking it again loses nothing.
    EXPECT_EQ(std::memcmp(copy, scene, size), 0);
    int32_t v = 0;
    other->GetValue(FxCompThreshOfst, 2, &v, 0);
    EXPECT_EQ(v, 123);

    // A damaged scene is refused and changes nothing.
    static_cast<uint8_t*>(scene)[0] ^= 0xFF;
    // One flipped byte is enough for refusal, and so is a size of 3. The later read of 123 shows
    // the earlier scene still in place.
    EXPECT_EQ(other->SetCurrentScene(scene, size, 1), E_FAIL);
    EXPECT_EQ(other->SetCurrentScene(scene, 3, 1), E_FAIL);
    other->GetValue(FxCompThreshOfst, 2, &v, 0);
    EXPECT_EQ(v, 123);
    xhplat::TaskMemFree(scene);
    xhplat::TaskMemFree(copy);
}

// Follows one object from unconnected to connected, disconnected and finally without a device.
// Requests and switch commands give E_FAIL outside a connection.
TEST_F(FakeDeviceMemory, RequestsNeedAConnection) {
    EXPECT_EQ(service->SendRequest(13, nullptr, 1), E_FAIL);
    EXPECT_EQ(service->SendControlSwitchOn(), E_FAIL);
    uint32_t rate = 0;
    EXPECT_EQ(service->GetSampleRate(&rate), E_FAIL);
    // The null pointer is reported even while unconnected, so E_POINTER takes precedence over the
    // E_FAIL that a valid pointer gets.
    EXPECT_EQ(service->GetSampleRate(nullptr), E_POINTER);
    EXPECT_EQ(memory->IsConnected(), S_FALSE);

    ASSERT_EQ(memory->Connect(), S_OK);
    EXPECT_EQ(memory->IsConnected(), S_OK);
    EXPECT_EQ(service->SendRequest(13, nullptr, 1), S_OK);
    EXPECT_EQ(service->SendRequest(12, nullptr, 0), S_OK);
    EXPECT_EQ(service->SendControlSwitchOff(), S_OK);
    EXPECT_EQ(service->GetSampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000u);
    // A store request clears the modified flag even before the device answers.
    memory->SetValue(FxCompThreshOfst, 0, 5, 0, 0, true);
    MemObserver observer;  // the flag needs a told observer of a scene element
    memory->AdviseValueObserver(FxCompThreshOfst, 0, &observer);
    // The value has to differ from the 5 written before: writing the same value again is no
    // change, the observer would not be told, and the modified flag would stay clear.
    memory->SetValue(FxCompThreshOfst, 0, 6, 0, 0, true);
    EXPECT_EQ(memory->IsModified(), S_OK);
    EXPECT_EQ(service->SendRequest(1, nullptr, 0), S_OK);
    EXPECT_EQ(memory->IsModified(), S_FALSE);
    memory->UnadviseValueObserver(FxCompThreshOfst, 0, &observer);

    EXPECT_EQ(memory->Disconnect(), S_OK);
    EXPECT_EQ(service->SendRequest(9, nullptr, 0), E_FAIL);
    // The log holds the calls that went through, in order. The requests refused before Connect and
    // after Disconnect have left no line, and neither have reads, advising or the IsModified
    // queries.
    EXPECT_EQ(ReadLog(control.p),
              (std::vector<std::string>{"Connect", "SendRequest 13 1", "SendRequest 12 0",
                                        "SwitchOff", "SetValue 34 0 5 0 1", "SetValue 34 0 6 0 1",
                                        "SendRequest 1 0", "Disconnect"}));

    // Taking the device away makes a new Connect fail. The object is already disconnected here, so
    // this checks the attempt to connect, not the loss of a live connection.
    control->SetDevicePresent(false);
    EXPECT_EQ(service->IsDevicePresent(), S_FALSE);
    EXPECT_EQ(memory->Connect(), E_FAIL);
}

// Status and meter observers are kept apart: one object is added to both lists and removed from
// each separately.
TEST_F(FakeDeviceMemory, StatusAndMetersReachTheirObserversOnTheInjector) {
    StatusObserver observer;
    service->AddStatusObserver(&observer);
    service->AddMeterObserver(&observer);
    service->AddMeterObserver(&observer);
    ASSERT_EQ(memory->Connect(), S_OK);

    // Codes 0 to 3 are accepted. Code 3 carries a sample rate, which is why it is sent with 96000
    // instead of 1.
    for (uint32_t code = 0; code <= 3; ++code)
        EXPECT_EQ(control->InjectStatus(code, nullptr, code == 3 ? 96000 : 1), S_OK);
    EXPECT_EQ(control->InjectStatus(4, nullptr, 0), E_INVALIDARG);
    // Exactly four pairs are expected, so the refused code 4 must not have reached the observer.
    const std::vector<std::pair<uint32_t, uint32_t>> statuses = {{0, 1}, {1, 1}, {2, 1}, {3, 96000}};
    EXPECT_EQ(observer.statuses, statuses);
    uint32_t rate = 0;
    // The injected status also changes the object's own state: the rate is now 96000 instead of
    // the 48000 it starts with.
    service->GetSampleRate(&rate);
    EXPECT_EQ(rate, 96000u);

    const uint32_t frame[3] = {8191, 0, 4096};
    std::thread injector([&] { control->InjectMeters(frame, 3); });
    const std::thread::id injectorId = injector.get_id();
    injector.join();
    // Registered twice: told twice; one removal removes both.
    ASSERT_EQ(observer.meters.size(), 2u);
    EXPECT_EQ(observer.meters[0], (std::vector<uint32_t>{8191, 0, 4096}));
    EXPECT_EQ(observer.threads[0], injectorId);
    service->RemoveMeterObserver(&observer);
    // A frame sent after the removal must not arrive, so the count stays at the 2 from the first
    // frame.
    control->InjectMeters(frame, 3);
    EXPECT_EQ(observer.meters.size(), 2u);
    service->RemoveStatusObserver(&observer);
}

TEST_F(FakeDeviceMemory, EffectCallsAreLoggedAndAnsweredByTheModel) {
    // The answer is a plain number, not an HRESULT: 1 for the first pair of arguments, and 0 for
    // the pair whose insertion succeeds below.
    EXPECT_EQ(memory->CheckEffectResources(2, 0), 1);
    EXPECT_EQ(memory->CheckEffectResources(0, 0), 0);
    EXPECT_EQ(memory->InsertEffect(0, 0, 0), S_OK);
    int32_t patch = 0;
    memory->GetValue(ChFxInsPrePatch, 0, &patch, 0);  // the channel's pre patch names the instance
    EXPECT_GT(patch, 0);
    EXPECT_EQ(memory->InsertEffect(0, 0, 0), E_FAIL);  // already there
    // Removing works once; a second removal finds nothing there and fails, just as the second
    // insertion did.
    EXPECT_EQ(memory->RemoveEffect(0, 0), S_OK);
    EXPECT_EQ(memory->RemoveEffect(0, 0), E_FAIL);
    EXPECT_EQ(memory->InsertEffect(5, 0, 0), E_FAIL);
    // The last number is the outcome: 1 for a call that succeeded, 0 for one that failed. Failed
    // calls can thus be logged, but InsertEffect with 5 leaves no line at all.
    EXPECT_EQ(ReadLog(control.p),
              (std::vector<std::string>{"InsertEffect 0 0 0 1", "InsertEffect 0 0 0 0",
                                        "RemoveEffect 0 0 1", "RemoveEffect 0 0 0"}));
}

// Element 163 stands for a number the object does not accept; reads and writes of it both fail.
TEST_F(FakeDeviceMemory, ElementChecksAndDefaults) {
    int32_t v = -7;
    EXPECT_EQ(memory->GetValue(163, 0, &v, 0), E_FAIL);
    // A failed read leaves the caller's variable alone, so it still holds the -7 set beforehand.
    EXPECT_EQ(v, -7);
    EXPECT_EQ(memory->SetValue(163, 0, 1, 0, 0, true), E_FAIL);
    int32_t lo = 0, hi = 0, sign = 0;
    EXPECT_EQ(memory->GetElementInfo(FxCompRatio, &lo, &hi, &sign), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 120);
    EXPECT_EQ(memory->GetElementInfo(FxCompRatio, &lo, nullptr, &sign), E_POINTER);
    // The attack's start-up value comes from the default morph row, whatever is written.
    memory->SetValue(FxCompAttack, 0, 283, 0, 0, true);
    // The default is independent of the current value: 283 was just written, yet 184 is answered.
    EXPECT_EQ(memory->GetDefaultValue(FxCompAttack, 0, &v, 0), S_OK);
    EXPECT_EQ(v, 184);
    char16_t* text = nullptr;
    // 121 is one past the end of the ratio's range. Unlike SetValue, the text lookup refuses it
    // instead of clamping it to 120.
    EXPECT_EQ(memory->GetValueText(FxCompRatio, 0, 121, &text), E_FAIL);
    EXPECT_EQ(memory->GetValueText(FxCompRatio, 0, 120, nullptr), E_POINTER);
    ASSERT_EQ(memory->GetValueText(FxCompRatio, 0, 120, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"\u221E");
    // The text is allocated for the caller, who frees it after the last use.
    xhplat::TaskMemFree(text);
    // Parsing is the reverse of the lookup above: the infinity sign gives 120 again.
    EXPECT_EQ(memory->ParseValueText(FxCompRatio, 0, u"\u221E", &v), S_OK);
    EXPECT_EQ(v, 120);
}

TEST(FakeDeviceMemoryHub, FindsObjectsWhoeverCreatedThem) {
    Ref<IFakeDeviceMemoryHub> hub(
        Create<IFakeDeviceMemoryHub>(kCLSID_FakeDeviceMemoryHub, kIID_IFakeDeviceMemoryHub));
    ASSERT_TRUE(hub);
    // Counted relative to what already exists, so the test does not depend on the hub starting out
    // empty. The new object is then expected at index `before`, the end of the list.
    const uint32_t before = hub->InstanceCount();
    // The defaults apply to objects created afterwards. They are put back right after the
    // creation, ahead of the first check that could end the test early, so other tests do not
    // inherit a missing device.
    hub->SetDefaults(false, 44100);
    Ref<IXHQuorvel> memory(Create<IXHQuorvel>(kClsidQuorvel, kIID_IXHQuorvel));
    hub->SetDefaults(true, 48000);
    ASSERT_EQ(hub->InstanceCount(), before + 1);
    Ref<IXHQuorvel> found;
    ASSERT_EQ(hub->GetInstance(before, found.out()), S_OK);
    EXPECT_EQ(found.p, memory.p);
    memory->Initialize();
    // The object keeps the defaults it was created under; restoring them in the hub has not given
    // it a device.
    EXPECT_EQ(memory->Connect(), E_FAIL);  // created without a device
    // With `before + 1` objects the last valid index is `before`, so this one is just past the
    // end.
    EXPECT_EQ(hub->GetInstance(before + 1, found.out()), E_INVALIDARG);
}

}  // namespace

// Walks one object through a chain of writes and checks the modified flag after each. The steps
// build on each other: reordering or dropping one changes what the following ones should expect.
TEST_F(FakeDeviceMemory, ModifiedFlagFollowsEachWriteKind) {
    MemObserver observer;
    memory->AdviseValueObserver(FxCompThreshOfst, 0, &observer);
    struct Step {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT modified;  // IsModified afterwards
    };
    // SetValue with an unchanged value leaves the flag as it was: still set in the second step,
    // still clear in the fourth. WriteValue with an unchanged value clears it. The last steps turn
    // on the observer: once it is unadvised, RemoveEffect clears the flag and a real change by
    // SetValue does not set it.
    const Step steps[] = {
        {"SetValue of a change", [&] { return memory->SetValue(FxCompThreshOfst, 0, 50, 0, 0, true); }, S_OK},
        {"SetValue of the same value leaves it", [&] { return memory->SetValue(FxCompThreshOfst, 0, 50, 0, 0, true); }, S_OK},
        {"WriteValue of the same value clears it", [&] { return memory->WriteValue(FxCompThreshOfst, 0, 50, true); }, S_FALSE},
        {"SetValue of the same value after clearing", [&] { return memory->SetValue(FxCompThreshOfst, 0, 50, 0, 0, true); }, S_FALSE},
        {"WriteValue of a change", [&] { return memory->WriteValue(FxCompThreshOfst, 0, 51, true); }, S_OK},
        {"ClearModified", [&] { return memory->ClearModified(); }, S_FALSE},
        // Inserting strip 0 resets its settings: the threshold's observer hears it.
        {"InsertEffect heard", [&] { return memory->InsertEffect(0, 1, 0); }, S_OK},
        {"unadvised", [&] { return memory->UnadviseValueObserver(FxCompThreshOfst, 0, &observer); }, S_OK},
        {"RemoveEffect unheard clears it", [&] { return memory->RemoveEffect(0, 1); }, S_FALSE},
        {"SetValue unheard", [&] { return memory->SetValue(FxRevBus1Level, 0, 9, 0, 0, true); }, S_FALSE},
    };
    for (const Step& s : steps) {
        // The step's text is added to the failure message, since all steps report from the same
        // line.
        EXPECT_EQ(s.call(), S_OK) << s.what;
        EXPECT_EQ(memory->IsModified(), s.modified) << s.what;
    }
}

// Loads a morph table twice, with the strip standing at morph position 7. The terminator's value
// decides whether the load also recomputes the strip.
TEST_F(FakeDeviceMemory, MorphTableLoadsAndRecomputesTheStrip) {
    ASSERT_EQ(memory->SetValue(FxMorphValue, 0, 7, 0, 0, true), S_OK);
    // Drops the write above from the log, so that it later shows just what loading the table
    // caused.
    control->ClearLog();
    // Strip 0: system id 5, and row 1 (channel 0 * 9 + 1) of the attack set to 157.
    const MemoryRecord records[] = {
        {MorphSystemId, 0, 5, 0, 0}, {MorphCompAttack, 0, 157, 1, 0}, {kMemoryRecordEnd, 0, 0, 0, 0}};
    ASSERT_EQ(memory->SetMorphingTable(records), S_OK);
    // Morph 7: d = 7 / 15 = 0.4667, rows 0 and 1, f = 0.4667; row 0 keeps its start-up 184:
    // attack = trunc(184 + 0.4667 * (157 - 184)) = trunc(171.4) = 171.
    int32_t v = 0;
    ASSERT_EQ(memory->GetValue(FxCompAttack, 0, &v, 0), S_OK);
    EXPECT_EQ(v, 171);
    // The terminator is not counted, so two records are reported. The recompute appears as a write
    // of the morph position 7 that the strip already had.
    EXPECT_EQ(ReadLog(control.p), (std::vector<std::string>{"SetMorphingTable 2", "SetValue 39 0 7 4 1"}));
    EXPECT_EQ(memory->IsModified(), S_OK);
    // The strip sits on its morph position; its initial value is the morphed one.
    EXPECT_EQ(memory->IsChannelModified(0), S_FALSE);
    int32_t sign = -1;
    ASSERT_EQ(memory->GetInitialValue(FxCompAttack, 0, &v, &sign), S_OK);
    EXPECT_EQ(v, 171);
    // Moves the attack off its morphed value: 200 against 171 makes the strip count as modified.
    memory->SetValue(FxCompAttack, 0, 200, 0, 0, true);
    EXPECT_EQ(memory->IsChannelModified(0), S_OK);

    // A terminator with a value other than 0 loads without recomputing the strip.
    const MemoryRecord again[] = {
        {MorphSystemId, 0, 5, 0, 0}, {MorphCompAttack, 0, 57, 1, 0}, {kMemoryRecordEnd, 0, 1, 0, 0}};
    ASSERT_EQ(memory->SetMorphingTable(again), S_OK);
    memory->GetValue(FxCompAttack, 0, &v, 0);
    // A recompute would have given trunc(184 + 0.4667 * (57 - 184)) = trunc(124.7) = 124. The
    // attack still being 200 shows that the strip was left alone.
    EXPECT_EQ(v, 200);
    EXPECT_EQ(memory->SetMorphingTable(nullptr), E_POINTER);
}

TEST_F(FakeDeviceMemory, InitialReverbValuesFollowTheReverbType) {
    int32_t v = 0, sign = 0;
    // Hall (type 0): time 23, low-pass 50; Room (type 1): time 6, low-pass 47.
    ASSERT_EQ(memory->GetInitialValue(FxRevTime, 0, &v, &sign), S_OK);
    EXPECT_EQ(v, 23);
    memory->SetValue(FxRevType, 0, 1, 0, 0, true);
    // A written time must not affect the initial value: the check below expects Room's 6, neither
    // this 60 nor Hall's 23.
    memory->SetValue(FxRevTime, 0, 60, 0, 0, true);
    ASSERT_EQ(memory->GetInitialValue(FxRevTime, 0, &v, &sign), S_OK);
    EXPECT_EQ(v, 6);
    ASSERT_EQ(memory->GetInitialValue(FxRevLpf, 0, &v, &sign), S_OK);
    EXPECT_EQ(v, 47);
    EXPECT_EQ(memory->GetInitialValue(163, 0, &v, &sign), E_FAIL);
    EXPECT_EQ(memory->GetInitialValue(FxRevTime, 0, nullptr, &sign), E_POINTER);
}

// One thread creates and drops objects while this one keeps asking the hub for the first. It
// exercises the moment when an object's last reference goes away just as the hub is about to hand
// it out.
TEST(FakeDeviceMemoryHub, InstancesComeAndGoWhileTheHubLooks) {
    Ref<IFakeDeviceMemoryHub> hub(Create<IFakeDeviceMemoryHub>(kCLSID_FakeDeviceMemoryHub, kIID_IFakeDeviceMemoryHub));
    ASSERT_TRUE(hub);
    // Atomic because the churn thread sets it while the loop below reads it.
    std::atomic<bool> done{false};
    std::thread churn([&] {
        // The reference is local to the loop body, so each object is given up before the next is
        // created.
        for (int i = 0; i < 500; ++i) Ref<IXHQuorvel> m(Create<IXHQuorvel>(kClsidQuorvel, kIID_IXHQuorvel));
        done = true;
    });
    while (!done) {
        Ref<IXHQuorvel> found;
        // An object on its way out is not handed out; one that is handed out stays whole.
        if (hub->GetInstance(0, found.out()) == S_OK) {
            // Calls into the object to show that it is still usable while `found` refers to it,
            // even if the churn thread has let go of it by now. The answer is no because nothing
            // here connects.
            EXPECT_EQ(found->IsConnected(), S_FALSE);
        }
    }
    // A std::thread must be joined before it is destroyed, otherwise the program terminates.
    churn.join();
}

TEST_F(FakeDeviceMemory, RoomSizeRetellsTheReverbTimeAndTheStripNameIsText) {
    MemObserver time, name;
    memory->AdviseValueObserver(FxRevTime, 0, &time);
    memory->AdviseValueObserver(MorphSystemName, 0, &name);
    // The time's text depends on the room size: its observers hear a room-size change.
    ASSERT_EQ(memory->SetValue(FxSorvoRoomSize, 0, 10, 0, 0, true), S_OK);
    // Exactly one notification: the observer is advised for the reverb time and hears that
    // element, not the room size that was written.
    ASSERT_EQ(time.seen.size(), 1u);
    EXPECT_EQ(time.seen[0].element, FxRevTime);
    EXPECT_EQ(time.seen[0].value, 23);  // Hall's time, unchanged
    // The strip name's bytes 'A' 'B' 0 come as text, with value 0.
    const MemoryRecord records[] = {{MorphSystemName, 0, 'A', 0, 0},
                                    {MorphSystemName, 1, 'B', 0, 0},
                                    {MorphSystemName, 2, 0, 0, 0},
                                    {kMemoryRecordEnd, 0, 1, 0, 0}};
    ASSERT_EQ(memory->SetMorphingTable(records), S_OK);
    // How many notifications the three name records cause is left open; what counts is that the
    // last one carries the complete name.
    ASSERT_FALSE(name.seen.empty());
    EXPECT_EQ(name.seen.back().value, 0);
    EXPECT_EQ(name.seen.back().text, u"AB");
    // Both observers are locals, so they are taken off the object before they go out of scope.
    memory->UnadviseValueObserver(FxRevTime, 0, &time);
    memory->UnadviseValueObserver(MorphSystemName, 0, &name);
}
