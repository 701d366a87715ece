// The input strips and channel units on the real device memory object: layout by input,
// linking, insert points, insert patches from the device, modifier shortcuts and mouse modes.
#include <QSignalSpy>

#include "cdial.h"
#include "fader_controller.h"
#include "fixture.h"
#include "p48v_module.h"
#include "quorvel/element_map.h"
#include "send_module.h"
#include "text_slider.h"

using namespace xh::mixer;
using namespace xh::mixer::test;
using namespace xh::quorvel;

namespace {

// Kinds 0 and 1 must own the high-pass button and the phantom power module; kinds 2 and 3 must
// return null for both, so callers have to test these pointers before use. Everything else in the
// table loop holds for all four inputs, with the strip's kind serving as the channel number.
TEST_F(StripTest, HpfAndPhantomPowerOnlyOnTheMicrophoneInputs) {
    struct Case {
        int kind;
        bool hpf, p48v;
        const char* icon;
    };
    const Case cases[] = {{0, true, true, ":/images/xh_icon_analog.png"},
                          {1, true, true, ":/images/xh_icon_analog.png"},
                          {2, false, false, ":/images/xh_icon_line.png"},
                          {3, false, false, ":/images/xh_icon_line.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ChStrip* s = strip(c.kind);
        EXPECT_EQ(s->hpfButton() != nullptr, c.hpf);
        EXPECT_EQ(s->p48v() != nullptr, c.p48v);
        // An ASSERT, because the next lines dereference the pointer. The button may not be missing
        // on any of the four inputs.
        ASSERT_NE(s->phaseButton(), nullptr);
        EXPECT_EQ(s->phaseButton()->element(), ChPhaseOnf);
        EXPECT_EQ(s->phaseButton()->channel(), c.kind);
        ASSERT_NE(ChStrip::sourceIcon(c.kind), nullptr);
        EXPECT_EQ(*ChStrip::sourceIcon(c.kind), QImage(QString::fromLatin1(c.icon)));
        // The label counts from 1 while the kind counts from 0: kind 2 reads "ANLG 3".
        EXPECT_EQ(s->nameLabel()->text(), QStringLiteral("ANLG %1").arg(c.kind + 1));
        EXPECT_EQ(s->fader()->element(), ChSendMixBus1Level);
        EXPECT_EQ(s->fader()->channel(), c.kind);
        EXPECT_EQ(s->sendModule()->knob()->element(), ChSendFxBusLevel);
        EXPECT_EQ(s->sendModule()->knob()->channel(), c.kind);
    }
    EXPECT_EQ(strip(0)->hpfButton()->element(), ChHpfOnf);
    // Mute and solo show one picture cell each, one above the other.
    const QRect mute = strip(0)->muteButton()->geometry(), solo = strip(0)->soloButton()->geometry();
    EXPECT_EQ(mute.topLeft(), QPoint(4, 272));
    EXPECT_EQ(solo.topLeft(), QPoint(4, 298));
    // QRect::bottom() is top + height - 1, so with tops at 272 and 298 the mute button passes with
    // a height from 1 to 26.
    EXPECT_GT(mute.height(), 0);
    EXPECT_LT(mute.bottom(), solo.top());
    // Kind 4 is the first one past the table; it gets a null pointer, not an empty image.
    EXPECT_EQ(ChStrip::sourceIcon(4), nullptr);
}

// Index 7 matches no input, so the strip reports kind -1 and leaves its controls unbound. Its
// slots are then called directly, as a signal would call them, and must return without using -1 as
// a channel.
TEST_F(StripTest, StripOfNoInputTouchesNoChannel) {
    ChStrip none(window.get(), 7, setup.get());
    pass();
    EXPECT_EQ(none.kind(), -1);
    EXPECT_FALSE(none.fader()->isBound());
    EXPECT_FALSE(none.phaseButton()->isBound());
    none.slotEffectInsertPointChanged(1);
    none.effectSlot()->slotOnOffBtnClicked(true);
    none.slotFaderDoubleClicked();
    pass();
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    // Channel 0 is read as well, to show that the missing kind did not fall back to the first
    // input.
    EXPECT_EQ(memory.read(ChFxInsPrePatch, 0), 0);
}

// Kind 0 is a real input here, but there is no setup model behind it. Each slot has to cope with
// the null model by itself, the selector stays at its first entry and the fader stays unbound.
TEST_F(StripTest, StripWithoutSetupModelIgnoresItsSlots) {
    ChStrip alone(window.get(), 0, nullptr);
    pass();
    alone.slotChFxInsPostPatchChanged(1);
    alone.slotChGtrFxInsPrePatchChanged(1);
    alone.slotEffectInsertPointChanged(1);
    alone.slotOutputChannelChanged(1);
    alone.slotUpdateReverbSend();
    alone.setPaired(true);
    alone.effectSlot()->slotOnOffBtnClicked(true);
    pass();
    EXPECT_EQ(alone.insertPointSelector()->currentIndex(), 0);
    EXPECT_FALSE(alone.fader()->isBound());
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
}

// Strip 0 gets insert point 1 and strip 1 gets effect type 3, so the two differ in both values
// before the link. Afterwards strip 1 must hold point 1 and type 0, both taken from strip 0, whose
// type was left alone.
TEST_F(StripTest, LinkButtonWritesThePairAndCopiesTheFirstStripsEffect) {
    setup->setFxInsertPoint(0, 1);
    setup->setChannelFxType(1, 3);
    // Without this starting value of 0, finding 1 after the click would prove nothing.
    ASSERT_EQ(strip(1)->insertPointSelector()->currentIndex(), 0);
    click(units[0]->linkButton());
    // A pair is written once, on its even channel: units[0] covers channels 0 and 1 and writes
    // only to 0.
    EXPECT_EQ(writesOf(ChPairOnf), (std::vector<Write>{{ChPairOnf, 0, 1}}));
    EXPECT_TRUE(units[0]->linkButton()->isChecked());
    EXPECT_TRUE(slot(0)->isVisible());
    EXPECT_FALSE(slot(1)->isVisible());
    EXPECT_EQ(setup->fxInsertPoint(1), 1);
    EXPECT_EQ(strip(1)->insertPointSelector()->currentIndex(), 1);
    EXPECT_EQ(setup->channelFxKind(1), 0);
    EXPECT_EQ(manager()->effectType(1), 0);

    // Dropping the recorded writes leaves just those of the second click, which unlinks with value
    // 0 and brings the second strip's effect slot back.
    memory.clear();
    click(units[0]->linkButton());
    EXPECT_EQ(writesOf(ChPairOnf), (std::vector<Write>{{ChPairOnf, 0, 0}}));
    EXPECT_TRUE(slot(1)->isVisible());
}

// An effect type is 0 for the channel strip, or an amp's model number plus one. The model stores
// this as a kind (0 or 1) and a separate amp model, while the manager uses the combined number, so
// both are checked.
TEST_F(StripTest, PairedStripTakesTheEvenStripsPointAndTypeAnAmpAsItsModelPlusOne) {
    struct Case {
        int evenType, evenPoint;
    };
    for (const Case& c : {Case{3, 0}, Case{1, 1}, Case{4, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.evenType);
        setup->setChannelFxType(2, c.evenType);
        setup->setFxInsertPoint(2, c.evenPoint);
        // The odd strip starts with a type and a point that differ from the even strip's in every
        // case. With {4, 1} it begins at type 2 and point 0 and must end at type 4 and point 1.
        setup->setChannelFxType(3, 2);
        setup->setFxInsertPoint(3, 1 - c.evenPoint);
        // Pairing is set on the strip itself and not through the link button, so the copy has to
        // happen without a single device write, as the check after the loop demands.
        strip(3)->setPaired(true);
        EXPECT_EQ(manager()->effectType(3), c.evenType);
        EXPECT_EQ(setup->channelFxKind(3), c.evenType == 0 ? 0 : 1);
        EXPECT_EQ(setup->fxInsertPoint(3), c.evenPoint);
        EXPECT_EQ(strip(3)->insertPointSelector()->currentIndex(), c.evenPoint);
        EXPECT_FALSE(slot(3)->isVisible());
        strip(3)->setPaired(false);
        EXPECT_TRUE(slot(3)->isVisible());
    }
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
}

// Type 10 stands for amp model 9, which the odd strip must not copy. It keeps its own type 2, held
// in the model as kind 1 with amp model 1, and the manager agrees because 1 + 1 = 2.
TEST_F(StripTest, PairedStripKeepsItsOwnTypeWhenTheEvenStripsAmpIsUnknown) {
    setup->setChannelFxType(2, 1 + 9);  // an amp type past Drive, as a scene file may carry
    setup->setChannelFxType(3, 2);
    strip(3)->setPaired(true);
    EXPECT_EQ(setup->channelFxKind(3), 1);
    EXPECT_EQ(setup->guitarFxType(3), 1);
    EXPECT_EQ(manager()->effectType(3), 2);
}

// With the device gone the click cannot take effect, so the button must end unchecked and the
// second slot must stay visible. Otherwise the window would show a pair that the device does not
// have.
TEST_F(StripTest, LinkButtonWithoutTheDeviceChangesNothing) {
    memory.connected = false;
    click(units[0]->linkButton());
    EXPECT_FALSE(units[0]->linkButton()->isChecked());
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    EXPECT_TRUE(slot(1)->isVisible());
}

// units[1] holds channels 2 and 3, so a pair reported on channel 2 belongs to it and leaves
// units[0] alone. The spy shows that the check mark changes without a toggled signal, and the
// empty write list that nothing echoes back to the device.
TEST_F(StripTest, PairFromTheDeviceChecksTheButtonWithoutWritingBack) {
    QSignalSpy toggled(units[1]->linkButton(), &ToggleButtonController::toggled);
    devicePair(2, true);
    EXPECT_TRUE(units[1]->linkButton()->isChecked());
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    EXPECT_FALSE(slot(3)->isVisible());
    // While paired, the strip that stays visible offers a single effect type.
    EXPECT_EQ(slot(2)->typeSelector()->items().size(), 1);
    EXPECT_FALSE(units[0]->linkButton()->isChecked());
}

// Two situations in turn. Linked with no effect inserted, choosing the monitor point on strip 0 is
// copied to strip 1. Unlinked with an effect running, the choice on strip 2 moves the device's
// patch and leaves strip 3 at point 0.
TEST_F(StripTest, MonitorInsertPointFollowsThePartnerOnlyWhileTheEffectIsOff) {
    devicePair(0, true);
    choose(strip(0)->insertPointSelector(), 1);
    EXPECT_EQ(setup->fxInsertPoint(0), 1);
    EXPECT_EQ(setup->fxInsertPoint(1), 1);
    EXPECT_EQ(strip(1)->insertPointSelector()->currentIndex(), 1);
    EXPECT_EQ(strip(1)->insertPointSelector()->displayText(), QStringLiteral("MON.FX"));

    // Unlinked with the effect running: the effect itself moves to the monitor point.
    deviceInsert(0, 2, 0);
    // Confirms that the effect really sits at the pre point, so that the zero read after the
    // choice means it was moved.
    ASSERT_NE(memory.read(ChFxInsPrePatch, 2), 0);
    choose(strip(2)->insertPointSelector(), 1);
    // Both patches are read: the old point has to be cleared and the new one filled, or the effect
    // would be inserted twice or lost.
    EXPECT_EQ(memory.read(ChFxInsPrePatch, 2), 0);
    EXPECT_NE(memory.read(ChFxInsPostPatch, 2), 0);
    EXPECT_EQ(setup->fxInsertPoint(2), 1);
    EXPECT_EQ(setup->fxInsertPoint(3), 0);
}

// The amp chosen in the model beforehand gives way to what the device reports. An insert at the
// post point turns type 2 into type 0, selects "MON.FX" and switches the slot on, while the
// neighbouring strip keeps its point.
TEST_F(StripTest, PostPatchFromTheDeviceShowsMonitorAndTheChannelStrip) {
    setup->setChannelFxType(2, 2);
    // The amp must be showing first, so that "Ch.Strip" below is seen to be a change.
    ASSERT_EQ(slot(2)->typeSelector()->currentIndex(), 2);
    deviceInsert(0, 2, 1);
    EXPECT_EQ(setup->fxInsertPoint(2), 1);
    EXPECT_EQ(strip(2)->insertPointSelector()->displayText(), QStringLiteral("MON.FX"));
    EXPECT_EQ(manager()->effectType(2), 0);
    EXPECT_EQ(slot(2)->typeSelector()->displayText(), QStringLiteral("Ch.Strip"));
    EXPECT_TRUE(slot(2)->onOffButton()->isChecked());
    EXPECT_TRUE(slot(2)->editButton()->isEnabled());
    EXPECT_EQ(strip(3)->insertPointSelector()->currentIndex(), 0);
}

// Alt repeats the fader's write on its own channel, and Shift+Control adds one on channel 0xFFFF,
// which reaches every input. Alt+Shift matches neither combination and gives the plain single
// write.
TEST_F(StripTest, FaderModifiersAddWrites) {
    struct Case {
        int modifiers;
        std::vector<Write> writes;
    };
    const int shiftControl = Qt::ShiftModifier | Qt::ControlModifier;
    const Case cases[] = {
        {0, {{ChSendMixBus1Level, 0, 90}}},
        {Qt::AltModifier, {{ChSendMixBus1Level, 0, 90}, {ChSendMixBus1Level, 0, 90}}},
        {shiftControl, {{ChSendMixBus1Level, 0, 90}, {ChSendMixBus1Level, 0xFFFF, 90}}},
        // Only the combinations as a whole count.
        {Qt::AltModifier | Qt::ShiftModifier, {{ChSendMixBus1Level, 0, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        // The level goes back to 10 before each case, as the case before left it at 90 and setting
        // 90 again would be no change. The clear comes last, so that only the fader's own writes
        // are compared.
        memory.deviceChange(ChSendMixBus1Level, 0, 10);
        pass();
        memory.clear();
        {
            // The modifiers are held just for this block and released before the writes are
            // compared.
            Modifiers held(c.modifiers);
            strip(0)->fader()->setValue(90, true);
        }
        pass();
        EXPECT_EQ(writesOf(ChSendMixBus1Level), c.writes);
    }
    // Shift+Control gave every input the level.
    for (uint16_t ch = 0; ch < 4; ++ch) EXPECT_EQ(memory.read(ChSendMixBus1Level, ch), 90);

    memory.clear();
    {
        // The pan knob follows the same Alt rule: one move of the dial on channel 1 gives two
        // identical writes.
        Modifiers held(Qt::AltModifier);
        strip(1)->panKnob()->dial()->setValue(-5);
    }
    EXPECT_EQ(writesOf(ChSendMixBus1Pan),
              (std::vector<Write>{{ChSendMixBus1Pan, 1, -5}, {ChSendMixBus1Pan, 1, -5}}));
}

// The strip's kind picks the element pair for the extra writes: 10 and 12 for kinds 0 to 3, 15 and
// 16 for 4 and 5, 21 and 22 for 6 and 7. Kinds 8 and -1 write nothing. Shift+Control works for the
// inputs alone and writes no pan.
TEST_F(StripTest, ExtraWritesTakeTheElementOfTheStripsKind) {
    struct Case {
        int kind;
        int modifiers;
        std::vector<Write> writes;  // of altWriteFader (2, 70), altWritePan (2, -3), allInputsFader
    };
    const int alt = Qt::AltModifier, shiftControl = Qt::ShiftModifier | Qt::ControlModifier;
    const Case cases[] = {
        {0, alt, {{10, 2, 70}, {12, 2, -3}}},
        {3, alt, {{10, 2, 70}, {12, 2, -3}}},
        {4, alt, {{15, 2, 70}, {16, 2, -3}}},
        {5, alt, {{15, 2, 70}, {16, 2, -3}}},
        {6, alt, {{21, 2, 70}, {22, 2, -3}}},
        {7, alt, {{21, 2, 70}, {22, 2, -3}}},
        {8, alt, {}},
        {-1, alt, {}},
        {0, alt | Qt::ControlModifier, {}},
        {0, shiftControl, {{10, 0xFFFF, 70}}},
        {3, shiftControl, {{10, 0xFFFF, 70}}},
        {4, shiftControl, {}},
        {-1, shiftControl, {}},
        {0, shiftControl | alt, {}},
        {0, Qt::ControlModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " modifiers " << c.modifiers);
        BaseStrip strip(window.get(), 0, c.kind, 2, setup.get());
        // Cleared after the strip is built, so nothing written during construction can enter the
        // comparison.
        memory.clear();
        Modifiers held(c.modifiers);
        // All three calls run in every case; the modifiers decide which of them write. Alt lets
        // the first two through, Shift+Control just the third, and any other combination none.
        strip.altWriteFader(2, 70);
        strip.altWritePan(2, -3);
        strip.allInputsFader(c.kind, 70, 0);
        EXPECT_EQ(memory.writes(), c.writes);
    }
    BaseStrip input(window.get(), 0, 1, 1, setup.get());
    memory.clear();
    Modifiers held(Qt::ShiftModifier | Qt::ControlModifier);
    // The last argument moves the element: 0 gave element 10 in the table, 1 gives element 11.
    input.allInputsFader(1, 64, 1);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{11, 0xFFFF, 64}}));
}

TEST_F(StripTest, DoubleClickOnTheFaderKnobSetsAndWrites103) {
    FaderController* fader = strip(0)->fader();
    memory.deviceChange(ChSendMixBus1Level, 0, 20);
    pass();
    memory.clear();
    // The point lies 4 pixels below the knob's top edge, so the click lands on the knob and not on
    // the track. The level starts at 20, and the whole double click may produce one write only.
    doubleClick(fader, QPoint(4, fader->knobOffset() + 4));
    pass();
    EXPECT_EQ(writesOf(ChSendMixBus1Level), (std::vector<Write>{{ChSendMixBus1Level, 0, 103}}));
    EXPECT_EQ(memory.read(ChSendMixBus1Level, 0), 103);
}

// The knob setting is not the dial's mode number: setting 1 becomes mouse mode 2, setting 0 stays
// 0. Both the pan and the send knob must follow at once.
TEST_F(StripTest, MouseSettingsReachKnobsAndFaders) {
    setup->setKnobMouseControl(1);
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(strip(kind)->panKnob()->dial()->mouseMode, 2);
        EXPECT_EQ(strip(kind)->sendModule()->knob()->dial()->mouseMode, 2);
    }
    setup->setKnobMouseControl(0);
    EXPECT_EQ(strip(0)->panKnob()->dial()->mouseMode, 0);
    EXPECT_EQ(strip(0)->sendModule()->knob()->dial()->mouseMode, 0);

    // A press on the track far from the knob: nothing until the slider setting is 1.
    FaderController* fader = strip(2)->fader();
    const int before = fader->knobOffset();
    // Picks the end of the track away from the knob: y = 2 when the knob is in the lower half,
    // otherwise 3 pixels short of the height.
    const QPoint track(4, fader->knobOffset() > fader->height() / 2 ? 2 : fader->height() - 3);
    press(fader, track);
    release(fader, track);
    pass();
    EXPECT_EQ(writesOf(ChSendMixBus1Level), std::vector<Write>{});
    setup->setSliderMouseControl(1);
    press(fader, track);
    release(fader, track);
    pass();
    // An ASSERT, because the next line reads the first write and would run past the end of an
    // empty list.
    ASSERT_EQ(writesOf(ChSendMixBus1Level).size(), 1u);
    EXPECT_EQ(writesOf(ChSendMixBus1Level)[0].channel, 2);
    EXPECT_NE(fader->knobOffset(), before);
}

TEST_F(StripTest, OnlyTheOutputWithATabRebindsTheMix) {
    SendModule* send = strip(1)->sendModule();
    // isVisibleTo asks whether the cover would show if its parent did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(send->cover()->isVisibleTo(send));
    // One mix on this device: output 1 is refused by the model and by the strip alike, so the
    // fader never lands on the send level (element 11) nor the mute on the fader level.
    setup->setOutputChannel(1);
    // The signal is emitted by hand, so the strip is tested with the refused number even though
    // the model did not take it.
    emit setup->outputChannelChanged(1);
    pass();
    EXPECT_FALSE(send->cover()->isVisibleTo(send));
    EXPECT_EQ(strip(1)->fader()->element(), ChSendMixBus1Level);
    EXPECT_EQ(strip(1)->muteButton()->element(), ChSendMixBus1Onf);
    EXPECT_EQ(strip(1)->fader()->channel(), 1);
    // Output 0 again: bound anew to mix 1's elements, the send uncovered.
    emit setup->outputChannelChanged(0);
    pass();
    EXPECT_FALSE(send->cover()->isVisibleTo(send));
    EXPECT_EQ(strip(1)->panValue()->element(), ChSendMixBus1Pan);

    strip(1)->slotOutputChannelChanged(2);
    EXPECT_EQ(strip(1)->fader()->element(), ChSendMixBus1Level);
    EXPECT_FALSE(send->cover()->isVisibleTo(send));
}

TEST_F(StripTest, GapBetweenTheStripsShowsOnlyWhileUnlinked) {
    const QImage gap(QStringLiteral(":/images/xh_ln4_back_gap.png"));
    // A resource that fails to load gives a null image, whose pixels would make the colour
    // comparison meaningless.
    ASSERT_FALSE(gap.isNull());
    const QPoint at(50, 100);
    // The gap picture is drawn at (49, 13) in the unit, so the unit's pixel (50, 100) is the
    // picture's pixel (1, 87).
    const QRgb gapColour = gap.pixel(at.x() - 49, at.y() - 13);
    EXPECT_EQ(units[0]->grab().toImage().pixel(at), gapColour);
    devicePair(0, true);
    EXPECT_NE(units[0]->grab().toImage().pixel(at), gapColour);
}

// Index 4 matches no pair of inputs: the unit has kind -1, paints a plain grey and keeps its link
// button hidden, and a click sent to that button writes nothing.
TEST_F(StripTest, UnitOfNoInputIsAPlainSurface) {
    ChUnit none(window.get(), 4, setup.get(), QRect(0, 0, 100, 450), {});
    none.show();
    pass();
    EXPECT_EQ(none.kind(), -1);
    EXPECT_EQ(none.grab().toImage().pixel(50, 100), qRgb(38, 38, 38));
    none.slotDigitalLayoutChanged();
    EXPECT_FALSE(none.linkButton()->isVisible());
    click(none.linkButton());
    EXPECT_EQ(memory.writes(), std::vector<Write>{});
    // The same slot on a real unit must leave the link button visible, so the hidden one above
    // comes from the missing kind and not from the slot.
    units[0]->slotDigitalLayoutChanged();
    EXPECT_TRUE(units[0]->linkButton()->isVisible());
}

}  // namespace
