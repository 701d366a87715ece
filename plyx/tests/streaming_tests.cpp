// The buffer-switch and notification threads over a scripted status block.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <mutex>
#include <vector>

#include "plyx/com_base.h"
#include "plyx/plyx_driver.h"
#include "plyx_fixture.h"
#include "xhplat/sync.h"

namespace xh::plyx::test {
namespace {

using namespace zkusb;

// What the host saw. Callbacks carry no context: one recorder for the process.
struct Recorder {
    std::mutex m;
    std::vector<int32_t> halves;
    std::vector<int32_t> messages;
    std::vector<double> rates;
    std::vector<PlyxTimeInfo> times;
    std::atomic<int32_t> timeInfoAnswer{0};
    std::atomic<bool> outputReadyInSwitch{false};
    std::function<void()> onReset;  // runs inside the host's reset message
    std::function<void()> onSwitch;  // runs inside a buffer switch
    IPLYX* plyx = nullptr;

    void clear() {
        std::lock_guard lock(m);
        halves.clear();
        messages.clear();
        rates.clear();
        times.clear();
    }
    size_t switches() {
        std::lock_guard lock(m);
        return halves.size();
    }
    size_t count(int32_t message) {
        std::lock_guard lock(m);
        size_t n = 0;
        for (int32_t v : messages) n += v == message;
        return n;
    }
};
Recorder gHost;

void OnSwitch(int32_t half, int32_t) {
    {
        std::lock_guard lock(gHost.m);
        gHost.halves.push_back(half);
    }
    if (gHost.outputReadyInSwitch && gHost.plyx) gHost.plyx->OutputReady();
    if (gHost.onSwitch) gHost.onSwitch();
}
void OnRate(double rate) {
    std::lock_guard lock(gHost.m);
    gHost.rates.push_back(rate);
}
int32_t OnMessage(int32_t selector, int32_t, void*, double*) {
    if (selector == kHostMsgSupportsTimeInfo) return gHost.timeInfoAnswer;
    {
        std::lock_guard lock(gHost.m);
        gHost.messages.push_back(selector);
    }
    if (selector == kHostMsgResetRequest && gHost.onReset) gHost.onReset();
    return 0;
}
PlyxTimeInfo* OnSwitchWithTime(PlyxTimeInfo* time, int32_t half, int32_t) {
    std::lock_guard lock(gHost.m);
    gHost.halves.push_back(half);
    gHost.times.push_back(*time);
    return time;
}
const PlyxHostCallbacks kHost = {OnSwitch, OnRate, OnMessage, OnSwitchWithTime};

struct Streaming : PlyxTest {
    void SetUp() override {
        PlyxTest::SetUp();
        gHost.clear();
        // A slow start under load must not look like a silent device (which gets a reset
        // request and switches on the thread's own clock); the test of that path sets it back.
        silenceMs = ActiveTimings().firstSilenceMs;
        ActiveTimings().firstSilenceMs = 60000;
    }
    void TearDown() override {
        gHost.plyx = nullptr;
        gHost.outputReadyInSwitch = false;
        gHost.timeInfoAnswer = 0;
        gHost.onReset = nullptr;
        gHost.onSwitch = nullptr;
        plyx.reset();
        ActiveTimings().firstSilenceMs = silenceMs;
        EXPECT_EQ(Counters().bufferSwitchThreads.load(), 0);
        EXPECT_EQ(Counters().notificationThreads.load(), 0);
        PlyxTest::TearDown();
    }
    // Ready, with two inputs and two outputs of 512 frames, streaming once the device was
    // started after the pre-fill.
    void start() {
        plyx = CreatePlyx();
        ASSERT_EQ(plyx->Initialize(nullptr), 1);
        gHost.plyx = plyx.get();
        ASSERT_EQ(plyx->CreateBuffers(infos, 4, 512, &kHost), 0);
        const int startsBefore = fake.streamingStarts;
        ASSERT_EQ(plyx->StartStreaming(), 0);
        ASSERT_TRUE(WaitFor([&] { return fake.streamingStarts > startsBefore; }));
    }
    uint32_t switchCount() { return Shared(fake.status()->SwitchCount); }
    // The status block is shared with the buffer-switch thread: read as it does.
    template <class T>
    static T Shared(T& field) {
        return std::atomic_ref<T>(field).load();
    }
    PlyxPtr plyx;
    uint32_t silenceMs = 0;
    PlyxBufferInfo infos[4] = {{1, 0, {}}, {1, 1, {}}, {0, 0, {}}, {0, 1, {}}};
};

TEST_F(Streaming, PreFillsBothHalvesThenSwitchesOncePerPeriod) {
    start();
    EXPECT_EQ(gHost.switches(), 2u);
    EXPECT_EQ(Shared(fake.status()->ClientCounter0), 0u);
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->Handshake) == 7; }));
    EXPECT_EQ(Shared(fake.status()->AckedSwitchPosition), 512u);
    EXPECT_EQ(Shared(fake.status()->CallbacksEntered), 2u);
    EXPECT_EQ(Shared(fake.status()->CallbacksLeft), 2u);
    std::lock_guard lock(gHost.m);
    EXPECT_EQ(gHost.halves, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_TRUE(gHost.messages.empty());
}

