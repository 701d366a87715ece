// The model service through the bulk-library double and the simulated device behind it.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service_test_support.h"
#include "xhfakes/fakes.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;
using xh::client::IMeterObserver;
using xh::client::IStatusObserver;
using xh::fakes::IFakeUsbBulkHub;

namespace {

// Collects status reports, which can arrive on the library's thread while the test reads them, so
// the list is reached under the mutex.
class StatusLog final : public IStatusObserver {
public:
    struct Event {
        uint32_t code;
        uint32_t value;
        std::vector<std::u16string> texts;
        std::vector<bool> present;
    };
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the test owns the object's lifetime; a Release never deletes
    // it.
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override {
        Event e{code, value, {}, {}};
        // For code 1 the data is an array of three text pointers. They are copied here so that the
        // log does not depend on the caller's storage afterwards. A null pointer is kept as an
        // empty text with present set to false, which tells it from a text that is really empty.
        if (code == 1 && data) {
            const auto* texts = static_cast<const char16_t* const*>(data);
            for (int i = 0; i < 3; ++i) {
                e.present.push_back(texts[i] != nullptr);
                e.texts.emplace_back(texts[i] ? texts[i] : u"");
            }
        }
        std::lock_guard hold(mutex);
        events.push_back(e);
        return S_OK;
    }
    // Returns copies in order of arrival, so a test can index the result without holding the lock.
    std::vector<Event> Of(uint32_t code) {
        std::lock_guard hold(mutex);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.code == code) out.push_back(e);
        return out;
    }
    std::mutex mutex;
    std::vector<Event> events;
};

// Keeps a copy of each meter frame. Count takes the lock itself, while a test that looks into
// frames as more may arrive has to lock mutex first.
class MeterLog final : public IMeterObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override {
        std::lock_guard hold(mutex);
        frames.emplace_back(values, values + count);
        return S_OK;
    }
    size_t Count() {
        std::lock_guard hold(mutex);
        return frames.size();
    }
    std::mutex mutex;
    std::vector<std::vector<uint32_t>> frames;
};

// The immediate send's two waits end by their condition here, not by their count: on a loaded
// machine the frames ahead of it may take longer than kFastTiming's 5 polls to leave.
constexpr ServiceTiming kLinkTiming = [] {
    ServiceTiming t = kFastTiming;
    t.immediatePollCount = 2500;
    return t;
}();

// Runs a service against the fake hub with its simulated device switched on. No device is listed
// until a test calls Plug, so each test chooses what happens before the plug.
class ModelServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        void* object = nullptr;
        ASSERT_EQ(xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr,
                                         xh::fakes::kIID_IFakeUsbBulkHub, &object),
                  S_OK);
        hub = static_cast<IFakeUsbBulkHub*>(object);
        // The hub is cleared before the service exists, so nothing left in it can reach the new
        // service.
        hub->Reset();
        hub->SetSimulatedDevice(true);
        // A null outer means no aggregation, so releasing inner() in TearDown destroys the
        // service.
        service = ModelService::Create(nullptr, &sinks, kLinkTiming);
        ASSERT_NE(service, nullptr);
        service->AddStatusObserver(&status);
    }
    void TearDown() override {
        // Null if SetUp failed early or the test destroyed the service itself; such a test must
        // clear the pointer or it would be released twice.
        if (service) service->inner()->Release();
        // Flush comes after the service is gone and before Reset, so pending deliveries end while
        // sinks and status still exist.
        hub->Flush();
        hub->Reset();
        hub->Release();
    }
    // The assertion in this helper returns only from the helper; the calling test goes on after a
    // failure.
    void Plug() {
        const auto record = xh::fakes::MakeDeviceRecord(true);
        ASSERT_EQ(hub->SetDevices(&record, 1), S_OK);
    }
    // An empty device list is what an unplug looks like to the service.
    void Unplug() { ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK); }
    // Polls the whole log for an exact match and gives false if the wait runs out. A line already
    // logged satisfies it at once, so it cannot wait for a second identical line.
    bool DeviceLogged(const std::string& line) {
        return WaitFor([&] {
            for (const auto& l : xh::fakes::ReadSimulatedLog(hub))
                if (l == line) return true;
            return false;
        });
    }

    IFakeUsbBulkHub* hub = nullptr;
    // The service holds pointers to sinks and status. As fixture members they outlive it, since
    // TearDown releases it before they are destroyed.
    RecordingSinks sinks;
    StatusLog status;
    ModelService* service = nullptr;
};

