/*
 * Exercises MemoryModel::Write and what follows from it: the returned status, the stored value,
 * the pending flags and categories, the modified flag, and changes the model makes on its own to
 * other addresses. Those are mirroring between linked channels or strips and rules that recompute
 * or reload dependent elements. Write flags and the write's origin (client, load or scratch)
 * decide which of these happen. Tests that look at flags clear them after their setup writes,
 * since those raise flags as well.
 */
#include <gtest/gtest.h>

#include "quorvel/memory_model.h"

using namespace xh::quorvel;

namespace {

// With this flag an out-of-range value is moved to the nearest end of the range; without it the
// write is refused and the old value stays.
constexpr uint32_t kClamp = kWriteClamp;

// Clears every pending flag so a test sees only what its own write raised.
void ClearPending(MemoryModel& m) {
    // TakePending returns a flag and resets it, so calling it for each instance and dropping the
    // result is enough to clear them.
    for (const ElementDescriptor& d : ElementMap())
        for (uint16_t c = 0; c < d.instances(); ++c) m.TakePending(d.element, c);
    // Categories are kept apart from the instance flags and survive TakePending, so they need
    // their own reset.
    m.TakeCategories();
}

// A failed read becomes -9999, a number no test here expects, so a wrong address shows up as a
// failed comparison.
int32_t Get(const MemoryModel& m, uint16_t element, uint16_t channel = 0, uint16_t index = 0) {
    return m.Read(element, channel, index).value_or(-9999);
}

// The service reports a write once it delivered the write's notifications; here one
// observer of (element, channel 0) takes the pending flag the write raised.
bool DeliverToOneObserver(MemoryModel& m, uint16_t element) {
    // Taking also resets the flag, so a second call returns false until another write raises it.
    return m.TakePending(element, 0);
}

}  // namespace

TEST(Write, RangeClampRelativeAndForce) {
    MemoryModel m;
    EXPECT_EQ(m.Write(FxCompRatio, 0, 300, 0, kClientWrite), WriteStatus::OutOfRange);
    EXPECT_EQ(m.Write(FxCompRatio, 0, -1, 0, kClientWrite), WriteStatus::OutOfRange);
    // Both refused writes must have left the startup value 30 in place.
    EXPECT_EQ(Get(m, FxCompRatio), 30);
    EXPECT_EQ(m.Write(FxCompRatio, 0, 300, kClamp, kClientWrite), WriteStatus::Ok);
    EXPECT_EQ(Get(m, FxCompRatio), 120);

    m.Write(ChSendMixBus1Level, 1, 100, kClamp, kClientWrite);
    // A relative write adds its value to the stored one: 100 - 5 = 95. The sum is clamped, not the
    // step.
    EXPECT_EQ(m.Write(ChSendMixBus1Level, 1, -5, kClamp | kWriteRelative, kClientWrite),
              WriteStatus::Ok);
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 1), 95);
    // Stepping below zero lands on the minimum, not on full level.
    m.Write(ChSendMixBus1Level, 1, -200, kClamp | kWriteRelative, kClientWrite);
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 1), 0);

    // Signed elements clamp at their negative minimum, here -16, rather than at zero.
    m.Write(ChSendMixBus1Pan, 2, -40, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChSendMixBus1Pan, 2), -16);
    m.Write(FxCompScGain, 3, 1000, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, FxCompScGain, 3), 360);

    // Clamping applies to values only. SysFsCode has a single instance, so channel 1 is a bad
    // address even with the flag set.
    EXPECT_EQ(m.Write(SysFsCode, 1, 0, kClamp, kClientWrite), WriteStatus::BadAddress);
    EXPECT_EQ(m.Write(163, 0, 0, kClamp, kClientWrite), WriteStatus::BadAddress);
}