TEST_F(Streaming, ASilentDeviceGetsAResetRequestAndTheHostRunsOnTheThreadsClock) {
    ActiveTimings().firstSilenceMs = silenceMs;
    start();
    // No period event: the first 500 ms (3000 in the product) pass with the pre-fill only.
    EXPECT_EQ(gHost.switches(), 2u);
    EXPECT_EQ(gHost.count(kHostMsgResetRequest), 0u);
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) == 1; }));
    // From then on one switch per period (10 ms), not per 500 ms.
    const size_t since = gHost.switches();
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() >= since + 6; }, 1000));
    EXPECT_EQ(gHost.count(kHostMsgResetRequest), 1u);  // once, not once per silent period
    EXPECT_EQ(switchCount(), 0u);                      // no period of the device was processed
}

// A device that went silent (pulled) left its last input in the halves: the switches on the
// thread's own clock hand the host silence, not that input over and over.
TEST_F(Streaming, SwitchesOnTheThreadsClockCarrySilentInput) {
    ActiveTimings().firstSilenceMs = silenceMs;
    std::vector<uint8_t> seen;
    std::atomic<bool> look{false};
    std::mutex m;
    // Input 0's half of each switch, at the least sample width (2 bytes).
    constexpr size_t kBytes = 512 * 2;
    gHost.onSwitch = [&] {
        if (!look) return;
        int32_t half = 0;
        {
            std::lock_guard lock(gHost.m);
            half = gHost.halves.back();
        }
        std::lock_guard lock(m);
        const auto* in = static_cast<const uint8_t*>(infos[0].buffers[half & 1]);
        seen.assign(in, in + kBytes);
    };
    start();
    // The device's last input: both halves of input 0 full of it.
    for (int half = 0; half < 2; ++half) std::memset(infos[0].buffers[half], 0x5A, kBytes);
    look = true;
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) == 1; }));
    const size_t since = gHost.switches();
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() >= since + 2; }, 1000));
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), kBytes);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), ptrdiff_t(seen.size()));
}

TEST_F(Streaming, FivePeriodsAtOnceGiveOneSwitchAndKeepTheHalvesInStep) {
    start();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    fake.signalPeriod(5 * 512);  // five periods since the last event: odd, so one switch
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 2; }));
    fake.signalPeriod(6 * 512);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 3; }));
    fake.signalPeriod(8 * 512);  // two periods: two switches
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 5; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 5; }));
    {
        std::lock_guard lock(gHost.m);
        EXPECT_EQ(gHost.halves, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0}));
    }
    fake.signalPeriod(11 * 512);  // three periods: still switched one by one
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 8; }));
    fake.signalPeriod(15 * 512);  // four: even, so none
    fake.signalPeriod(16 * 512);  // and one
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 9; }));
    EXPECT_EQ(switchCount(), 9u);
}

// Events set away from the test's own thread: in these tests only the buffer-switch thread's
// wake of the notification thread.
std::atomic<int> gForeignSets{0};
std::thread::id gTestThread;
void CountForeignSet() {
    if (std::this_thread::get_id() != gTestThread) ++gForeignSets;
}

