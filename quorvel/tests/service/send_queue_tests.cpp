/*
 * Drives the command sender and the output thread against a recording port and checks which frames
 * leave, in what order and in how many blocks. Commands posted to the sender wait in its queue,
 * where a later change can merge into an earlier one, then become frames in the output's list,
 * which joins them into blocks for the port. To make results repeatable, some tests post before
 * the sender starts and others pause the output, so work piles up first. A port is declared before
 * the object that sends to it, so it is still there while that object is destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service_test_support.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;

namespace {

// What a built frame is, read from its bytes: "c e ch v" for a parameter change (element at
// bytes 7-9, channel 10-12, value 13-17), "insert", "store" (scene or morphing table), "other".
std::string Describe(const std::vector<uint8_t>& f) {
    // Numbers travel in 7-bit bytes, highest first: element bytes 00 00 04 give 4, and 01 00 00
    // would give 1 << 14 = 16384.
    if (f.size() == 19 && f[2] == 0x10 && f[5] == 0x01) {
        const uint32_t e = (f[7] << 14) | (f[8] << 7) | f[9];
        const uint32_t c = (f[10] << 14) | (f[11] << 7) | f[12];
        // Five 7-bit bytes hold 35 bits, so only the low four bits of the first survive the shift:
        // 0F 7F 7F 7F 7F becomes 0xFFFFFFFF, printed as -1. The cast comes before the shift
        // because 8 << 28 does not fit an int.
        const uint32_t v = (uint32_t(f[13]) << 28) | (f[14] << 21) | (f[15] << 14) | (f[16] << 7) | f[17];
        return "c " + std::to_string(e) + " " + std::to_string(c) + " " + std::to_string(int32_t(v));
    }
    if (f.size() == 14 && f[5] == 0x03 && f[6] == 0x08 && f[7] == 0x01) return "insert";
    if (f.size() == 12 && f[2] == 0x30 && f[5] == 0x03) return "store";
    return "other";
}

// The arguments of one Post call. With bytes set, the dump's data and size are posted and record
// is ignored. The vector is not owned and must outlive the case.
struct Cmd {
    uint32_t command;
    ParamChangeRecord record;
    const std::vector<uint8_t>* bytes = nullptr;  // a dump's data
};

struct MergeCase {
    const char* name;
    std::vector<Cmd> posts;
    std::vector<std::string> frames;
};

// Most cases put something between two changes of element 4, channel 0. Were the last value merged
// into the first entry there, it would reach the device ahead of the switch, insert, store or
// dump, so both changes must leave, in order. A change of another channel may be overtaken.
TEST(SendQueue, ChangesMergeUntilSomethingMayNotBeOvertaken) {
    const Cmd insert{kCmdEffectInsert, {0, 0, 0, 1}};
    const Cmd store{kCmdStoreScene, {}};
    const Cmd remove{kCmdEffectRemove, {0, 0, 0, 1}};
    const Cmd storeMorph{kCmdStoreMorphTable, {}};
    const std::vector<uint8_t> dumpData(64, 0x11);
    const Cmd sceneDump{kCmdDumpScene, {}, &dumpData};
    const Cmd morphDump{kCmdDumpMorphTable, {}, &dumpData};
    const std::vector<MergeCase> cases = {
        {"same element and channel", {{0, Change(4, 0, 1)}, {0, Change(4, 0, 2)}, {0, Change(4, 0, 3)}}, {"c 4 0 3"}},
        {"pair switch between", {{0, Change(4, 0, 1)}, {0, Change(0, 0, 1)}, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "c 0 0 1", "c 4 0 3"}},
        {"reverb type between", {{0, Change(4, 0, 1)}, {0, Change(50, 0, 1)}, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "c 50 0 1", "c 4 0 3"}},
        {"effect insert between", {{0, Change(4, 0, 1)}, insert, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "insert", "c 4 0 3"}},
        {"scene store between", {{0, Change(4, 0, 1)}, store, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "store", "c 4 0 3"}},
        {"effect remove between", {{0, Change(4, 0, 1)}, remove, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "other", "c 4 0 3"}},
        {"morphing table store between", {{0, Change(4, 0, 1)}, storeMorph, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "store", "c 4 0 3"}},
        {"scene dump between", {{0, Change(4, 0, 1)}, sceneDump, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "other", "c 4 0 3"}},
        {"morphing table dump between", {{0, Change(4, 0, 1)}, morphDump, {0, Change(4, 0, 3)}},
         {"c 4 0 1", "other", "c 4 0 3"}},
        // The later value takes the first entry's place.
        {"other channel between", {{0, Change(4, 0, 1)}, {0, Change(4, 1, 2)}, {0, Change(4, 0, 3)}},
         {"c 4 0 3", "c 4 1 2"}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPort port;
        {
            // The inner scope ends the sender before the stream is compared, so nothing more can
            // arrive.
            CmdSendThread send(&port, kFastTiming);
            // Not started yet: everything piles up as if the thread were busy.
            for (const Cmd& p : c.posts) {
                // Stores are posted without data; the other commands that are not dumps pass their
                // record with length 0.
                const bool noData = p.command == kCmdStoreScene || p.command == kCmdStoreMorphTable;
                const void* data = p.bytes ? static_cast<const void*>(p.bytes->data()) : noData ? nullptr : &p.record;
                ASSERT_TRUE(send.Post(p.command, data, p.bytes ? uint32_t(p.bytes->size()) : 0, false));
            }
            send.StartAll();
            // Waits for at least the expected number: a missed merge sends more frames, and the
            // comparison below then shows them.
            ASSERT_TRUE(WaitFor([&] { return Frames(port.Stream()).size() >= c.frames.size(); }));
            // A command may still be queued or already be a frame in the output, so both places
            // must be empty.
            ASSERT_TRUE(WaitFor([&] { return send.Drained() && send.out().pendingBytes() == 0; }));
        }
        std::vector<std::string> got;
        for (const auto& f : Frames(port.Stream())) got.push_back(Describe(f));
        EXPECT_EQ(got, c.frames);
    }
}

// Post's last argument keeps the batch open while true; the hundredth post (i = 99) passes false
// and closes it. The 100 channels differ, so nothing merges.
TEST(SendQueue, HeldBatchLeavesAsOneBlock) {
    RecordingPort port;
    CmdSendThread send(&port, kFastTiming);
    send.StartAll();
    for (uint16_t i = 0; i < 100; ++i) {
        const ParamChangeRecord r = Change(10, i, 50);
        ASSERT_TRUE(send.Post(kCmdParamChange, &r, 0, i != 99));
    }
    // Pending bytes are also 0 before the first frame is built, so the block count is needed to
    // tell finished from not yet begun.
    ASSERT_TRUE(WaitFor([&] { return send.out().pendingBytes() == 0 && port.BlockCount() > 0; }));
    const auto blocks = port.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, xh::client::kUsbBulkSendAsynchronous);
    EXPECT_EQ(blocks[0].bytes.size(), 100u * 19);  // 100 change frames of 19 bytes
    EXPECT_EQ(Frames(blocks[0].bytes).size(), 100u);
}

// A merged command adds no queue entry of its own, so its closing flag has to reach the held one,
// or value 2 would stay behind. The 60 s interval exceeds WaitFor's 5 s, so a periodic run cannot
// make the test pass.
TEST(SendQueue, ClosingCommandThatMergesStillClosesTheBatch) {
    RecordingPort port;
    ServiceTiming slow = kFastTiming;
    slow.sendIntervalMs = 60000;  // the queue is worked only when woken
    CmdSendThread send(&port, slow);
    send.StartAll();
    const ParamChangeRecord first = Change(4, 0, 1), last = Change(4, 0, 2);
    ASSERT_TRUE(send.Post(kCmdParamChange, &first, 0, true));
    ASSERT_TRUE(send.Post(kCmdParamChange, &last, 0, false));  // merges into the held one
    // Normally the two merge; should the thread's first run have taken the held one before,
    // both go. Either way the batch closes and the last value leaves.
    auto frames = [&] {
        std::vector<std::string> got;
        for (const auto& f : Frames(port.Stream())) got.push_back(Describe(f));
        return got;
    };
    ASSERT_TRUE(WaitFor([&] { return !frames().empty() && frames().back() == "c 4 0 2"; }));
    EXPECT_LE(frames().size(), 2u);
}

// Frames of `size` bytes: F0, a counting pattern, F7.
std::vector<uint8_t> BigFrame(size_t size, uint8_t seed) {
    // The size must be at least 2, for F0 and F7. Different seeds give different contents, so
    // swapped frames show in a comparison.
    std::vector<uint8_t> f(size);
    f.front() = kSysexStart;
    // The mask keeps the pattern below 0x80, so no inner byte can pass for F0 or F7: with seed 1,
    // i = 127 gives 128 & 0x7F = 0.
    for (size_t i = 1; i + 1 < size; ++i) f[i] = uint8_t((i + seed) & 0x7F);
    f.back() = kSysexEnd;
    return f;
}

TEST(OutputThread, SplitsAtTheBlockLimitAndKeepsByteOrder) {
    RecordingPort port;
    OutThread out(&port, kFastTiming);
    out.Start();
    // While paused the output just collects, so the block boundaries follow from the sizes and not
    // from timing.
    out.SetPaused(true);
    std::vector<uint8_t> expected;
    for (uint8_t i = 0; i < 7; ++i) {  // 7 x 10,000 = 70,000 bytes
        const auto f = BigFrame(10000, i);
        ASSERT_TRUE(out.Post(f.data(), uint32_t(f.size()), OutMode::Queued));
        expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_EQ(out.pendingBytes(), 70000u);
    out.SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return out.pendingBytes() == 0 && out.frameCount() == 0; }));
    const auto blocks = port.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].bytes.size(), 65536u);
    EXPECT_EQ(blocks[1].bytes.size(), 4464u);  // 70,000 - 65,536
    // The seventh frame starts at 60,000 and is split 5,536 + 4,464; joined it is whole.
    EXPECT_EQ(port.Stream(), expected);
}

// The failing port returns before recording, hence the block count of 0. Were the three frames
// kept for a retry, they would show up with the 30-byte frame once the port works again.
TEST(OutputThread, PortFailureDropsPendingFramesAndLaterFramesGoOut) {
    RecordingPort port;
    port.Fail(E_FAIL);
    OutThread out(&port, kFastTiming);
    out.Start();
    out.SetPaused(true);
    const auto f = BigFrame(100, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(out.Post(f.data(), uint32_t(f.size()), OutMode::Queued));
    out.SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return out.frameCount() == 0; }));
    EXPECT_EQ(out.pendingBytes(), 0u);
    EXPECT_EQ(port.BlockCount(), 0u);

    port.Fail(S_OK);
    const auto next = BigFrame(30, 2);
    ASSERT_TRUE(out.Post(next.data(), uint32_t(next.size()), OutMode::Queued));
    ASSERT_TRUE(WaitFor([&] { return port.BlockCount() == 1; }));
    EXPECT_EQ(port.Blocks()[0].bytes, next);
}

TEST(OutputThread, PendingSendsWhoseCompletionFailsFreeTheirBlocks) {
    // Leak-checked under the sanitizers: each block is freed by its failed completion.
    RecordingPort port;
    port.asyncResult = E_PENDING;
    port.completeWith = 0;
    OutThread out(&port, kFastTiming);
    out.Start();
    const auto f = BigFrame(40, 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(out.Post(f.data(), uint32_t(f.size()), OutMode::Queued));
    ASSERT_TRUE(WaitFor([&] { return out.pendingBytes() == 0 && !out.busy(); }));
    // The three frames may leave joined or one by one, depending on when the thread runs, so the
    // exact count is left open.
    EXPECT_GE(port.BlockCount(), 1u);
}

TEST(OutputThread, ImmediateSendGoesAheadOfHeldFramesAfterItsWaits) {
    RecordingPort port;
    CmdSendThread send(&port, kFastTiming);
    send.StartAll();
    const ParamChangeRecord r = Change(4, 0, 2);
    ASSERT_TRUE(send.Post(kCmdParamChange, &r, 0, true));  // opens a batch: output paused
    // The change must already be in the output's list, otherwise the immediate send would have
    // nothing to overtake.
    ASSERT_TRUE(WaitFor([&] { return send.out().frameCount() == 1; }));
    // Waits out the held list (5 polls of 2 ms here), then sends on its own.
    ASSERT_TRUE(send.SendNow(kCmdMeterOff, nullptr, 0));
    auto blocks = port.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, xh::client::kUsbBulkSendSynchronous);
    const std::vector<uint8_t> off = {0xF0, kSysexManufacturer, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x00, 0xF7};
    EXPECT_EQ(blocks[0].bytes, off);
    // The held change still waits: the immediate send neither took it along nor released it.
    EXPECT_EQ(send.out().frameCount(), 1u);

    // Closing the batch lets the held change and the closing one go.
    const ParamChangeRecord last = Change(4, 1, 3);
    ASSERT_TRUE(send.Post(kCmdParamChange, &last, 0, false));
    ASSERT_TRUE(WaitFor([&] { return port.BlockCount() == 2; }));
    std::vector<std::string> got;
    for (const auto& fr : Frames(port.Blocks()[1].bytes)) got.push_back(Describe(fr));
    EXPECT_EQ(got, (std::vector<std::string>{"c 4 0 2", "c 4 1 3"}));
}

// The final count of 1 shows that the failed immediate frame was not left in the list beside the
// queued one.
TEST(OutputThread, ImmediateSendWithoutPortFails) {
    OutThread out(nullptr, kFastTiming);
    out.Start();
    const auto f = BigFrame(10, 0);
    EXPECT_FALSE(out.Post(f.data(), uint32_t(f.size()), OutMode::Immediate));
    EXPECT_TRUE(out.Post(f.data(), uint32_t(f.size()), OutMode::Queued));  // held until a port comes
    EXPECT_EQ(out.frameCount(), 1u);
}

// All 51 posts pass true, so the batch is still open when the sender is destroyed right after its
// start.
TEST(SendQueue, StoppingWithCommandsQueuedJoinsAndFreesEverything) {
    RecordingPort port;
    auto send = std::make_unique<CmdSendThread>(&port, kFastTiming);
    for (uint16_t i = 0; i < 50; ++i) {
        const ParamChangeRecord r = Change(10, i, 1);
        ASSERT_TRUE(send->Post(kCmdParamChange, &r, 0, true));
    }
    const std::vector<uint8_t> scene(300, 0x42);
    ASSERT_TRUE(send->Post(kCmdDumpScene, scene.data(), uint32_t(scene.size()), true));
    send->StartAll();
    send.reset();  // the sanitizers check that nothing is left behind
    // The sender must unregister on its way out, or the port would keep a pointer to a destroyed
    // observer.
    EXPECT_EQ(port.observer, nullptr);
}

}  // namespace