// Identifier and name bytes keep characters above 0x7F: the range is checked on the byte.
TEST(Write, MorphSystemBytesKeepHighCharacters) {
    MemoryModel m;
    // Both numbers describe the same byte: 233 - 256 = -23, stored as 0xE9. Reading gives the
    // signed form whichever of them was written.
    for (int32_t v : {-23, 233}) {
        EXPECT_EQ(m.Write(MorphSystemName, 2, v, 0, kClientWrite, 5), WriteStatus::Ok) << v;
        EXPECT_EQ(Get(m, MorphSystemName, 2, 5), -23);
        // Systems lie 260 bytes apart with the first name at offset 302, so character 5 of system
        // 2 is at 302 + 520 + 5 = 827. Identifiers start four bytes before the names, at 298.
        EXPECT_EQ(m.image().bytes[302 + 2 * 260 + 5], 0xE9);
    }
    EXPECT_EQ(m.Write(MorphSystemId, 0, -1, 0, kClientWrite, 3), WriteStatus::Ok);
    EXPECT_EQ(m.image().bytes[298 + 3], 0xFF);
    // 256 and -129 are the first numbers on either side that no longer fit a signed or unsigned
    // byte.
    EXPECT_EQ(m.Write(MorphSystemId, 0, 256, 0, kClientWrite, 3), WriteStatus::OutOfRange);
    EXPECT_EQ(m.Write(MorphSystemId, 0, -129, 0, kClientWrite, 3), WriteStatus::OutOfRange);
}

TEST(Write, PendingFlagsOnlyForChanges) {
    MemoryModel m;
    ClearPending(m);
    m.Write(ChHpfFreq, 1, 2, kClamp, kClientWrite);  // the default: nothing changes
    EXPECT_FALSE(m.IsPending(ChHpfFreq, 1));
    EXPECT_EQ(m.TakeCategories(), 0u);

    // Force raises the flag and the category although the value stays the same.
    m.Write(ChHpfFreq, 1, 2, kClamp | kWriteForce, kClientWrite);
    EXPECT_TRUE(m.IsPending(ChHpfFreq, 1));
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatChannelSetup));

    m.Write(FxRevBal, 0, 3, kClamp, kClientWrite);
    // The first take consumes the flag, so the second finds nothing, while the category is still
    // there to be taken.
    EXPECT_TRUE(m.TakePending(FxRevBal, 0));
    EXPECT_FALSE(m.TakePending(FxRevBal, 0));
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatReverb));

    // A scratch write stores its value but raises neither flag nor category, and force does not
    // change that.
    m.Write(FxRevBal, 0, 9, kClamp | kWriteForce, kScratchWrite);
    EXPECT_EQ(Get(m, FxRevBal), 9);
    EXPECT_FALSE(m.IsPending(FxRevBal, 0));
    EXPECT_EQ(m.pendingCategories(), 0u);
}

TEST(Write, ModifiedFlagFollowsRealWrites) {
    MemoryModel m;
    ClearPending(m);
    EXPECT_FALSE(m.modified());

    // Reverb time 23 -> 30 changes a scene value: modified.
    ASSERT_EQ(m.Write(FxRevTime, 0, 30, kClamp, kClientWrite), WriteStatus::Ok);
    // The delivery result goes straight into NoteSceneChange: the flag must be taken after the
    // write, and taking it again would report false.
    m.NoteSceneChange(FxRevTime, DeliverToOneObserver(m, FxRevTime));
    EXPECT_TRUE(m.modified());

    // The same value again notifies nobody: the single-value write leaves the flag set, the
    // write-through form clears it.
    ASSERT_EQ(m.Write(FxRevTime, 0, 30, kClamp, kClientWrite), WriteStatus::Ok);
    const bool notified = DeliverToOneObserver(m, FxRevTime);
    EXPECT_FALSE(notified);
    m.NoteSceneChange(FxRevTime, notified);
    EXPECT_TRUE(m.modified());
    // The two forms differ only when nobody was notified: NoteSceneChange can set the flag but
    // leaves it otherwise, whereas NoteSceneWrite also clears it.
    m.NoteSceneWrite(FxRevTime, notified);
    EXPECT_FALSE(m.modified());

    // Phantom power is no scene value: a real change leaves the flag alone in both forms.
    ASSERT_EQ(m.Write(HaP48VOnf, 0, 1, kClamp, kClientWrite), WriteStatus::Ok);
    const bool heard = DeliverToOneObserver(m, HaP48VOnf);
    // This proves that a notification did take place, so the flag below stays clear because of the
    // element and not because nothing was delivered.
    EXPECT_TRUE(heard);
    m.NoteSceneChange(HaP48VOnf, heard);
    m.NoteSceneWrite(HaP48VOnf, heard);
    EXPECT_FALSE(m.modified());

    // A forced write of an unchanged scene value notifies, so it modifies.
    ASSERT_EQ(m.Write(FxRevTime, 0, 30, kClamp | kWriteForce, kClientWrite), WriteStatus::Ok);
    m.NoteSceneWrite(FxRevTime, DeliverToOneObserver(m, FxRevTime));
    EXPECT_TRUE(m.modified());
    m.ClearModified();
    EXPECT_FALSE(m.modified());
}