TEST_F(ModelServiceTest, WithoutConnectionCommandsAreRefusedAndNothingIsSentLater) {
    const ParamChangeRecord r = Change(4, 0, 1);
    // Before the first successful Connect there is no send thread, and a command is refused. After
    // a Disconnect the thread remains and commands are held instead, as a later test shows.
    EXPECT_EQ(service->SendRequest(kCmdParamChange, &r, 0), E_FAIL);
    EXPECT_EQ(service->SendControlSwitchOff(), E_FAIL);
    EXPECT_EQ(service->IsDevicePresent(), S_FALSE);
    uint32_t rate = 0;
    EXPECT_EQ(service->GetSampleRate(nullptr), E_POINTER);
    EXPECT_EQ(service->GetSampleRate(&rate), E_FAIL);
    EXPECT_EQ(service->Disconnect(), S_OK);
    // A Connect that finds no device must not leave a send thread behind.
    EXPECT_EQ(service->Connect(), E_FAIL);
    EXPECT_EQ(service->sendThread(), nullptr);

    Plug();
    // Presence follows the device list alone; the sample rate also needs an open device.
    EXPECT_EQ(service->IsDevicePresent(), S_OK);
    EXPECT_EQ(service->GetSampleRate(&rate), E_FAIL);  // not open yet
    ASSERT_EQ(service->Connect(), S_OK);
    EXPECT_EQ(service->GetSampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000u);
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    ASSERT_TRUE(DeviceLogged("version request"));
    // The version request arrived, so anything queued before it would have been logged too. The
    // list holds that one entry, which shows that the refused change was dropped.
    EXPECT_EQ(xh::fakes::ReadSimulatedLog(hub), std::vector<std::string>{"version request"});
}

TEST_F(ModelServiceTest, MixerStartUpReachesTheDeviceAndItsDumpReachesTheMemory) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    const ParamChangeRecord r = Change(10, 0, 50);
    ASSERT_EQ(service->SendCommand(kCmdParamChange, &r, 0, 0), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdClientValue, nullptr, 0), S_OK);
    // The length counts the terminating null: 6 for EDITOR, 1 for the line break, 5 for 1.0.1 and
    // 1 for the null make 13.
    ASSERT_EQ(service->SendRequest(kCmdClientIdentification, "EDITOR\n1.0.1", 13), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdRequestAll, nullptr, 0), S_OK);
    // The sinks are filled while the test runs, so both the count and the value below are read
    // through Locked.
    ASSERT_TRUE(WaitFor([&] { return sinks.Locked([&] { return sinks.dumps == 1; }); }));
    // The dump carries the 50 sent above, so the change had reached the device before the bulk
    // request did.
    EXPECT_EQ(sinks.Locked([&] { return sinks.model.Read(10, 0); }), 50);
    // The log keeps the order of the calls although the client value is sent immediately: it must
    // not overtake the change queued ahead of it.
    EXPECT_EQ(xh::fakes::ReadSimulatedLog(hub),
              (std::vector<std::string>{"change 10 0 50", "client value 0", "client EDITOR\n1.0.1",
                                        "bulk request 3"}));
    // Only the client value goes out at once, synchronously; the rest leave in queued blocks.
    uint32_t synchronous = 0;
    for (uint32_t i = 0; i < hub->SentCount(); ++i) {
        uint32_t length = 0, mode = 0;
        // With no buffer given, the call still reports the frame's length and send mode.
        ASSERT_EQ(hub->GetSent(i, nullptr, 0, &length, &mode), S_OK);
        if (mode == xh::client::kUsbBulkSendSynchronous) ++synchronous;
    }
    EXPECT_EQ(synchronous, 1u);

    // A change made on the device reaches the memory.
    ASSERT_EQ(hub->SimulateChange(10, 1, 77), S_OK);
    ASSERT_TRUE(WaitFor([&] { return sinks.Locked([&] { return !sinks.changes.empty(); }); }));
    const ParamChangeRecord got = sinks.Locked([&] { return sinks.changes[0]; });
    EXPECT_EQ(got.element, 10);
    EXPECT_EQ(got.channel, 1);
    EXPECT_EQ(got.value, 77);
}

