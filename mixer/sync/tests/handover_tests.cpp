// The mixer's side of the device hand-over against a taker in another process, on names of
// the test's own and with every interval at kPercent of its value.
#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "child_process.h"
#include "nxsync/my_switch_handler.h"
#include "nxsync/nx_switcher.h"

using namespace nxsync;
using nxtest::ExitCode;
using nxtest::NowMs;
using nxtest::UniqueName;

namespace {

constexpr uint32_t kPercent = 40;
const NXSwitchTimes kTimes = NXSwitchTimes::scaled(kPercent);
// Scheduling allowance on top of the intervals the hand-over promises.
constexpr uint64_t kSlackMs = 400;
constexpr uint32_t kProcessMs = 30000;  // a process's start and end, generous under Wine

TEST(SwitchTimes, ScaledKeepsTheOrderOfTheLimits) {
    // 40 % of 500, 200, 2500, 3000 ms.
    EXPECT_EQ(kTimes.sliceMs, 200u);
    EXPECT_EQ(kTimes.pauseMs, 80u);
    EXPECT_EQ(kTimes.ackLimitMs, 1000u);
    EXPECT_EQ(kTimes.takerWaitMs, 1200u);
    const NXSwitchTimes full;
    EXPECT_EQ(full.sliceMs, 500u);
    EXPECT_EQ(full.pauseMs, 200u);
    EXPECT_EQ(full.ackLimitMs, 2500u);
    EXPECT_EQ(full.takerWaitMs, 3000u);
    EXPECT_EQ(NXSwitchTimes::scaled(0).sliceMs, 1u);
}

// The codes the handler reported, with their times, as the GUI thread would receive them.
class CodeLog {
public:
    static void callback(int code, void* self) { static_cast<CodeLog*>(self)->add(code); }

    // The time of the first `code` at or after entry `from`; none within `ms`.
    std::optional<uint64_t> waitFor(int code, uint32_t ms, size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::optional<uint64_t> at;
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (size_t i = from; i < entries_.size(); ++i)
                if (entries_[i].first == code) return at = entries_[i].second, true;
            return false;
        });
        return at;
    }
    std::vector<int> codes() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> c;
        for (const auto& e : entries_) c.push_back(e.first);
        return c;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }

private:
    void add(int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.emplace_back(code, NowMs());
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, uint64_t>> entries_;
};

class HandOver : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(held_.create(heldName_.c_str(), false));
        switcher_ = std::make_unique<CNXSwitcherLow>(eventName_.c_str(), mutexName_.c_str(), kTimes);
        handler_ = new CMySwitchHandler(&CodeLog::callback, &log_, ackName_.c_str(), kTimes.ackLimitMs);
    }
    void TearDown() override {
        if (!handed_) delete handler_;
    }

    void start() {
        handed_ = true;
        ASSERT_TRUE(switcher_->start(handler_));
    }

    // A taker on the test's names that sets the held event once it holds the mutex.
    void startTaker(xhplat::Process& taker, const std::string& holdMs, bool abandon = false) {
        std::vector<std::string> args{"--event", eventName_, "--mutex", mutexName_,
                                      "--wait-ms", std::to_string(kTimes.takerWaitMs),
                                      "--hold-ms", holdMs, "--held-event", heldName_};
        if (abandon) args.push_back("--abandon");
        ASSERT_TRUE(nxtest::StartTaker(taker, args));
    }

    // True when nobody owns the mutex (an abandoned one does not count as free).
    bool mutexIsFree() {
        CNXMutex m;
        if (!m.create(mutexName_.c_str()) || !m.tryLock(0)) return false;
        m.release();
        return true;
    }

    const std::string eventName_ = UniqueName("ask");
    const std::string mutexName_ = UniqueName("owner");
    const std::string ackName_ = UniqueName("ack");
    const std::string heldName_ = UniqueName("held");
    CNXEvent held_;  // set by the taker once it holds the mutex
    CodeLog log_;
    std::unique_ptr<CNXSwitcherLow> switcher_;
    CMySwitchHandler* handler_ = nullptr;  // owned by a switcher once handed to it
    bool handed_ = false;
};

TEST_F(HandOver, TakesAFreeMutexWithinOneSlice) {
    const uint64_t t0 = NowMs();
    start();
    const auto acquired = log_.waitFor(kSwitchAcquired, kProcessMs);
    ASSERT_TRUE(acquired);
    EXPECT_LE(*acquired - t0, kTimes.sliceMs + kSlackMs);
    EXPECT_FALSE(mutexIsFree());
    // A running switcher refuses a second start; the handler stays the caller's.
    auto second = std::make_unique<CMySwitchHandler>(&CodeLog::callback, &log_, ackName_.c_str(), kTimes.ackLimitMs);
    EXPECT_FALSE(switcher_->start(second.get()));
}

// The taker gets the mutex only once the GUI acknowledged, long before its own limit; the
// mixer takes it back within one slice and the pause after the taker let it go.
TEST_F(HandOver, RequestIsGrantedAfterTheAcknowledgeAndTheMutexComesBack) {
    start();
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs));
    xhplat::Process taker;
    startTaker(taker, "100");
    const auto requested = log_.waitFor(kSwitchRequested, kProcessMs);
    ASSERT_TRUE(requested);
    // Not granted while the GUI has not let the device go.
    EXPECT_EQ(held_.wait(kTimes.ackLimitMs / 5), kWaitTimedOut);
    const uint64_t acked = NowMs();
    handler_->acknowledge();
    ASSERT_EQ(held_.wait(kTimes.takerWaitMs), kWaitSignaled);
    // No waiting for the limit, which would come at least 4/5 of it after the acknowledge.
    EXPECT_LT(NowMs() - acked, kTimes.ackLimitMs / 2);
    const auto released = log_.waitFor(kSwitchReleased, kProcessMs);
    ASSERT_TRUE(released);

    ASSERT_EQ(ExitCode(taker, kProcessMs), 0u);  // held and released by the taker
    const uint64_t left = NowMs();
    const auto back = log_.waitFor(kSwitchAcquired, kProcessMs, 3);
    ASSERT_TRUE(back);
    EXPECT_LE(*back, left + kTimes.sliceMs + kTimes.pauseMs + kSlackMs);
    EXPECT_EQ(log_.codes(), (std::vector<int>{2, 3, 4, 2}));
}