TEST(Write, AllChannelsWritesEveryInstanceWithoutMirroring) {
    MemoryModel m;
    // Channels 0 and 1 are paired beforehand so that the write to all channels also runs over a
    // linked pair.
    m.Write(ChPairOnf, 0, 1, kClamp, kClientWrite);
    ClearPending(m);
    EXPECT_EQ(m.Write(ChHpfOnf, kAllChannels, 1, kClamp, kClientWrite), WriteStatus::Ok);
    for (uint16_t c = 0; c < 4; ++c) {
        EXPECT_EQ(Get(m, ChHpfOnf, c), 1);
        EXPECT_TRUE(m.IsPending(ChHpfOnf, c));
    }
    // The later instances take the value the first write produced.
    m.Write(ChSendFxBusLevel, 2, 10, kClamp, kClientWrite);
    // Channel 0 goes from 0 to 7 and the others receive that 7. Were the step added to each
    // channel, channel 2 would end at 17.
    m.Write(ChSendFxBusLevel, kAllChannels, 7, kClamp | kWriteRelative, kClientWrite);
    for (uint16_t c = 0; c < 4; ++c) EXPECT_EQ(Get(m, ChSendFxBusLevel, c), 7);
    // For morph systems kAllChannels covers the four systems, and the index still selects one
    // character in each.
    m.Write(MorphSystemName, kAllChannels, 'x', 0, kClientWrite, 9);
    for (uint16_t s = 0; s < 4; ++s) EXPECT_EQ(Get(m, MorphSystemName, s, 9), 'x');

    // SysFsCode does not accept kAllChannels, and the refused write must leave its value at 0.
    EXPECT_EQ(m.Write(SysFsCode, kAllChannels, 1, kClamp, kClientWrite),
              WriteStatus::BadAddress);
    EXPECT_EQ(Get(m, SysFsCode), 0);
}