TEST_F(ModelServiceTest, MetersReachEachRegistrationAndOneRemovalRemovesAll) {
    Plug();
    hub->SetSimulatedMeterPace(0);  // no frames of the device's own meter intervals
    ASSERT_EQ(service->Connect(), S_OK);
    MeterLog twice, later;
    // The second registration is not merged with the first, so the single switch-on frame is
    // delivered twice and the count becomes 2.
    service->AddMeterObserver(&twice);
    service->AddMeterObserver(&twice);
    ASSERT_EQ(service->SendControlSwitchOn(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return twice.Count() == 2; }));
    // The device's switch-on frame: still inputs, every meter at the floor.
    EXPECT_EQ(twice.frames[0], std::vector<uint32_t>(40, 0));

    service->RemoveMeterObserver(&twice);
    service->AddMeterObserver(&later);
    const uint32_t values[] = {7};
    ASSERT_EQ(hub->SimulateMeters(values, 1), S_OK);
    ASSERT_TRUE(WaitFor([&] { return later.Count() == 1; }));
    // The frame that reached later was sent after the removal. The count staying at 2 shows that
    // one call removed both registrations.
    EXPECT_EQ(twice.Count(), 2u);

    ASSERT_EQ(service->SendControlSwitchOff(), S_OK);
    ASSERT_TRUE(DeviceLogged("meters off"));
    uint32_t length = 0, mode = 0;  // switching off goes out at once, on its own
    // The frame just sent is the last one, at SentCount() - 1.
    ASSERT_EQ(hub->GetSent(hub->SentCount() - 1, nullptr, 0, &length, &mode), S_OK);
    EXPECT_EQ(mode, xh::client::kUsbBulkSendSynchronous);
    EXPECT_EQ(length, 10u);
    // The same call gave S_OK while the meters were on; now the device has nothing to send.
    EXPECT_EQ(hub->SimulateMeters(values, 1), S_FALSE);
    service->RemoveMeterObserver(&later);
}

// The device's own meter clock, at a hundredth of its interval: frames keep coming while the
// meters are on and follow the input's signal.
TEST_F(ModelServiceTest, TheDeviceSendsMeterFramesOfItsSignalWhileItsMetersAreOn) {
    Plug();
    hub->SetSimulatedMeterPace(1);
    ASSERT_EQ(service->Connect(), S_OK);
    MeterLog log;
    service->AddMeterObserver(&log);
    ASSERT_EQ(service->SendControlSwitchOn(), S_OK);
    // Switching on accounts for one frame, so five show that the device's own clock is running.
    ASSERT_TRUE(WaitFor([&] { return log.Count() >= 5; }));
    ASSERT_EQ(hub->SetSimulatedSignal(0, 0.1), S_OK);  // -20 dB: 6143
    // The same level was accepted for input 0, so it is the index 6 that is refused.
    EXPECT_EQ(hub->SetSimulatedSignal(6, 0.1), E_INVALIDARG);
    // Frames from before the signal change are already in the log, so the newest one is polled
    // until it shows the new level. The lock is needed because more frames are being appended
    // meanwhile, and back() is valid because at least five exist.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard hold(log.mutex);
        return log.frames.back().size() == 40 && log.frames.back()[0] == 6143;
    }));
    ASSERT_EQ(service->SendControlSwitchOff(), S_OK);
    ASSERT_TRUE(DeviceLogged("meters off"));
    // The log is a local and the service lives until TearDown, so it has to be removed here.
    service->RemoveMeterObserver(&log);
}

TEST_F(ModelServiceTest, VersionReplyGivesThreeTexts) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    hub->SetSimulatedVersions("1.5", "2.0", "3.25b");
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !status.Of(1).empty(); }));
    const auto e = status.Of(1)[0];
    EXPECT_EQ(e.value, 12u);
    // The three texts differ, so a swapped order would fail. They go in as narrow strings and come
    // out as UTF-16.
    EXPECT_EQ(e.texts, (std::vector<std::u16string>{u"1.5", u"2.0", u"3.25b"}));
}

TEST_F(ModelServiceTest, SceneStoreClearsTheModifiedFlagAndTheReplyIsCodeZero) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    ASSERT_EQ(service->SendCommand(kCmdStoreScene, nullptr, 0, 0), S_OK);
    // Checked without waiting: the flag is cleared within SendCommand, not when the device's reply
    // arrives.
    EXPECT_TRUE(sinks.modifiedCleared);
    ASSERT_TRUE(WaitFor([&] { return !status.Of(0).empty(); }));
    EXPECT_EQ(status.Of(0)[0].value, 1u);  // the device answers with the stored kind
}