TEST_F(Streaming, FourPeriodsAtOnceGiveNoSwitchButWakeTheNotificationThread) {
    start();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 1; }));
    gTestThread = std::this_thread::get_id();
    gForeignSets = 0;
    xhplat::SetEventSetListener(CountForeignSet);
    fake.signalPeriod(4 * 512);  // four periods due: even, so no switch
    const bool woke = WaitFor([&] { return gForeignSets.load() == 1; }, 2000);
    xhplat::SetEventSetListener(nullptr);
    EXPECT_TRUE(woke);
    EXPECT_EQ(switchCount(), 1u);
    EXPECT_EQ(Shared(fake.status()->CallbacksLeft), 1u);
    fake.signalPeriod(5 * 512);  // one more: one switch
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 2; }));
    std::lock_guard lock(gHost.m);
    EXPECT_EQ(gHost.halves, (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST_F(Streaming, TheSystemTimeFollowsTheDriversSwitchTimes) {
    gHost.timeInfoAnswer = 1;
    start();
    std::atomic_ref<uint64_t>(fake.status()->SwitchTime).store(1000000);
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    // 10999 microseconds later: base + 10999 / 1000 = base + 10 ms, 10^7 ns.
    std::atomic_ref<uint64_t>(fake.status()->SwitchTime).store(1010999);
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() == 4; }));
    std::lock_guard lock(gHost.m);
    auto ns = [](const PlyxInt64& t) { return (uint64_t(t.high) << 32) | t.low; };
    EXPECT_EQ(ns(gHost.times[3].systemTime) - ns(gHost.times[2].systemTime), 10000000u);
    EXPECT_EQ(ns(gHost.times[2].systemTime) % 1000000, 0u);  // whole milliseconds
    PlyxInt64 position{}, time{};
    ASSERT_EQ(plyx->QuerySamplePosition(&position, &time), 0);
    EXPECT_EQ(position.low, 4u * 512);
    EXPECT_EQ(ns(time), ns(gHost.times[3].systemTime));
}

// A host asks for the position while switches run: it always gets the position and the system
// time of one switch together.
TEST_F(Streaming, TheSamplePositionIsReadAsOneSwitchsPair) {
    gHost.timeInfoAnswer = 1;
    start();
    std::atomic<bool> done{false};
    std::atomic<uint64_t> reads{0};
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    std::thread host([&] {
        while (!done) {
            PlyxInt64 position{}, time{};
            if (plyx->QuerySamplePosition(&position, &time) == 0)
                seen.emplace_back((uint64_t(position.high) << 32) | position.low, (uint64_t(time.high) << 32) | time.low);
            reads.fetch_add(1);
        }
    });
    constexpr uint64_t kPeriods = 200;
    for (uint64_t i = 0; i < kPeriods; ++i) {
        std::atomic_ref<uint64_t>(fake.status()->SwitchTime).store(1000000 + i * 10000);  // 10 ms apart
        // The host reads at least once around every switch, however busy the machine.
        const uint64_t before = reads.load();
        fake.signalPeriod(i * 512);
        ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == i + 1; }));
        ASSERT_TRUE(WaitFor([&] { return reads.load() > before + 1; }));
    }
    done = true;
    host.join();
    std::lock_guard lock(gHost.m);
    auto ns = [](const PlyxInt64& t) { return (uint64_t(t.high) << 32) | t.low; };
    std::map<uint64_t, uint64_t> timeAt;  // position -> system time of its switch
    timeAt[0] = 0;                        // before the first switch
    for (const PlyxTimeInfo& t : gHost.times) timeAt[static_cast<uint64_t>(t.samplePosition)] = ns(t.systemTime);
    ASSERT_FALSE(seen.empty());
    for (const auto& [position, time] : seen) {
        ASSERT_EQ(timeAt.count(position), 1u) << position;
        EXPECT_EQ(time, timeAt[position]) << position;
    }
}