TEST(Write, StereoPartnerMirroring) {
    MemoryModel m;
    m.Write(ChPairOnf, 0, 1, kClamp, kClientWrite);
    // Mirroring works from either side: writing the odd channel updates the even one.
    m.Write(ChHpfFreq, 1, 4, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChHpfFreq, 0), 4);
    // Pan and phase are exempt from pair mirroring, so channel 1 keeps its 0 in both.
    m.Write(ChSendMixBus1Pan, 0, -8, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChSendMixBus1Pan, 1), 0);
    m.Write(ChPhaseOnf, 0, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChPhaseOnf, 1), 0);

    // The mix-bus level follows only with the fader link on.
    m.Write(ChFaderLinkOnf, 0, 0, kClamp, kClientWrite);
    m.Write(ChSendMixBus1Level, 0, 50, kClamp, kClientWrite);
    // 103 is the startup level, shown as 0.00, and proves that the 50 stayed on channel 0.
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 1), 103);
    // Switching the link on takes the level at once from the channel written, without waiting for
    // the next level write.
    m.Write(ChFaderLinkOnf, 0, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChFaderLinkOnf, 1), 1);
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 1), 50);  // fader-link rule copies the level
    m.Write(ChSendMixBus1Level, 0, 60, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 1), 60);

    // Unpaired channels 2 and 3 stay apart.
    m.Write(ChHpfFreq, 2, 0, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChHpfFreq, 3), 2);

    // Linked strips mirror strip values, morph systems and morph rows.
    m.Write(FxStereoLinkOnf, 2, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, FxStereoLinkOnf, 3), 1);
    m.Write(FxCompKnee, 3, 2, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, FxCompKnee, 2), 2);
    m.Write(MorphSystemName, 2, 'Q', 0, kClientWrite, 0);
    EXPECT_EQ(Get(m, MorphSystemName, 3, 0), 'Q');
    // Morph rows are addressed as strip * 9 + row. Row 4 of strip 2 is 22 and its mirror in strip
    // 3 is 31; the same row of strip 0 keeps 86.
    m.Write(MorphCompRatio, 2 * 9 + 4, 11, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, MorphCompRatio, 3 * 9 + 4), 11);
    EXPECT_EQ(Get(m, MorphCompRatio, 0 * 9 + 4), 86);
    // Channels 0 and 1 are still paired here, but strip values follow FxStereoLinkOnf and not
    // ChPairOnf, so strip 1 keeps its 1.
    m.Write(FxCompKnee, 0, 2, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, FxCompKnee, 1), 1);

    // Load writes never mirror.
    m.Write(FxCompKnee, 2, 0, kClamp, kLoadWrite);
    // Strip 3 still holds the 2 mirrored earlier by the client write, although strip 2 is now 0.
    EXPECT_EQ(Get(m, FxCompKnee, 3), 2);
}

TEST(MorphRule, InterpolatesBetweenRows) {
    struct Case { int32_t morph; int32_t attack, release, hsvGain; };
    // Fifteen morph steps separate neighbouring rows: the row is morph / 15 and f the remainder
    // over 15. For 119 that is row 7 with 14/15, and 120 lands on the last row, 8, with no row
    // after it to blend with.
    const Case cases[] = {
        {0, 184, 159, 180},
        {7, 175, 164, 166},   // 184 + 7/15 * (165 - 184) = 175.13
        {15, 165, 170, 151},  // row 1 exactly
        {22, 156, 175, 127},  // rows 1 and 2, f = 7/15
        {119, 97, 125, 281},  // rows 7 and 8, f = 14/15
        {120, 95, 126, 285},  // row 8
    };
    MemoryModel m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.morph);
        // Force lets a case go through even if it repeats the morph value already stored.
        m.Write(FxMorphValue, 1, c.morph, kClamp | kWriteForce, kClientWrite);
        EXPECT_EQ(Get(m, FxCompAttack, 1), c.attack);
        EXPECT_EQ(Get(m, FxCompRelease, 1), c.release);
        EXPECT_EQ(Get(m, FxEqHsvGain, 1), c.hsvGain);
    }
    EXPECT_EQ(Get(m, FxCompAttack, 0), 184);  // other strips untouched
}

TEST(MorphRule, UsesTheStripsOwnRowsAndFlagsItsParameters) {
    MemoryModel m;
    // Only rows 0 and 1 of strip 2 are edited. Morph 3 gives f = 3/15, so attack becomes 100 + 0.2
    // * (200 - 100) = 120, which the startup rows would not yield.
    m.Write(MorphCompAttack, 2 * 9 + 0, 100, kClamp, kClientWrite);
    m.Write(MorphCompAttack, 2 * 9 + 1, 200, kClamp, kClientWrite);
    ClearPending(m);
    m.Write(FxMorphValue, 2, 3, kClamp, kClientWrite);  // f = 0.2
    EXPECT_EQ(Get(m, FxCompAttack, 2), 120);
    // Each morphable element of the strip must be flagged, not just the attack whose rows were
    // edited.
    for (uint16_t e : kMorphableStripElements) EXPECT_TRUE(m.IsPending(e, 2)) << e;
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatStrip));
}