TEST_F(ModelServiceTest, UnplugAndReplugAreReportedWithoutReconnecting) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    // Waiting for each report in turn fixes the indexes used below: 0 is the plug, 1 the unplug
    // and 2 the replug.
    ASSERT_TRUE(WaitFor([&] { return status.Of(2).size() == 1; }));  // the plug itself
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return status.Of(2).size() == 2; }));
    EXPECT_EQ(status.Of(2)[1].value, 0u);
    // Frames for the vanished port are dropped; nothing is retried.
    const ParamChangeRecord r = Change(10, 0, 9);
    // S_OK means only that the command was accepted; the port it would leave through is already
    // gone.
    ASSERT_EQ(service->SendCommand(kCmdParamChange, &r, 0, 0), S_OK);
    // Both conditions are needed, because a command taken off the queue can still be waiting as
    // bytes in the output buffer. Plugging in again before both are empty could let the change
    // reach the new device.
    ASSERT_TRUE(WaitFor([&] {
        return service->sendThread()->Drained() && service->sendThread()->out().pendingBytes() == 0;
    }));
    Plug();
    ASSERT_TRUE(WaitFor([&] { return status.Of(2).size() == 3; }));
    EXPECT_EQ(status.Of(2)[2].value, 1u);
    // The replug alone sends nothing, and the change made while the device was away is lost.
    EXPECT_TRUE(xh::fakes::ReadSimulatedLog(hub).empty());

    // The client reconnects; the rate change of the open device is code 3.
    ASSERT_EQ(service->Connect(), S_OK);
    ASSERT_EQ(hub->NotifyDeviceChanged(0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !status.Of(3).empty(); }));
    // 48000 is the rate of the record that Plug lists.
    EXPECT_EQ(status.Of(3)[0].value, 48000u);
}

// Keeps what a link's observer reports.
class StatusRecord final : public StatusSink {
public:
    // Takes no lock, because the tests that use it call Notify on their own thread.
    void OnStatus(uint32_t code, void*, uint32_t value) override { seen.emplace_back(code, value); }
    std::vector<std::pair<uint32_t, uint32_t>> seen;
};

TEST_F(ModelServiceTest, ChangeObserversAnswerTheLibrarysChangeCodeOnlyAndReportNothingOnceDetached) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return status.Of(2).size() == 1; }));
    StatusRecord record;
    // These observers live on the stack, so nothing may release their last reference, which would
    // delete them.
    UsbBulkObserver list(&record, service->link());
    UsbBulkDevObserver device(&record, service->link());
    // Every code tried here other than 1 is refused and reports nothing.
    for (uint32_t code : {0u, 2u, 3u}) {
        EXPECT_EQ(list.Notify(code), E_FAIL) << code;
        EXPECT_EQ(device.Notify(code), E_FAIL) << code;
    }
    EXPECT_TRUE(record.seen.empty());
    EXPECT_EQ(list.Notify(1), S_OK);
    EXPECT_EQ(device.Notify(1), S_OK);
    // For the same code the list observer reports presence and the device observer the sample
    // rate, in the order in which they were called.
    const std::vector<std::pair<uint32_t, uint32_t>> reported = {{kStatusPresence, 1}, {kStatusSampleRate, 48000}};
    EXPECT_EQ(record.seen, reported);
    // A detached observer still accepts the change code, but has no sink left to tell, so the
    // record stays as it was.
    list.Detach();
    device.Detach();
    EXPECT_EQ(list.Notify(1), S_OK);
    EXPECT_EQ(device.Notify(1), S_OK);
    EXPECT_EQ(record.seen, reported);
}

