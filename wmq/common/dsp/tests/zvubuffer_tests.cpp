/*
 * Checks when a metered value pushed with a time becomes the current one. BeginBlock gives the
 * offset added to the pushed times, EndBlock takes the block length off the pending times, and a
 * value whose time has reached zero or less replaces the current one. Two tests drive a single
 * ZVuChannel directly, where ShiftTimes and Consume do these steps by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "dsp/zvubuffer.h"

namespace {

TEST(VuBuffer, WithoutOffsetTheLastValueOfABlockWins) {
    ZVuBuffer vu(1, 0.0f);
    vu.BeginBlock(0);
    vu.PutValue(0, 0.1f, 10);
    vu.PutValue(0, 0.2f, 20);
    vu.PutValue(0, 0.3f, 30);
    // Until EndBlock runs, a reader still gets the value from before the block.
    EXPECT_EQ(vu.GetValue(0), 0.0f);
    vu.EndBlock(64);
    EXPECT_EQ(vu.GetValue(0), 0.3f);
}

TEST(VuBuffer, AnOffsetDelaysValuesIntoLaterBlocks) {
    ZVuBuffer vu(1, 0.0f);
    vu.BeginBlock(100);
    vu.PutValue(0, 0.5f, 10);  // due at 110
    vu.EndBlock(64);           // 110 - 64 = 46: still pending
    EXPECT_EQ(vu.GetValue(0), 0.0f);
    // The new offset applies to later pushes only: the waiting value stays at 46 and does not move
    // to 146.
    vu.BeginBlock(100);
    vu.EndBlock(64);  // 46 - 64 = -18: current
    EXPECT_EQ(vu.GetValue(0), 0.5f);
}

TEST(VuBuffer, AValueIsDueWhenPositionPlusOffsetReachesTheBlockLength) {
    ZVuBuffer vu(2, 0.0f);
    vu.BeginBlock(54);
    vu.PutValue(0, 1.0f, 10);  // 10 + 54 = 64 <= 64
    vu.PutValue(1, 1.0f, 11);  // 11 + 54 = 65 > 64
    vu.EndBlock(64);
    EXPECT_EQ(vu.GetValue(0), 1.0f);
    EXPECT_EQ(vu.GetValue(1), 0.0f);
}

// Times saturate instead of wrapping: a value due at the far end of the range never turns
// into one that is already due.
TEST(VuBuffer, TimesAtTheEndsOfTheRangeDoNotWrap) {
    ZVuBuffer vu(1, 0.0f);
    vu.BeginBlock(100);
    vu.PutValue(0, 1.0f, INT32_MAX);  // INT32_MAX + 100 stays INT32_MAX
    vu.EndBlock(64);
    EXPECT_EQ(vu.GetValue(0), 0.0f);
    // A negative length moves times later, so this tries the upper end by subtraction, where the
    // push above tried it by addition.
    vu.EndBlock(-64);  // INT32_MAX + 64 stays INT32_MAX
    EXPECT_EQ(vu.GetValue(0), 0.0f);
    vu.EndBlock(INT32_MAX);  // INT32_MAX - INT32_MAX = 0: due
    EXPECT_EQ(vu.GetValue(0), 1.0f);
}

TEST(VuBuffer, ValueAtATimeLooksAheadWithoutConsuming) {
    ZVuChannel channel;
    const float start = 0.25f, a = 0.5f, b = 0.75f;
    channel.Reset(&start);
    channel.Push(&a, 10);
    channel.Push(&b, 20);
    float out = 0;
    EXPECT_EQ(*channel.GetValueAt(&out, 9), start);  // before the first pending value
    EXPECT_EQ(*channel.GetValueAt(&out, 10), a);
    // Both values lie before time 25; the later one answers.
    EXPECT_EQ(*channel.GetValueAt(&out, 25), b);
    EXPECT_EQ(*channel.GetCurrent(&out), start);
    EXPECT_EQ(channel.GetPendingCount(), 2);
    channel.ShiftTimes(15);  // times 10, 20 -> -5, 5
    channel.Consume();
    EXPECT_EQ(*channel.GetCurrent(&out), a);
    EXPECT_EQ(channel.GetPendingCount(), 1);
}

// 255 values can wait; a further push replaces the newest one and keeps its time.
TEST(VuBuffer, AFullRingKeepsTheFirstValuesAndTheLatest) {
    for (int pushes : {255, 256, 300}) {
        ZVuChannel channel;
        for (int i = 0; i < pushes; ++i) {
            const float v = float(i);
            channel.Push(&v, i);
        }
        EXPECT_EQ(channel.GetPendingCount(), 255) << pushes;
        float out = 0;
        EXPECT_EQ(*channel.GetValueAt(&out, 253), 253.0f) << pushes;
        // After 300 pushes the last slot holds value 299 at time 254, the time of the push that
        // first filled it.
        EXPECT_EQ(*channel.GetValueAt(&out, 254), float(pushes - 1)) << pushes;
        channel.ShiftTimes(1000);
        channel.Consume();
        EXPECT_EQ(*channel.GetCurrent(&out), float(pushes - 1)) << pushes;
        EXPECT_EQ(channel.GetPendingCount(), 0);
    }
}

TEST(VuBuffer, ChannelsOutsideTheRangeAreIgnored) {
    ZVuBuffer vu(2, 0.125f);
    EXPECT_EQ(vu.GetChannelCount(), 2);
    for (int32_t bad : {2, -1}) {
        vu.PutValue(bad, 1.0f, 0);
        vu.SetValue(bad, 1.0f);
        // The answer is 0 and not the initial 0.125, so a bad index does not fall back to a real
        // channel.
        EXPECT_EQ(vu.GetValue(bad), 0.0f);
    }
    // Flushing makes any value that had strayed into a real channel show up in the two checks
    // below.
    vu.Flush();
    EXPECT_EQ(vu.GetValue(0), 0.125f);
    EXPECT_EQ(vu.GetValue(1), 0.125f);
    EXPECT_EQ(ZVuBuffer(-3, 0.0f).GetChannelCount(), 0);
}

TEST(VuBuffer, ControllerSidePushAndFlushIsCurrentAtOnce) {
    ZVuBuffer vu(2, 0.0f);
    vu.PutValue(1, 0.6f, 0);
    vu.Flush();
    EXPECT_EQ(vu.GetValue(1), 0.6f);
    vu.PutValue(0, 0.9f, 5);  // pending
    vu.SetValue(0, 0.3f);     // current at once, the pending value is dropped
    vu.Flush();
    // A surviving 0.9 would be due here, as 5 - 100 = -95, and would replace 0.3.
    vu.EndBlock(100);
    EXPECT_EQ(vu.GetValue(0), 0.3f);
    vu.SetAllValues(1.0f);
    EXPECT_EQ(vu.GetValue(0), 1.0f);
    EXPECT_EQ(vu.GetValue(1), 1.0f);
}

}  // namespace