TEST(MorphRule, LinkedStripIsRecomputedToo) {
    MemoryModel m;
    m.Write(FxStereoLinkOnf, 0, 1, kClamp, kClientWrite);
    m.Write(FxMorphValue, 0, 7, kClamp, kClientWrite);
    // The morph value is mirrored first, and the rule then has to run for strip 1 too; otherwise
    // it would hold 7 with its old attack.
    EXPECT_EQ(Get(m, FxMorphValue, 1), 7);
    EXPECT_EQ(Get(m, FxCompAttack, 0), 175);
    EXPECT_EQ(Get(m, FxCompAttack, 1), 175);
}

TEST(ReverbTypeRule, LoadsTypeDefaultsOnlyOnARealChange) {
    MemoryModel m;
    m.Write(FxRevTime, 0, 60, kClamp, kClientWrite);
    m.Write(FxRevBal, 0, 40, kClamp, kClientWrite);
    // Force makes this count as a write, but the type rule compares old and new type, so the
    // edited time of 60 survives.
    m.Write(FxRevType, 0, 0, kClamp | kWriteForce, kClientWrite);  // Hall to Hall
    EXPECT_EQ(Get(m, FxRevTime), 60);

    // The setup writes flagged the time and the balance, so without this the checks below could
    // pass or fail on old flags.
    ClearPending(m);
    m.Write(FxRevType, 0, 1, kClamp, kClientWrite);  // Room
    const std::pair<uint16_t, int32_t> room[] = {
        {FxRevTime, 6}, {FxRevDiff, 8}, {FxRevIniDly, 2}, {FxRevHpf, 6}, {FxRevLpf, 47},
        {FxSorvoRoomSize, 15}, {FxRevHighRatio, 7}, {FxRevLowRatio, 11}, {FxRevDecay, 15},
        {FxRevLowFreq, 32}};
    for (auto [e, v] : room) {
        EXPECT_EQ(Get(m, e), v) << e;
        EXPECT_TRUE(m.IsPending(e, 0)) << e;
    }
    // Balance is not among the type defaults: it keeps the user's 40 and raises no flag.
    EXPECT_EQ(Get(m, FxRevBal), 40);
    EXPECT_FALSE(m.IsPending(FxRevBal, 0));
    m.Write(FxRevType, 0, 2, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, FxRevHpf), 12);
    EXPECT_EQ(Get(m, FxRevDecay), 5);
}

TEST(AmpTypeRule, ResetsOnlyTheSelectedModel) {
    MemoryModel m;
    m.Write(GtrFxLeadBass, 0, 1, kClamp, kClientWrite);
    m.Write(GtrFxDriveBass, 0, 1, kClamp, kClientWrite);
    // Choosing Lead puts its bass back from 1 to 66, while the edited bass of the Drive model must
    // stay.
    m.Write(GtrFxType, 0, 2, kClamp, kClientWrite);  // Lead
    EXPECT_EQ(Get(m, GtrFxLeadBass), 66);
    EXPECT_EQ(Get(m, GtrFxDriveBass), 1);
    m.Write(GtrFxLeadBass, 0, 1, kClamp, kClientWrite);
    // As with the reverb type, forcing the type already selected resets nothing.
    m.Write(GtrFxType, 0, 2, kClamp | kWriteForce, kClientWrite);
    EXPECT_EQ(Get(m, GtrFxLeadBass), 1);
}