// Each change observer answers IUnknown and its own interface, nothing else, and the last
// Release deletes it.
TEST(ChangeObservers, AnswerTheirOwnInterfaceAndTheLastReleaseDeletes) {
    StatusRecord record;
    // The link can be null because this test never calls Notify. Each observer starts with one
    // reference, held by its creator.
    auto* list = new UsbBulkObserver(&record, nullptr);
    auto* device = new UsbBulkDevObserver(&record, nullptr);
    const struct {
        IUnknown* observer;
        const IID& own;
        const IID& other;
    } cases[] = {{list, xh::client::kIID_IUsbBulkObserver, xh::client::kIID_IUsbBulkDevObserver},
                 {device, xh::client::kIID_IUsbBulkDevObserver, xh::client::kIID_IUsbBulkObserver}};
    for (const auto& c : cases) {
        // Starts non-null, so the check below shows that a refused query clears it.
        void* out = &record;
        EXPECT_EQ(c.observer->QueryInterface(c.other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(c.observer->QueryInterface(c.own, nullptr), E_POINTER);
        for (const IID* iid : {&c.own, &IID_IUnknown}) {
            ASSERT_EQ(c.observer->QueryInterface(*iid, &out), S_OK);
            // Both ids must give the same address, which is how COM clients compare identity.
            EXPECT_EQ(out, static_cast<void*>(c.observer));
        }
        // One reference from creation and two from the successful queries make three, so the
        // releases return 2, 1 and 0. The refused queries must not have added any.
        EXPECT_EQ(c.observer->Release(), 2u);
        EXPECT_EQ(c.observer->Release(), 1u);
        EXPECT_EQ(c.observer->Release(), 0u);  // deleted; the sanitizer build sees a leak otherwise
    }
}

TEST_F(ModelServiceTest, CommandsWhileDisconnectedLeaveAfterTheNextConnect) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    // Disconnect closes the way to the device but keeps the send thread, which goes on building
    // frames and holds them.
    ASSERT_EQ(service->Disconnect(), S_OK);
    const ParamChangeRecord r = Change(4, 0, 2);
    ASSERT_EQ(service->SendRequest(kCmdParamChange, &r, 0), S_OK);
    // Waits until the command has become a held frame; otherwise the empty log below could just
    // mean that it had not been processed yet.
    ASSERT_TRUE(WaitFor([&] { return service->sendThread()->out().frameCount() == 1; }));
    EXPECT_TRUE(xh::fakes::ReadSimulatedLog(hub).empty());
    ASSERT_EQ(service->Connect(), S_OK);
    // The held change leaves by itself after the reconnect; the client does not send it again.
    ASSERT_TRUE(DeviceLogged("change 4 0 2"));
}

TEST_F(ModelServiceTest, DestroyingWithFramesHeldJoinsEveryThread) {
    Plug();
    ASSERT_EQ(service->Connect(), S_OK);
    ASSERT_EQ(service->Disconnect(), S_OK);
    // The device is disconnected, so these commands pile up and the service is destroyed with work
    // still held.
    for (uint16_t i = 0; i < 40; ++i) {
        const ParamChangeRecord r = Change(10, i, 3);
        ASSERT_EQ(service->SendCommand(kCmdParamChange, &r, 0, i % 2), S_OK);
    }
    service->inner()->Release();  // the sanitizers check for leaks and late calls
    // Keeps TearDown from releasing the service a second time.
    service = nullptr;
}

// Blocks the library's thread inside a presence report until released.
class BlockingStatus final : public IStatusObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void*, uint32_t) override {
        // Only a presence report, code 2, is held up; others return at once, so the thread blocks
        // at a known place.
        if (code != 2) return S_OK;
        entered = true;
        // The result is ignored: if the test fails before setting release, the wait runs out and
        // the thread goes on instead of hanging.
        WaitFor([&] { return release.load(); });
        returned = true;
        return S_OK;
    }
    // Atomic because the library's thread and the test's thread both use them.
    std::atomic<bool> entered{false}, release{false}, returned{false};
};

TEST_F(ModelServiceTest, DestroyingWaitsForAReportTheLibraryIsStillMaking) {
    BlockingStatus blocking;
    // Added before the plug, because the plug causes the report that has to block.
    service->AddStatusObserver(&blocking);
    Plug();
    ASSERT_TRUE(WaitFor([&] { return blocking.entered.load(); }));
    // The device's reply waits behind the report on the library's thread and keeps the library
    // alive, so releasing the service does not wait for that thread.
    ASSERT_EQ(service->Connect(), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    ASSERT_TRUE(DeviceLogged("version request"));
    std::atomic<bool> destroyed{false};
    // The release runs on its own thread, since it must block while the test checks that it has
    // not returned.
    std::thread destroyer([&] {
        service->inner()->Release();
        destroyed = true;
    });
    // Gives a release that wrongly does not wait the time to finish. A slow machine cannot make
    // the check fail, because a release that has not started has not set the flag either.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed);  // the report would return into a freed service
    // The report has to be let go before the join, or the test would wait for a thread that is
    // waiting for the report.
    blocking.release = true;
    destroyer.join();
    service = nullptr;
    EXPECT_TRUE(blocking.returned);
    hub->Flush();  // whatever the library still delivers reaches a detached sink
}

// One device list and what the link should make of it. Presence and opening are separate results:
// a supported device can be present while none of its ports opens.
struct LinkCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> devices;  // product id, sample rate
    uint32_t ports;
    bool present;
    uint32_t openedRate;  // 0: nothing opens
    uint32_t firstFault = xh::fakes::kFakeDeviceOpens;  // how the first listed device opens
};

