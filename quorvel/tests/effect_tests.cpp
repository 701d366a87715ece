/*
 * Drives a MemoryModel directly through effect inserts, moves, removals, channel pairing and
 * sample-rate changes, then checks the patch fields, settings and pending flags that result. Four
 * strip slots are shared by four channels: a channel's patch field holds slot + 1, with 0 for no
 * insert, while strip settings and morph rows are addressed by slot and not by channel. Whenever
 * slots are reassigned the settings have to move too, so the tests write a marker value, such as
 * knee 2, to follow one strip. Each test builds its own model.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quorvel/memory_model.h"

using namespace xh::quorvel;

namespace {

constexpr EffectType kStrip = EffectType::Strip;
constexpr EffectType kAmp = EffectType::GuitarAmp;
constexpr InsertPoint kPre = InsertPoint::Pre;
constexpr InsertPoint kPost = InsertPoint::Post;

// An address that does not resolve reads as -9999, which none of the expectations use, so it shows
// up as a mismatch instead of passing for 0.
int32_t Get(const MemoryModel& m, uint16_t element, uint16_t channel = 0) {
    return m.Read(element, channel).value_or(-9999);
}

// Insert fields of channels 0-3 as {pre, post} pairs.
std::vector<std::pair<int32_t, int32_t>> Fields(const MemoryModel& m) {
    std::vector<std::pair<int32_t, int32_t>> f;
    for (uint16_t c = 0; c < 4; ++c)
        f.emplace_back(Get(m, ChFxInsPrePatch, c), Get(m, ChFxInsPostPatch, c));
    return f;
}
using F = std::vector<std::pair<int32_t, int32_t>>;

// Taking a flag also clears it. Call this after the preparing writes, so that later checks see
// just what the tested operation raised.
void ClearPending(MemoryModel& m) {
    for (const ElementDescriptor& d : ElementMap())
        for (uint16_t c = 0; c < d.instances(); ++c) m.TakePending(d.element, c);
    m.TakeCategories();
}

}  // namespace

// The strip's path through the slots: channel 2 starts in slot 0, moves to slot 2 when a stereo
// strip arrives, then to slot 3 when another single is inserted.
TEST(Effects, StripInsertResetsSlotAndPairedInsertMovesSingles) {
    MemoryModel m;
    // Slot 0 gets values away from its startup state first; otherwise the reset done by the insert
    // could not be seen.
    m.Write(FxCompAttack, 0, 100, kWriteClamp, kClientWrite);
    m.Write(FxMorphValue, 0, 30, kWriteClamp, kClientWrite);
    ClearPending(m);
    ASSERT_EQ(m.InsertEffect(kStrip, 2, kPost), EffectResult::Ok);
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 0}, {0, 1}, {0, 0}}));
    // 184 is what a reset slot holds, taken from its morph position; the element map's own default
    // for this element is 57.
    EXPECT_EQ(Get(m, FxCompAttack, 0), 184);
    EXPECT_EQ(Get(m, FxMorphValue, 0), 0);
    EXPECT_TRUE(m.IsPending(ChFxInsPostPatch, 2));
    // Pending flags are per instance: channel 1 and slot 1 were not touched, so nothing may be
    // raised for them.
    EXPECT_FALSE(m.IsPending(ChFxInsPostPatch, 1));
    EXPECT_TRUE(m.IsPending(FxCompBypass, 0));
    EXPECT_TRUE(m.IsPending(FxEqPeqGain, 0));
    EXPECT_FALSE(m.IsPending(FxCompBypass, 1));
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatChannelSetup | kCatStrip));

    // Settings of channel 2's strip, which must travel with it.
    m.Write(FxCompKnee, 0, 2, kWriteClamp, kClientWrite);
    m.Write(MorphSystemName, 0, 'Z', 0, kClientWrite, 0);
    // A strip owns nine morph rows, and row r of slot s is instance s * 9 + r. This is row 8 of
    // slot 0, found again as instance 26 once the strip is in slot 2.
    m.Write(MorphCompRatio, 0 * 9 + 8, 5, kWriteClamp, kClientWrite);

    m.Write(ChPairOnf, 0, 1, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPre), EffectResult::Ok);
    // The stereo strip takes slots 0 and 1 (fields 1 and 2), which pushes channel 2 from slot 0 to
    // slot 2 (field 3).
    EXPECT_EQ(Fields(m), (F{{1, 0}, {2, 0}, {0, 3}, {0, 0}}));
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 0), 1);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 1), 1);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 2), 0);
    EXPECT_EQ(Get(m, FxCompKnee, 2), 2);
    EXPECT_EQ(m.Read(MorphSystemName, 2, 0), 'Z');
    EXPECT_EQ(Get(m, MorphCompRatio, 2 * 9 + 8), 5);
    EXPECT_EQ(Get(m, FxCompKnee, 0), 1);  // the new pair's slots are reset
    EXPECT_EQ(m.Read(MorphSystemName, 0, 0), '0');

    // A new single goes after the pair and pushes the other single up.
    ASSERT_EQ(m.InsertEffect(kStrip, 3, kPre), EffectResult::Ok);
    EXPECT_EQ(Fields(m), (F{{1, 0}, {2, 0}, {0, 4}, {3, 0}}));
    // Having a strip already is answered before the lack of free slots: all four are in use now,
    // yet the result is not Full.
    EXPECT_EQ(m.CheckEffect(kStrip, 2), EffectResult::Rate);
}

// Maps each CheckEffect outcome to the number a client gets. The amp takes the room of two strip
// slots, so the amp and two strips already fill all four.
TEST(Effects, ResourceAnswers) {
    MemoryModel m;
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kStrip, 0)), 0u);
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 0)), 0u);
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(EffectType(2), 0)), 1u);

    ASSERT_EQ(m.InsertEffect(kAmp, 3, kPost), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPre), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 1, kPre), EffectResult::Ok);
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kStrip, 2)), 256u);   // full
    // There is no free slot either, but a conflict on the channel itself wins over 256.
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kStrip, 3)), 4096u);  // the amp is in the way
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 2)), 256u);     // amp already used
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 3)), 16u);      // already here
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kStrip, 0)), 16u);
    EXPECT_EQ(m.InsertEffect(kStrip, 2, kPre), EffectResult::Full);

    ASSERT_EQ(m.RemoveEffect(kAmp, 3), EffectResult::Ok);
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 0)), 4096u);  // 2 free, strip on channel 0
    ASSERT_EQ(m.InsertEffect(kStrip, 2, kPre), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 3, kPre), EffectResult::Ok);
    // Channel 0 still has its strip, but with all four slots taken the answer is 256 and no longer
    // the conflict's 4096.
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 0)), 256u);

    m.Write(ChPairOnf, 2, 1, kWriteClamp, kClientWrite);
    // A paired channel cannot take the amp, and gets the same number as an unknown effect type.
    EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, 2)), 1u);  // paired
}

TEST(Effects, RefusalsChangeNothing) {
    MemoryModel m;
    m.Write(ChPairOnf, 0, 1, kWriteClamp, kClientWrite);
    // The snapshot is taken after the pairing write, so any difference found later comes from a
    // refused call.
    const DeviceMemoryImage before = m.image();
    EXPECT_EQ(m.InsertEffect(kAmp, 0, kPre), EffectResult::Paired);
    EXPECT_EQ(m.RemoveEffect(kStrip, 2), EffectResult::Absent);
    EXPECT_EQ(m.RemoveEffect(kAmp, 2), EffectResult::Absent);
    // Channels run from 0 to 3; one past the end is reported as Absent.
    EXPECT_EQ(m.InsertEffect(kStrip, 4, kPre), EffectResult::Absent);
    EXPECT_EQ(m.image(), before);

    m.Write(SysFsCode, 0, 5, kWriteClamp, kClientWrite);  // 192 kHz
    const DeviceMemoryImage high = m.image();
    for (uint16_t c = 0; c < 4; ++c) {
        // The sample-rate refusal shares its number, 16, with "already here": both come from
        // EffectResult::Rate.
        EXPECT_EQ(ResourceAnswer(m.CheckEffect(kStrip, c)), 16u);
        EXPECT_EQ(ResourceAnswer(m.CheckEffect(kAmp, c)), 16u);
        EXPECT_EQ(m.InsertEffect(kStrip, c, kPost), EffectResult::Rate);
        EXPECT_EQ(m.InsertEffect(kAmp, c, kPost), EffectResult::Rate);
    }
    EXPECT_EQ(m.image(), high);
}

// Inserting an effect its channel already has, but at the other point, changes the patch field and
// keeps slot and settings. Repeating it at the same point is refused with Rate.
TEST(Effects, InsertAtTheOtherPointIsAMove) {
    MemoryModel m;
    ASSERT_EQ(m.InsertEffect(kStrip, 3, kPre), EffectResult::Ok);
    // The newest single takes the first slot, so channel 1 gets slot 0 and channel 3 moves from
    // slot 0 to slot 1.
    ASSERT_EQ(m.InsertEffect(kStrip, 1, kPre), EffectResult::Ok);
    m.Write(FxCompKnee, 0, 2, kWriteClamp, kClientWrite);  // channel 1's strip
    ASSERT_EQ(m.InsertEffect(kStrip, 1, kPost), EffectResult::Ok);
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 1}, {0, 0}, {2, 0}}));
    EXPECT_EQ(Get(m, FxCompKnee, 0), 2);
    EXPECT_EQ(m.InsertEffect(kStrip, 1, kPost), EffectResult::Rate);

    // A paired channel moves both strips of the pair.
    MemoryModel p;
    p.Write(ChPairOnf, 2, 1, kWriteClamp, kClientWrite);
    // Either channel may name the pair: inserting on 3 fills slots 0 and 1 for channels 2 and 3.
    ASSERT_EQ(p.InsertEffect(kStrip, 3, kPre), EffectResult::Ok);
    EXPECT_EQ(Fields(p), (F{{0, 0}, {0, 0}, {1, 0}, {2, 0}}));
    ASSERT_EQ(p.InsertEffect(kStrip, 2, kPost), EffectResult::Ok);
    EXPECT_EQ(Fields(p), (F{{0, 0}, {0, 0}, {0, 1}, {0, 2}}));

    // The amp moves too, without a reset.
    ASSERT_EQ(m.InsertEffect(kAmp, 2, kPre), EffectResult::Ok);
    m.Write(GtrFxType, 0, 3, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.InsertEffect(kAmp, 2, kPost), EffectResult::Ok);
    EXPECT_EQ(Get(m, ChGtrFxInsPrePatch, 2), 0);
    // There is a single amp, so its patch fields are on/off and carry no slot number.
    EXPECT_EQ(Get(m, ChGtrFxInsPostPatch, 2), 1);
    EXPECT_EQ(Get(m, GtrFxType), 3);
}

// Removing a strip closes the gap: higher slots move down with their settings, and the slots left
// over at the end return to startup values.
TEST(Effects, RemovalCompactsSlotsAndResetsFreedOnes) {
    MemoryModel m;
    m.Write(ChPairOnf, 0, 1, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPost), EffectResult::Ok);  // slots 0, 1
    ASSERT_EQ(m.InsertEffect(kStrip, 2, kPre), EffectResult::Ok);   // slot 2
    ASSERT_EQ(m.InsertEffect(kStrip, 3, kPre), EffectResult::Ok);   // slot 2, channel 2 to 3
    EXPECT_EQ(Fields(m), (F{{0, 1}, {0, 2}, {4, 0}, {3, 0}}));
    m.Write(FxCompKnee, 3, 2, kWriteClamp, kClientWrite);  // channel 2's strip

    ASSERT_EQ(m.RemoveEffect(kStrip, 1), EffectResult::Ok);  // the whole stereo strip
    // Slots 0 and 1 are freed, so each remaining field drops by two: channel 3 from 3 to 1,
    // channel 2 from 4 to 2. Channel 2's knee therefore goes from instance 3 to instance 1.
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 0}, {2, 0}, {1, 0}}));
    EXPECT_EQ(Get(m, FxCompKnee, 1), 2);
    EXPECT_EQ(Get(m, FxCompKnee, 3), 1);
    EXPECT_EQ(Get(m, FxCompAttack, 3), 184);

    m.Write(FxCompKnee, 0, 2, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.RemoveEffect(kStrip, 3), EffectResult::Ok);
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(Get(m, FxCompKnee, 0), 2);
    EXPECT_EQ(Get(m, FxCompKnee, 1), 1);
}

TEST(Effects, AmpInsertAndRemoveResetTheAmp) {
    MemoryModel m;
    m.Write(GtrFxCleanBass, 0, 1, kWriteClamp, kClientWrite);
    ClearPending(m);
    ASSERT_EQ(m.InsertEffect(kAmp, 1, kPost), EffectResult::Ok);
    EXPECT_EQ(Get(m, ChGtrFxInsPostPatch, 1), 1);
    EXPECT_EQ(Get(m, GtrFxCleanBass), 61);
    // Both patch fields of the channel are raised although just the post one has changed.
    EXPECT_TRUE(m.IsPending(ChGtrFxInsPrePatch, 1));
    EXPECT_TRUE(m.IsPending(ChGtrFxInsPostPatch, 1));
    EXPECT_TRUE(m.IsPending(GtrFxDriveHidMaxOut, 0));
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatChannelSetup | kCatGuitarAmp));
    // The insert has reset this to 61, so it is moved away again to make the reset on removal
    // visible.
    m.Write(GtrFxCleanBass, 0, 1, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.RemoveEffect(kAmp, 1), EffectResult::Ok);
    EXPECT_EQ(Get(m, ChGtrFxInsPostPatch, 1), 0);
    EXPECT_EQ(Get(m, GtrFxCleanBass), 61);
}

// When both channels have a strip, pairing keeps channel 0's: its insert point and its settings
// are used for both halves, and channel 1's are dropped.
TEST(Effects, PairingRearrangesEffects) {
    MemoryModel m;
    ASSERT_EQ(m.InsertEffect(kStrip, 1, kPre), EffectResult::Ok);   // slot 0
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPost), EffectResult::Ok);  // slot 0, channel 1 to 1
    m.Write(FxCompKnee, 0, 2, kWriteClamp, kClientWrite);  // channel 0's strip
    ClearPending(m);

    // The pair flag may be written through either channel; the outcome still follows channel 0.
    EXPECT_EQ(m.Write(ChPairOnf, 1, 1, kWriteClamp, kClientWrite), WriteStatus::Ok);
    EXPECT_EQ(Fields(m), (F{{0, 1}, {0, 2}, {0, 0}, {0, 0}}));
    EXPECT_EQ(Get(m, FxCompKnee, 0), 2);  // channel 0's settings on both halves
    EXPECT_EQ(Get(m, FxCompKnee, 1), 2);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 0), 1);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 1), 1);
    EXPECT_TRUE(m.IsPending(ChFxInsPostPatch, 1));

    // Unpairing turns the stereo strip into two singles at the same point.
    m.Write(ChPairOnf, 0, 0, kWriteClamp, kClientWrite);
    F fields = Fields(m);
    // Patch fields are not negative, so a sum of 0 means that neither channel ended up at the pre
    // point.
    EXPECT_EQ(fields[0].first + fields[1].first, 0);
    // Compared as a set because the test leaves open which of the two singles gets slot 0.
    EXPECT_EQ((std::set<int32_t>{fields[0].second, fields[1].second}),
              (std::set<int32_t>{1, 2}));
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 0), 0);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 1), 0);
    EXPECT_EQ(Get(m, FxCompKnee, 0), 2);
    EXPECT_EQ(Get(m, FxCompKnee, 1), 2);

    // The amp leaves a channel that becomes paired.
    ASSERT_EQ(m.RemoveEffect(kStrip, 1), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kAmp, 1, kPre), EffectResult::Ok);
    EXPECT_EQ(m.Write(ChPairOnf, 1, 1, kWriteClamp, kClientWrite), WriteStatus::Ok);
    EXPECT_EQ(Get(m, ChGtrFxInsPrePatch, 1), 0);
    // Channel 0's single has become a stereo strip in slots 0 and 1, using room that the amp gave
    // up.
    EXPECT_EQ(Fields(m), (F{{0, 1}, {0, 2}, {0, 0}, {0, 0}}));
}

TEST(Effects, PairingReportsARefusedStereoStrip) {
    MemoryModel m;
    ASSERT_EQ(m.InsertEffect(kAmp, 3, kPre), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPre), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 2, kPre), EffectResult::Ok);
    // A stereo strip beside the amp needs all four slots free: the strip just goes.
    EXPECT_EQ(m.Write(ChPairOnf, 0, 1, kWriteClamp, kClientWrite), WriteStatus::Refused);
    // Written through channel 0 and read through channel 1: the flag is kept on both halves of a
    // pair.
    EXPECT_EQ(Get(m, ChPairOnf, 1), 1);  // the value stays
    // The amp needs two slots, channel 2's single one and a stereo strip two: five where there are
    // four. Channel 2 stays in slot 0.
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(Get(m, ChGtrFxInsPrePatch, 3), 1);
}

TEST(Effects, HighSampleRateRemovesEverything) {
    MemoryModel m;
    m.Write(ChPairOnf, 2, 1, kWriteClamp, kClientWrite);
    ASSERT_EQ(m.InsertEffect(kStrip, 2, kPre), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kStrip, 0, kPost), EffectResult::Ok);
    // The stereo strip and channel 0's single use three slots, and one free slot is too few for
    // the amp.
    ASSERT_EQ(m.InsertEffect(kAmp, 1, kPost), EffectResult::Full);
    ASSERT_EQ(m.RemoveEffect(kStrip, 0), EffectResult::Ok);
    ASSERT_EQ(m.InsertEffect(kAmp, 1, kPost), EffectResult::Ok);
    m.Write(SysFsCode, 0, 3, kWriteClamp, kClientWrite);  // 96 kHz keeps them
    EXPECT_EQ(Get(m, ChGtrFxInsPostPatch, 1), 1);
    // Code 4 is the first at which strips and amp are taken out; code 3, just below it, leaves
    // them in place.
    m.Write(SysFsCode, 0, 4, kWriteClamp, kClientWrite);
    EXPECT_EQ(Fields(m), (F{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(Get(m, ChGtrFxInsPostPatch, 1), 0);
}