TEST_F(Streaming, OutputReadyAcknowledgesTheLastSwitch) {
    start();
    fake.signalPeriod(0);
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->Handshake) == 7; }));
    // The driver clears the acknowledgement at its next switch; the host's output ready
    // gives it back with bit value 1.
    std::atomic_ref<uint64_t>(fake.status()->AckedSwitchPosition).store(0);
    std::atomic_ref<uint32_t>(fake.status()->Handshake).store(0);
    EXPECT_EQ(plyx->OutputReady(), 0);
    EXPECT_EQ(Shared(fake.status()->AckedSwitchPosition), 512u);
    EXPECT_EQ(Shared(fake.status()->Handshake), 1u);
}

TEST_F(Streaming, WithoutOutputReadyTheDoneValueIsSix) {
    setSetting(u"LatencyMode", 0);
    setSetting(u"BufferFlags", 0x10);
    start();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->Handshake) == 6; }));
    EXPECT_EQ(switchCount(), 1u);
}

TEST_F(Streaming, ADeviceRateChangeReachesTheHostWithAResetRequest) {
    gHost.timeInfoAnswer = 1;
    start();
    fake.signalPeriod(0, kFlagRateChanged, 44100);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(gHost.m);
        return !gHost.rates.empty();
    }));
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) == 1; }));
    EXPECT_EQ(Shared(fake.status()->Flags) & kFlagRateChanged, 0u);
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() == 4; }));
    std::lock_guard lock(gHost.m);
    EXPECT_EQ(gHost.rates, std::vector<double>{44100});
    // The switch right after the change carries flag 0x10 with 1, 2 and 4; the next does not.
    ASSERT_EQ(gHost.times.size(), 4u);
    EXPECT_EQ(gHost.times[2].flags, 0x17u);
    EXPECT_EQ(gHost.times[1].flags, 7u);
    EXPECT_EQ(gHost.times[0].speed, 1.0);
    EXPECT_EQ(gHost.times[0].sampleRate, 48000.0);
    // Positions grow by the buffer size, counted before each switch.
    EXPECT_EQ(gHost.times[0].samplePosition, 512.0);
    EXPECT_EQ(gHost.times[3].samplePosition, 2048.0);
}

TEST_F(Streaming, OverloadsReachTheHostOnlyWhenItAskedForThem) {
    start();
    fake.signalPeriod(0, kFlagOverload);
    // A reset request after it: once the host has it, the overload was dealt with.
    fake.signalPeriod(512, kFlagResetRequest);
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) == 1; }));
    EXPECT_EQ(gHost.count(kHostMsgOverload), 0u);
    ASSERT_EQ(plyx->ExtendedCommand(kSelOverloadReports, nullptr), kPlyxSuccess);
    fake.signalPeriod(1024, kFlagOverload | kFlagClockChanged);
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgOverload) == 1; }));
    EXPECT_EQ(Shared(fake.status()->Flags), 0u);
    EXPECT_EQ(gHost.count(kHostMsgResetRequest), 1u);
}

TEST_F(Streaming, OutputReadyHandshake) {
    start();
    gHost.outputReadyInSwitch = true;
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    // Output ready inside the switch: bit 1 is set and the done value is 7 without bit 8.
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return (Shared(fake.status()->Handshake) & ~1u) == 6; }));
    // A period event with nothing to switch (the same position again) leaves the host's
    // output ready for the next real switch.
    // (The pause lets the thread see the two events apart; it passes without it too.)
    fake.signalPeriod(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 2; }));
    // The next switch misses its output ready: bit 8 joins the done value 7.
    gHost.outputReadyInSwitch = false;
    fake.signalPeriod(1024);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 3; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->Handshake) == 15; }));
    // From now on every period waits for the host's output ready; without one the thread
    // ends after 500 ms (3000 in the product) and stopping still returns at once.
    fake.signalPeriod(1536);
    ASSERT_TRUE(WaitFor([&] { return Counters().bufferSwitchThreads.load() == 0; }));
    EXPECT_EQ(switchCount(), 3u);
    EXPECT_EQ(plyx->StopStreaming(), 0);
}