TEST_F(HandOver, WithoutAcknowledgeTheMutexGoesAtTheLimit) {
    start();
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs));
    xhplat::Process taker;
    startTaker(taker, "0");
    const auto requested = log_.waitFor(kSwitchRequested, kProcessMs);
    ASSERT_TRUE(requested);
    ASSERT_EQ(held_.wait(kProcessMs), kWaitSignaled);
    const uint64_t granted = NowMs();
    EXPECT_GE(granted - *requested, kTimes.ackLimitMs - 10);
    EXPECT_LT(granted - *requested, kTimes.takerWaitMs);
    EXPECT_EQ(ExitCode(taker, kProcessMs), 0u);  // within the taker's own wait
    EXPECT_TRUE(log_.waitFor(kSwitchReleased, kProcessMs));

    // The GUI's acknowledge after the limit must not let the next request through early.
    handler_->acknowledge();
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs, 3));
    held_.reset();
    xhplat::Process next;
    startTaker(next, "0");
    ASSERT_TRUE(log_.waitFor(kSwitchRequested, kProcessMs, 4));
    EXPECT_EQ(held_.wait(kTimes.ackLimitMs / 5), kWaitTimedOut);
    handler_->acknowledge();
    EXPECT_EQ(held_.wait(kTimes.takerWaitMs), kWaitSignaled);
    EXPECT_EQ(ExitCode(next, kProcessMs), 0u);
}

// A taker that ends holding the mutex leaves it abandoned; the mixer owns it after all and
// still hands it over to the next taker.
TEST_F(HandOver, TakerKilledWhileHoldingLeavesTheMutexToTheMixer) {
    start();
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs));
    xhplat::Process killed;
    startTaker(killed, "50", true);
    ASSERT_TRUE(log_.waitFor(kSwitchRequested, kProcessMs));
    handler_->acknowledge();
    ASSERT_EQ(ExitCode(killed, kProcessMs), 5u);
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs, 1));
    EXPECT_FALSE(mutexIsFree());

    held_.reset();
    xhplat::Process second;
    startTaker(second, "0");
    ASSERT_TRUE(log_.waitFor(kSwitchRequested, kProcessMs, 3));
    handler_->acknowledge();
    EXPECT_EQ(held_.wait(kProcessMs), kWaitSignaled);
    EXPECT_EQ(ExitCode(second, kProcessMs), 0u);
    EXPECT_EQ(log_.codes().at(3), kSwitchAcquired);
}

TEST_F(HandOver, StopWhileTheTakerHoldsEndsWithinASliceOwningNothing) {
    xhplat::Process taker;
    startTaker(taker, std::to_string(8 * kTimes.sliceMs));
    ASSERT_EQ(held_.wait(kProcessMs), kWaitSignaled);
    start();
    EXPECT_FALSE(log_.waitFor(kSwitchAcquired, kTimes.sliceMs));
    const uint64_t t0 = NowMs();
    switcher_->stop();
    EXPECT_LE(NowMs() - t0, kTimes.sliceMs * 6 / 5 + kSlackMs);  // 600 ms unscaled
    EXPECT_TRUE(switcher_->finished());
    EXPECT_EQ(ExitCode(taker, kProcessMs), 0u);  // it kept the mutex until it let it go
    EXPECT_TRUE(mutexIsFree());
    EXPECT_TRUE(log_.codes().empty());
}

TEST_F(HandOver, StopWhileOwningReportsTheRequestAndReleases) {
    start();
    ASSERT_TRUE(log_.waitFor(kSwitchAcquired, kProcessMs));
    const uint64_t t0 = NowMs();
    switcher_->stop();
    // Stopping acknowledges: no wait for the limit.
    EXPECT_LT(NowMs() - t0, kTimes.sliceMs + kSlackMs);
    EXPECT_EQ(log_.codes(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(mutexIsFree());  // released, not left abandoned
}

// The mutex's name belongs to an event, so the mutex cannot be created: the loop neither
// owns anything nor keeps the stop waiting.
TEST_F(HandOver, MissingMutexNeverAcquiresAndStillStops) {
    const std::string clash = UniqueName("clash");
    CNXEvent squatter;
    ASSERT_TRUE(squatter.create(clash.c_str(), false));
    CNXSwitcherLow switcher(eventName_.c_str(), clash.c_str(), kTimes);
    handed_ = true;
#ifndef _WIN32
    const std::clock_t cpu0 = std::clock();  // processor time on POSIX systems
#endif
    ASSERT_TRUE(switcher.start(handler_));
    EXPECT_FALSE(log_.waitFor(kSwitchAcquired, 2 * kTimes.sliceMs));
#ifndef _WIN32
    // Failing waits sleep their slice: a spinning loop would use up most of the 2 slices.
    const double cpuMs = 1000.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, 0.25 * 2 * kTimes.sliceMs);
#endif
    const uint64_t t0 = NowMs();
    switcher.stop();
    EXPECT_LE(NowMs() - t0, kTimes.sliceMs + kSlackMs);
}

}  // namespace
