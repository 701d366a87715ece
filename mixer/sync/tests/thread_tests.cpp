// Threads: the wait, exit code and id of our own wrapper, and cooperative stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "nxsync/nx_event.h"
#include "nxsync/nx_thread.h"
#include "xhplat/thread.h"

using namespace nxsync;

namespace {

struct Gate {
    CNXEvent open;   // the routine waits for it
    CNXEvent ended;  // the routine sets it last
    std::atomic<uint32_t> seenId{0};
    uint32_t result = 0;

    Gate() {
        open.create(nullptr, true);
        ended.create(nullptr, true);
    }
};

uint32_t XH_COMCALL GatedRoutine(void* parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->seenId = xhplat::CurrentThreadId();
    gate->open.wait(kInfinite);
    const uint32_t result = gate->result;  // the gate may be gone once ended is set
    gate->ended.set();
    return result;
}

TEST(Thread, RunningThenEnded) {
    Gate gate;
    gate.result = 0xC0DE1234;
    CNXThread t;
    ASSERT_TRUE(t.create(&GatedRoutine, &gate));
    const uint32_t id = t.id();  // there when create returns
    EXPECT_NE(id, 0u);
    EXPECT_EQ(t.wait(0), kWaitTimedOut);
    EXPECT_FALSE(t.join(0));
    uint32_t code = 0;
    EXPECT_NE(t.exitCode(code), 0);
    EXPECT_EQ(code, kStillActive);
    EXPECT_EQ(t.terminate(), 0);  // kills nothing: the thread still runs
    EXPECT_EQ(t.wait(0), kWaitTimedOut);

    gate.open.set();
    EXPECT_TRUE(t.join(kInfinite));
    EXPECT_TRUE(t.join(0));  // an ended thread joins at once, again and again
    EXPECT_EQ(t.wait(0), kWaitSignaled);
    EXPECT_NE(t.exitCode(code), 0);
    EXPECT_EQ(code, 0xC0DE1234u);
    EXPECT_EQ(id, gate.seenId.load());  // the thread's own
    EXPECT_EQ(t.id(), id);
}

TEST(Thread, CreateAgainStartsAnotherThread) {
    Gate first, second;
    first.open.set();
    second.open.set();
    second.result = 2;
    CNXThread t;
    ASSERT_TRUE(t.create(&GatedRoutine, &first));
    ASSERT_TRUE(t.join(kInfinite));
    ASSERT_TRUE(t.create(&GatedRoutine, &second));
    ASSERT_TRUE(t.join(kInfinite));
    EXPECT_EQ(t.id(), second.seenId.load());
    uint32_t code = 0;
    t.exitCode(code);
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(t.create(nullptr, nullptr));
    EXPECT_EQ(t.wait(0), kWaitFailed);  // the earlier handle went with the failed create
}

// Closing or destroying the object leaves its thread running.
TEST(Thread, ThreadOutlivesItsObject) {
    auto gate = std::make_unique<Gate>();
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        gate->open.reset();
        gate->ended.reset();
        auto t = std::make_unique<CNXThread>();
        ASSERT_TRUE(t->create(&GatedRoutine, gate.get()));
        if (destroy) t.reset();
        else t->close();
        EXPECT_EQ(gate->ended.wait(0), kWaitTimedOut);
        gate->open.set();
        EXPECT_EQ(gate->ended.wait(30000), kWaitSignaled);
        if (t) {
            EXPECT_EQ(t->wait(0), kWaitFailed);
        }
    }
}

TEST(Thread, PriorityLevelsAreKept) {
    Gate gate;
    CNXThread t;
    ASSERT_TRUE(t.create(&GatedRoutine, &gate));
    EXPECT_EQ(t.priority(), kThreadPriorityNormal);
    for (const int level : {kThreadPriorityIdle, kThreadPriorityLowest, kThreadPriorityBelowNormal,
                            kThreadPriorityAboveNormal, kThreadPriorityHighest, kThreadPriorityTimeCritical}) {
        EXPECT_NE(t.setPriority(level), 0) << level;
        EXPECT_EQ(t.priority(), level);
    }
    for (const int bad : {3, -3, 14, 16, kThreadPriorityErrorReturn}) {
        EXPECT_EQ(t.setPriority(bad), 0) << bad;
        EXPECT_EQ(t.priority(), kThreadPriorityTimeCritical);
    }
    gate.open.set();
    EXPECT_TRUE(t.join(kInfinite));
}

}  // namespace