TEST_F(Streaming, StopIsCooperativeAndASecondStopSendsNothing) {
    start();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    fake.clearRequests();
    EXPECT_EQ(plyx->StopStreaming(), 0);
    EXPECT_EQ(Counters().bufferSwitchThreads.load(), 0);
    EXPECT_EQ(fake.requests(), std::vector<uint32_t>{IOCTL_ZKUSB_STOP_STREAMING});
    fake.clearRequests();
    EXPECT_EQ(plyx->StopStreaming(), 0);
    EXPECT_TRUE(fake.requests().empty());
    // Started again, and disposed while streaming.
    ASSERT_EQ(plyx->StartStreaming(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.count(IOCTL_ZKUSB_START_STREAMING) == 1; }));
    EXPECT_EQ(plyx->DisposeBuffers(), 0);
    EXPECT_EQ(Counters().bufferSwitchThreads.load(), 0);
    EXPECT_EQ(plyx->StartStreaming(), kPlyxNotPresent);
}

TEST_F(Streaming, AHostMayStopStreamingFromItsResetMessage) {
    start();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 1; }));
    // The host stops while a period is due: the buffer-switch thread is then waiting for the
    // state lock that the message holds.
    std::atomic<bool> stopped{false};
    fake.clearRequests();
    gHost.onReset = [&] {
        fake.signalPeriod(1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(plyx->StopStreaming(), 0);
        stopped = true;
    };
    fake.signalPeriod(512, kFlagResetRequest);
    if (!WaitFor([&] { return stopped.load(); })) {
        ADD_FAILURE() << "StopStreaming inside the reset message never returned";
        std::fflush(nullptr);
        std::_Exit(1);  // the threads are stuck for good: nothing to tear down
    }
    EXPECT_EQ(Counters().bufferSwitchThreads.load(), 0);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_STOP_STREAMING), 1u);
}

TEST_F(Streaming, AClockChangeOfTheDeviceMarksTheNextTimedSwitch) {
    gHost.timeInfoAnswer = 1;
    start();
    fake.signalPeriod(0, kFlagClockChanged);
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() == 4; }));
    std::lock_guard lock(gHost.m);
    EXPECT_EQ(gHost.times[2].flags, 0x27u);  // 1, 2, 4 and clock changed
    EXPECT_EQ(gHost.times[3].flags, 7u);
    EXPECT_EQ(Shared(fake.status()->Flags), 0u);
}

TEST_F(Streaming, DsdStreamsCountPeriodsInDeviceFrames) {
    // Mode 1 at 176400 Hz: host buffer 512 x 4 x 16 = 32768, a device period 2048 frames; the
    // device rate 176400 is the host rate / 16, so no change is reported.
    fake.info.FormatCapability = 1;
    fake.info.FormatMode = 1;
    fake.info.SampleRate = 176400;
    plyx = CreatePlyx();
    ASSERT_EQ(plyx->Initialize(nullptr), 1);
    PlyxBufferInfo infos[2] = {{0, 0, {}}, {1, 0, {}}};
    ASSERT_EQ(plyx->CreateBuffers(infos, 2, 32768, &kHost), 0);
    ASSERT_EQ(plyx->StartStreaming(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.streamingStarts > 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    fake.signalPeriod(0);
    fake.signalPeriod(2048);
    ASSERT_TRUE(WaitFor([&] { return switchCount() == 2; }));
    fake.signalPeriod(3 * 2048, kFlagResetRequest);  // two periods
    // The reset request reaches the host on the notification thread, which may run before
    // the buffer-switch thread has counted both periods: wait for both.
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) >= 1 && switchCount() >= 4; }));
    EXPECT_EQ(switchCount(), 4u);
    EXPECT_EQ(gHost.count(kHostMsgResetRequest), 1u);
    std::lock_guard lock(gHost.m);
    EXPECT_TRUE(gHost.rates.empty());
}

TEST_F(Streaming, BufferFlagsWithoutOutputReadyAndWithDriverCountedSwitches) {
    setSetting(u"LatencyMode", 0);
    setSetting(u"BufferFlags", 0x20000);
    start();
    // No 0x4: output ready is accepted and does nothing.
    EXPECT_EQ(plyx->OutputReady(), 0);
    EXPECT_EQ(Shared(fake.status()->Handshake), 0u);
    fake.signalPeriod(0);
    fake.signalPeriod(512);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 2; }));
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->Handshake) == 7; }));
    EXPECT_EQ(switchCount(), 0u);  // 0x20000: the driver counts them
}