TEST(SoloRule, AnySoloFollowsTheSoloSwitches) {
    MemoryModel m;
    // The switch is derived from the solo switches, so a direct write lasts only until the rule
    // recomputes it, here to 0.
    m.Write(SysSoloOnf, 0, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, SysSoloOnf), 0);  // overwritten by the computed value
    m.Write(ChSendMixBus1SoloOnf, 3, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, SysSoloOnf), 1);
    m.Write(DawSendMixBus1SoloOnf, 0, 1, kClamp, kClientWrite);
    // The DAW return is still soloed, so clearing channel 3 must not clear the common switch.
    m.Write(ChSendMixBus1SoloOnf, 3, 0, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, SysSoloOnf), 1);
    ClearPending(m);
    m.Write(DawSendMixBus1SoloOnf, 0, 0, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, SysSoloOnf), 0);
    EXPECT_TRUE(m.IsPending(SysSoloOnf, 0));
    // Two categories are due: one for the DAW switch written and one for the system value the rule
    // changed.
    EXPECT_EQ(m.TakeCategories(), uint32_t(kCatDawReturn | kCatSystem));
}

TEST(PairRule, PairingCopiesTheEvenChannel) {
    MemoryModel m;
    m.Write(ChFaderLinkOnf, 3, 0, kClamp, kClientWrite);  // on by default
    struct Set { uint16_t element; int32_t even, odd; };
    // Even and odd values differ in each row, so the checks below can tell a copied value from a
    // kept one.
    const Set sets[] = {
        {ChHpfFreq, 4, 1}, {ChSendFxBusLevel, 90, 5}, {ChPhaseOnf, 1, 0},
        {ChSendMixBus1Pan, -16, 16}, {ChSendMixBus1Level, 20, 30}, {ChSendMixBus1SoloOnf, 1, 0},
    };
    for (const Set& s : sets) {
        m.Write(s.element, 2, s.even, kClamp, kClientWrite);
        m.Write(s.element, 3, s.odd, kClamp, kClientWrite);
    }
    ClearPending(m);
    // The write goes to the odd channel, yet channel 2 remains the source of the copy and is
    // marked as paired too.
    m.Write(ChPairOnf, 3, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChPairOnf, 2), 1);
    EXPECT_EQ(Get(m, ChPairOnf, 3), 1);
    EXPECT_EQ(Get(m, ChHpfFreq, 3), 4);
    EXPECT_EQ(Get(m, ChSendFxBusLevel, 3), 90);
    EXPECT_EQ(Get(m, ChSendMixBus1SoloOnf, 3), 1);
    EXPECT_EQ(Get(m, ChPhaseOnf, 3), 0);          // kept
    EXPECT_EQ(Get(m, ChSendMixBus1Pan, 3), 16);   // kept
    EXPECT_EQ(Get(m, ChSendMixBus1Level, 3), 30); // kept: fader link of channel 3 was off
    EXPECT_EQ(Get(m, SysSoloOnf), 1);
    // Both channels are flagged, including the even one that only supplied its values.
    for (uint16_t e : kPairNotifiedElements) {
        EXPECT_TRUE(m.IsPending(e, 2)) << e;
        EXPECT_TRUE(m.IsPending(e, 3)) << e;
    }
    // The neighbouring pair 0 and 1 must not be touched.
    EXPECT_FALSE(m.IsPending(ChPairOnf, 0));

    // With the odd channel's fader link on, its level is copied too.
    MemoryModel n;
    n.Write(ChSendMixBus1Level, 0, 20, kClamp, kClientWrite);
    n.Write(ChPairOnf, 0, 1, kClamp, kClientWrite);
    EXPECT_EQ(Get(n, ChSendMixBus1Level, 1), 20);

    // Unpairing through one channel clears the switch on both.
    m.Write(ChPairOnf, 2, 0, kClamp, kClientWrite);
    EXPECT_EQ(Get(m, ChPairOnf, 2), 0);
    EXPECT_EQ(Get(m, ChPairOnf, 3), 0);
}