TEST_F(ModelServiceTest, LinkOpensTheFirstSupportedInterfaceWithAPort) {
    constexpr uint16_t kXhln4 = xh::ids::kProductIdXhLn4;
    constexpr uint16_t kOther = 0x0999;
    const std::vector<LinkCase> cases = {
        {"only other models", {{kOther, 44100}}, 1, false, 0},
        {"other model first", {{kOther, 44100}, {kXhln4, 96000}}, 1, true, 96000},
        {"two supported: the first", {{kXhln4, 88200}, {kXhln4, 96000}}, 1, true, 88200},
        {"no port opens", {{kXhln4, 88200}}, 0, true, 0},
        // A device that does not open ends the scan; one whose ports all fail is passed over.
        {"first does not open", {{kXhln4, 88200}, {kXhln4, 96000}}, 1, true, 0,
         xh::fakes::kFakeDeviceOpenFails},
        {"first's ports all fail", {{kXhln4, 88200}, {kXhln4, 96000}}, 2, true, 96000,
         xh::fakes::kFakeDevicePortsFail},
    };
    // The link is driven directly, without the service's Connect, so each step of opening can be
    // checked alone.
    UsbBulkLink* link = service->link();
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<xh::client::UsbBulkDeviceRecord> records;
        for (const auto& [product, rate] : c.devices) {
            // MakeDeviceRecord does not take the product id, so it is set afterwards.
            auto r = xh::fakes::MakeDeviceRecord(true, rate, product == kXhln4 ? u"XH-LN4" : u"Other");
            r.ProductId = product;
            records.push_back(r);
        }
        hub->SetPortLayout(c.ports, true);
        // Set in each round, because the hub is shared by all cases: the default value clears the
        // fault left by an earlier one.
        hub->SetDeviceFault(0, c.firstFault);
        ASSERT_EQ(hub->SetDevices(records.data(), uint32_t(records.size())), S_OK);
        EXPECT_EQ(link->IsDevicePresent(), c.present);
        EXPECT_EQ(link->Open(), c.openedRate != 0);
        // Opening again drops the first device and port and takes the same ones afresh.
        EXPECT_EQ(link->Open(), c.openedRate != 0);
        uint32_t rate = 0;
        EXPECT_EQ(link->GetSampleRate(&rate), c.openedRate != 0);
        // The rate has meaning only if the link opened; otherwise the call fails.
        if (c.openedRate) {
            EXPECT_EQ(rate, c.openedRate);
        }
        EXPECT_EQ(link->port() != nullptr, c.openedRate != 0);
        // The same link serves the next case, so it must not keep this case's device or port.
        link->Close();
        EXPECT_EQ(link->port(), nullptr);
    }
}

// A controlling unknown that counts its references.
class Outer final : public IUnknown {
public:
    // Refuses every interface but counts the questions, so a test can tell whether a query was
    // forwarded here.
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        ++queries;
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    // The first reference stands for the test's own; the object is a local and is never deleted by
    // its count.
    int refs = 1;
    int queries = 0;
};

TEST_F(ModelServiceTest, AggregatedServiceCountsOnItsOuterUntilTheOuterDies) {
    Outer outer;
    ModelService* inner = ModelService::Create(&outer, &sinks, kFastTiming);
    ASSERT_NE(inner, nullptr);
    void* object = nullptr;
    // inner() answers for the service itself, without asking the outer. The interface it hands out
    // counts on the outer, which goes from 1 to 2.
    ASSERT_EQ(inner->inner()->QueryInterface(xh::client::kIID_IModelService, &object), S_OK);
    auto* ms = static_cast<xh::client::IModelService*>(object);
    EXPECT_EQ(outer.refs, 2);
    // A query through that interface is passed to the outer, which refuses it; the count of 1
    // shows that the service did not answer by itself.
    EXPECT_EQ(ms->QueryInterface(xh::client::kIID_IStatusObserver, &object), E_NOINTERFACE);
    EXPECT_EQ(outer.queries, 1);
    // The pointer stays usable after this, because the reference behind inner() still keeps the
    // service alive.
    ms->Release();
    EXPECT_EQ(outer.refs, 1);
    // The outer is going: its cached pointer counts on the service from now on.
    inner->OuterReleasing();
    ms->AddRef();
    ms->Release();
    EXPECT_EQ(outer.refs, 1);
    // Gives up the last reference through inner(), which belongs to the service and not to the
    // outer.
    inner->inner()->Release();
}

}  // namespace