TEST_F(Streaming, AHostThatStoppedInsideASwitchCanStartAgain) {
    start();
    std::atomic<bool> stopped{false};
    gHost.onSwitch = [&] {
        if (!stopped.exchange(true)) {
            EXPECT_EQ(plyx->StopStreaming(), 0);
        }
    };
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return stopped.load() && Counters().bufferSwitchThreads.load() == 0; }));
    gHost.onSwitch = nullptr;
    const int startsBefore = fake.streamingStarts;
    ASSERT_EQ(plyx->StartStreaming(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.streamingStarts > startsBefore; }));
    const size_t before = gHost.switches();
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return gHost.switches() == before + 1; }));
}

// The blocks go inside the switch: the thread ends without touching them, and buffers made
// again stream as before.
TEST_F(Streaming, AHostMayDisposeItsBuffersInsideASwitch) {
    start();
    std::atomic<int> disposed{0};
    gHost.onSwitch = [&] {
        if (disposed.exchange(1) == 0) disposed = plyx->DisposeBuffers() == 0 ? 2 : 3;
    };
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return disposed == 2 && Counters().bufferSwitchThreads.load() == 0; }));
    gHost.onSwitch = nullptr;
    EXPECT_EQ(fake.status(), nullptr);  // unmapped
    EXPECT_EQ(plyx->StartStreaming(), kPlyxNotPresent);
    EXPECT_EQ(plyx->DisposeBuffers(), kPlyxInvalidMode);
    PlyxBufferInfo infos[2] = {{0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(plyx->CreateBuffers(infos, 2, 512, &kHost), 0);
    const int startsBefore = fake.streamingStarts;
    ASSERT_EQ(plyx->StartStreaming(), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.streamingStarts > startsBefore; }));
    fake.signalPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return Shared(fake.status()->CallbacksLeft) == 1; }));
}

TEST_F(Streaming, OutputReadyCodes) {
    plyx = CreatePlyx();
    ASSERT_EQ(plyx->Initialize(nullptr), 1);
    EXPECT_EQ(plyx->OutputReady(), 0);  // no buffers
    plyx.reset();
    setSetting(u"LatencyMode", 0);
    setSetting(u"BufferFlags", 0x10);
    plyx = CreatePlyx();
    ASSERT_EQ(plyx->Initialize(nullptr), 1);
    EXPECT_EQ(plyx->OutputReady(), kPlyxNotPresent);
}

TEST_F(Streaming, ABufferSizeOtherThanTheDevicesIsAdoptedWithAResetRequest) {
    plyx = CreatePlyx();
    ASSERT_EQ(plyx->Initialize(nullptr), 1);
    PlyxBufferInfo infos[2] = {{0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(plyx->CreateBuffers(infos, 2, 256, &kHost), 0);
    int32_t mn, mx, pref, gran;
    plyx->QueryBufferSizes(&mn, &mx, &pref, &gran);
    EXPECT_EQ(pref, 256);
    EXPECT_EQ(fake.header()->BufferFrames, 256u);
    ASSERT_TRUE(WaitFor([&] { return gHost.count(kHostMsgResetRequest) == 1; }));
}

// A pulled device refuses to unmap: the driver may go on reading the blocks until the handle
// closes, so disposing of the buffers keeps them until then.
TEST_F(Streaming, BlocksThatThePulledDeviceKeepsMappedLiveUntilTheHandleCloses) {
    start();
    fake.removed = true;
    ASSERT_EQ(plyx->StopStreaming(), 0);
    ASSERT_EQ(plyx->DisposeBuffers(), 0);
    ASSERT_NE(fake.header(), nullptr);
    // As the driver's streaming thread reads them.
    EXPECT_EQ(Shared(fake.header()->HeaderSize), 72u);
    EXPECT_EQ(Shared(fake.status()->HeaderSize), 88u);
    plyx.reset();
    EXPECT_EQ(fake.header(), nullptr);
    fake.removed = false;
}

}  // namespace
}  // namespace xh::plyx::test
