// The workstation return, the master, the output tab and the page's areas on the real device
// memory object behind the logging proxy.
#include <QApplication>
#include <QCursor>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>
#include <tuple>

#include "abstract_controller.h"
#include "buttons.h"
#include "cdial.h"
#include "ch_strip.h"
#include "ch_unit.h"
#include "effect_manager.h"
#include "fader_controller.h"
#include "master_unit.h"
#include "meter_controller.h"
#include "mixer_area.h"
#include "output_unit.h"
#include "popup_menu_box.h"
#include "program_area_manager.h"
#include "quorvel/element_map.h"
#include "send_module.h"
#include "setup_data.h"
#include "support.h"
#include "overlays.h"
#include "text_slider.h"
#include "timing.h"

using namespace xh::mixer;
using namespace xh::mixer::test;
using namespace xh::quorvel;

namespace {

// Both areas placed as the area manager places them.
class PageTest : public ::testing::Test {
protected:
    // The two areas meet without a gap: the mixer starts at x 2 and is 306 wide, so the master
    // area starts at 308. Unlike the strips' fixture, this one does not clear the write log at the
    // end, so a test that compares writes has to call memory.clear() first.
    void SetUp() override {
        setTimeScalePercent(5);
        setup = std::make_unique<SetupData>(nullptr, &memory);
        window = std::make_unique<QWidget>();
        window->resize(485, 504);
        mixer = new MixerArea(window.get(), setup.get());
        mixer->setGeometry(2, 31, 306, 448);
        area = new DawMasterArea(window.get(), setup.get());
        area->setGeometry(308, 31, 175, 472);
        window->show();
        pass();
    }
    // The window goes first because its controls work on the setup model and observe the device
    // memory. After the model has gone too and pending events have run, no observer may be left on
    // the memory.
    void TearDown() override {
        window.reset();
        setup.reset();
        pass();
        EXPECT_EQ(memory.observers, 0);
        EXPECT_EQ(warnings(), "");
    }

    MasterUnit* master() { return area->masterUnit(); }
    DawUnit* daw() { return area->dawUnit(); }
    OutputUnit* output() { return area->outputUnit(); }
    // Keeps the order of the log, so a test can compare the sequence of writes to one element
    // while writes to other elements do not disturb it.
    std::vector<Write> writesOf(uint16_t element) {
        std::vector<Write> out;
        for (const Write& w : memory.writes())
            if (w.element == element) out.push_back(w);
        return out;
    }
    // Every bound control of the page: its address.
    std::multiset<std::tuple<const void*, int, int>> bindings() {
        // The control's pointer is part of the entry, so a knob and a value field on the same
        // address stay two entries, and a control that moved to another address shows up as a
        // difference.
        std::multiset<std::tuple<const void*, int, int>> out;
        for (AbstractController* c : window->findChildren<AbstractController*>())
            if (c->isBound()) out.insert({c, c->element(), c->channel()});
        return out;
    }

    RecordingMemory memory;
    std::unique_ptr<SetupData> setup;
    std::unique_ptr<QWidget> window;
    MixerArea* mixer = nullptr;
    DawMasterArea* area = nullptr;
};

// The units stand 2 pixels apart. In the master area the workstation return ends at 4 + 49 = 53
// and the master starts at 55; the master ends at 122 and the output tab starts at 124. The
// headphone unit starts 2 pixels below the tab, at 108, and ends at 108 + 340 = 448, level with
// the strips.
TEST_F(PageTest, AreasHoldTheirUnitsInPlace) {
    EXPECT_EQ(mixer->unit(0)->geometry(), QRect(0, 0, 100, 448));
    EXPECT_EQ(mixer->unit(1)->geometry(), QRect(102, 0, 100, 448));
    EXPECT_EQ(mixer->unit(1)->firstStrip()->kind(), 2);
    EXPECT_EQ(daw()->geometry(), QRect(4, 0, 49, 448));
    EXPECT_EQ(master()->geometry(), QRect(55, 0, 67, 448));
    EXPECT_EQ(output()->geometry(), QRect(124, 0, 49, 106));
    EXPECT_EQ(area->headPhoneUnit()->geometry(), QRect(126, 108, 47, 340));
    EXPECT_EQ(area->palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::black));

    // Workstation return: its own elements on channel 0, meters 4 and 5.
    EXPECT_EQ(daw()->kind(), 4);
    EXPECT_EQ(daw()->nameLabel()->text(), QStringLiteral("DAW"));
    EXPECT_EQ(daw()->sendModule(), nullptr);
    EXPECT_EQ(daw()->fader()->element(), DawSendMixBus1Level);
    EXPECT_EQ(daw()->muteButton()->element(), DawSendMixBus1Onf);
    EXPECT_EQ(daw()->soloButton()->element(), DawSendMixBus1SoloOnf);
    EXPECT_EQ(daw()->panKnob()->element(), DawSendMixBus1Bal);
    EXPECT_EQ(daw()->meter(0)->meterIndex(), 4);
    EXPECT_EQ(daw()->meter(1)->meterIndex(), 5);

    // Master: the controls table.
    struct Row {
        AbstractController* control;
        uint16_t element;
        QRect rect;
    };
    // A knob or fader and its value field stand on the same element, which is what keeps the two
    // in step: neither talks to the other, both follow the device value. The rectangles are
    // relative to the master strip, which is 67 wide, so a field at 1 with width 66 ends on its
    // last column.
    const Row rows[] = {
        {master()->reverbTypeSelector(), FxRevType, QRect(12, 132, 43, 11)},
        {master()->reverbTimeKnob(), FxRevTime, QRect(6, 158, 25, 25)},
        {master()->reverbTimeValue(), FxRevTime, QRect(1, 189, 32, 10)},
        {master()->reverbReturnKnob(), FxRevBus1Level, QRect(39, 158, 25, 25)},
        {master()->reverbReturnValue(), FxRevBus1Level, QRect(34, 189, 32, 10)},
        {master()->balanceKnob(), MasterMixBus1Bal, QRect(21, 209, 28, 28)},
        {master()->balanceValue(), MasterMixBus1Bal, QRect(1, 244, 66, 10)},
        {master()->fader(), MasterMixBus1Level, QRect(42, 261, 16, 163)},
        {master()->faderValue(), MasterMixBus1Level, QRect(1, 424, 66, 10)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.element);
        EXPECT_EQ(r.control->element(), r.element);
        EXPECT_EQ(r.control->channel(), 0);
        EXPECT_EQ(r.control->geometry(), r.rect);
    }
    EXPECT_EQ(master()->muteButton()->element(), MasterMixBus1Onf);
    EXPECT_EQ(master()->muteButton()->pos(), QPoint(14, 272));
    // These two have no device address. The send button works through the selected output and the
    // effect button through the master effect manager, as the tests for them below show.
    EXPECT_FALSE(master()->sendButton()->isBound());
    EXPECT_FALSE(master()->effectButton()->isBound());
    struct Knob {
        DialController* knob;
        TextSliderController* field;
        int minimum, maximum, degrees;
        QColor background;
        const char* toolTip;
    };
    // Knob and field must have equal ranges because they share an address; otherwise one could
    // show or send a value the other cannot. The balance runs on both sides of zero, -16 to 16,
    // and turns 90 degrees each way instead of 150.
    const Knob knobs[] = {
        {master()->reverbTimeKnob(), master()->reverbTimeValue(), 0, 69, 150, QColor(60, 60, 60), "Reverb Time"},
        {master()->reverbReturnKnob(), master()->reverbReturnValue(), 0, 127, 150, QColor(60, 60, 60),
         "Reverb Return"},
        {master()->balanceKnob(), master()->balanceValue(), -16, 16, 90, QColor(38, 38, 38), "Pan"},
    };
    for (const Knob& k : knobs) {
        SCOPED_TRACE(k.toolTip);
        EXPECT_EQ(k.knob->dial()->minimum(), k.minimum);
        EXPECT_EQ(k.knob->dial()->maximum(), k.maximum);
        EXPECT_EQ(k.knob->dial()->minimumDegree(), -k.degrees);
        EXPECT_EQ(k.knob->dial()->maximumDegree(), k.degrees);
        EXPECT_EQ(k.knob->dial()->nSubImages(), 121);
        EXPECT_EQ(k.knob->toolTip(), QString::fromLatin1(k.toolTip));
        EXPECT_EQ(k.field->minimum, k.minimum);
        EXPECT_EQ(k.field->maximum, k.maximum);
        EXPECT_EQ(k.field->backgroundColor, k.background);
    }
    EXPECT_EQ(master()->faderValue()->maximum, 127);
    EXPECT_EQ(master()->nameLabel()->geometry(), QRect(1, 437, 66, 10));
    EXPECT_EQ(master()->nameLabel()->text(), QStringLiteral("MASTER"));
    EXPECT_EQ(master()->meter(0)->meterIndex(), 6);
    EXPECT_EQ(master()->meter(1)->meterIndex(), 7);
    // The row number is the device's value for the type: row 2 is the text shown when the device
    // reports 2.
    ASSERT_EQ(master()->reverbTypeSelector()->items().size(), 3);
    EXPECT_EQ(master()->reverbTypeSelector()->items()[2].text, QStringLiteral("PLATE"));
}

// A box past its strip is cut at the strip's edge and centres its text off the strip's middle:
// the master's value, fader and name boxes, like every strip's, end at its last column. The
// mouse guards draw nothing; one past the edge is cut there to the same effect.
TEST_F(PageTest, EveryControlLiesInsideItsStrip) {
    // Six strips in all: the workstation return, the master and two for each of the two mixer
    // units.
    QList<QWidget*> strips = {daw(), master()};
    for (int unit = 0; unit < 2; ++unit)
        strips << mixer->unit(unit)->firstStrip() << mixer->unit(unit)->secondStrip();
    for (QWidget* strip : strips) {
        SCOPED_TRACE(strip->metaObject()->className());
        // Direct children only, because geometry() is relative to the parent: a grandchild's
        // rectangle could not be compared with the strip's own rect().
        for (QWidget* child : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && !qobject_cast<IgnoreMouseWidget*>(child))
                EXPECT_TRUE(strip->rect().contains(child->geometry()))
                << child->metaObject()->className() << " at " << child->x() << "," << child->y() << " "
                << child->width() << " x " << child->height() << " in a strip " << strip->width() << " wide";
    }
}

// An ordinary latching button would go out on this click. This one stands for the selected output,
// so it has to stay lit, and the click sends output 0 to the device again even though the device
// already holds 0.
TEST_F(PageTest, LitSendButtonStaysOnAndWritesTheSelectedOutputAgain) {
    ASSERT_EQ(memory.read(PatchFxSend, 0), 0);
    ToggleButtonController* send = master()->sendButton();
    EXPECT_TRUE(send->isChecked());
    memory.clear();
    press(send, {2, 2});
    release(send, {2, 2});
    pass();
    EXPECT_TRUE(send->isChecked());
    EXPECT_EQ(writesOf(PatchFxSend), (std::vector<Write>{{PatchFxSend, 0, 0}}));

}

TEST_F(PageTest, DoubleClickOnTheMasterFaderWrites103) {
    // Starts away from the target, so that reaching 103 is a real change. The knob's offset is
    // read after the events have run, when the fader already stands at 20; the click then lands 4
    // pixels into the knob.
    memory.deviceChange(MasterMixBus1Level, 0, 20);
    pass();
    memory.clear();
    FaderController* fader = master()->fader();
    doubleClick(fader, QPoint(4, fader->knobOffset() + 4));
    pass();
    EXPECT_EQ(master()->fader()->value(), 103);
    // A single write: the presses that make up the double-click must not send levels of their own.
    EXPECT_EQ(writesOf(MasterMixBus1Level), (std::vector<Write>{{MasterMixBus1Level, 0, 103}}));
}

// Alt alone adds the extra write, so the same address and value appear twice. With Shift held as
// well, the count drops back to one.
TEST_F(PageTest, AltOnMasterMuteAddsASingleChannelWriteFirst) {
    struct Case {
        int modifiers;
        std::vector<Write> writes;
    };
    // Muting writes 0 (the button is inverted); the single-channel write comes first.
    const Case cases[] = {{0, {{MasterMixBus1Onf, 0, 0}}},
                          {Qt::AltModifier, {{MasterMixBus1Onf, 0, 0}, {MasterMixBus1Onf, 0, 0}}},
                          {Qt::AltModifier | Qt::ShiftModifier, {{MasterMixBus1Onf, 0, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        // Puts the mute back to unmuted before each round, since the round before left it pressed.
        // The device's 1 means sounding, which the inverted button shows as not checked.
        memory.deviceChange(MasterMixBus1Onf, 0, 1);
        pass();
        ASSERT_FALSE(master()->muteButton()->isChecked());
        memory.clear();
        {
            Modifiers held(c.modifiers);
            // No release follows: the mute has to act on the press. The modifiers are held just
            // for this block and are let go before the events run.
            press(master()->muteButton(), {2, 2});
        }
        pass();
        EXPECT_TRUE(master()->muteButton()->isChecked());
        EXPECT_EQ(writesOf(MasterMixBus1Onf), c.writes);
    }
}

TEST_F(PageTest, AltOnTheMasterValuesAddsASingleChannelWrite) {
    struct Case {
        TextSliderController* field;
        uint16_t element;
    };
    const Case cases[] = {{master()->faderValue(), MasterMixBus1Level},
                          {master()->balanceValue(), MasterMixBus1Bal},
                          {master()->reverbReturnValue(), FxRevBus1Level}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        for (int modifiers : {0, int(Qt::AltModifier), int(Qt::AltModifier | Qt::ShiftModifier)}) {
            SCOPED_TRACE(modifiers);
            // 5 lies inside the range of all three fields, the balance's -16 to 16 included, so
            // one step up gives 6 and never meets a limit.
            memory.deviceChange(c.element, 0, 5);
            pass();
            memory.clear();
            {
                Modifiers held(modifiers);
                c.field->step(1);
            }
            pass();
            const Write w{c.element, 0, 6};
            // Parentheses, not braces: this is the vector constructor taking a count and a value,
            // so Alt alone expects two equal writes and the other cases one.
            const std::vector<Write> expected(modifiers == Qt::AltModifier ? 2 : 1, w);
            EXPECT_EQ(writesOf(c.element), expected);
        }
    }
}

TEST_F(PageTest, OutputWithoutATabLeavesBindingsAndMeterSourcesAlone) {
    const auto before = bindings();
    // Guards the comparisons below: two nearly empty sets would be equal without showing anything.
    ASSERT_GT(before.size(), 40u);
    memory.clear();
    // Output 1 would put the master balance on the sample-rate code (23) and the mutes on the
    // faders' levels; 2 and -1 name no mix at all.
    for (int index : {2, 1, -1}) {
        SCOPED_TRACE(index);
        // The refusal is tested at two places. The setter must keep the model at output 0, and the
        // signal, sent here by force, must not make the units follow an index without a tab.
        setup->setOutputChannel(index);
        emit setup->outputChannelChanged(index);
        pass();
        EXPECT_EQ(setup->outputChannel(), 0);
        EXPECT_EQ(bindings(), before);
        EXPECT_TRUE(memory.writes().empty());
    }

    // Output 0 again: the bindings stay on mix 1 and both meter sources are written.
    emit setup->outputChannelChanged(0);
    pass();
    EXPECT_EQ(bindings(), before);
    EXPECT_EQ(writesOf(PatchDawMeter), (std::vector<Write>{{PatchDawMeter, 0, 0}}));
    EXPECT_EQ(writesOf(PatchMasterMeter), (std::vector<Write>{{PatchMasterMeter, 0, 0}}));
}

TEST_F(PageTest, ReverbTypeIsWrittenOnceAtStart) {
    // The fixture's page has already made its start-up write, so it is removed and the log emptied
    // before a new one is built. Only the master area is made again: master() works from here on,
    // but mixer went with the old window.
    window.reset();
    memory.clear();
    window = std::make_unique<QWidget>();
    area = new DawMasterArea(window.get(), setup.get());
    window->show();
    pass();
    EXPECT_EQ(writesOf(FxRevType), (std::vector<Write>{{FxRevType, 0, 0}}));
    // Neither painting nor a repeated output signal may send the type again. The log is not
    // cleared in between, so the size stays 1 to the end of the test.
    window->grab();
    emit setup->outputChannelChanged(0);
    pass();
    EXPECT_EQ(writesOf(FxRevType).size(), 1u);
    // The device's type is shown.
    memory.deviceChange(FxRevType, 0, 2);
    pass();
    EXPECT_EQ(master()->reverbTypeSelector()->displayText(), QStringLiteral("PLATE"));
    // A type that came from the device is shown but not sent back to it.
    EXPECT_EQ(writesOf(FxRevType).size(), 1u);
}

// The levels all differ, so a control bound to the wrong element would show a wrong number. The
// mute is inverted: the device's 0 appears as a checked button. Channel 1 of the send level
// belongs to the second strip of unit 0.
TEST_F(PageTest, DeviceChangesMoveTheControls) {
    memory.deviceChange(MasterMixBus1Level, 0, 90);
    memory.deviceChange(MasterMixBus1Onf, 0, 0);
    memory.deviceChange(DawSendMixBus1Level, 0, 33);
    memory.deviceChange(FxRevBus1Level, 0, 12);
    memory.deviceChange(ChSendFxBusLevel, 1, 64);
    pass();
    EXPECT_EQ(master()->fader()->value(), 90);
    EXPECT_TRUE(master()->muteButton()->isChecked());
    EXPECT_EQ(daw()->fader()->value(), 33);
    EXPECT_EQ(master()->reverbReturnKnob()->value(), 12);
    EXPECT_EQ(mixer->unit(0)->secondStrip()->sendModule()->knob()->value(), 64);
}

TEST_F(PageTest, MasterEffectButtonFollowsTheWindowState) {
    QSignalSpy opened(setup->masterEffectManager(), &MasterEffectManager::effectEditValueChanged);
    ToggleButtonController* button = master()->effectButton();
    struct Case {
        int status;
        bool enabled, checked;
    };
    // Status 0 means no window to open, 2 an open window and 1 a closed one. Status 1 comes last
    // so that the button is left enabled for the check with another strip's number that follows.
    for (const Case& c : {Case{0, false, false}, Case{2, true, true}, Case{1, true, false}}) {
        master()->slotEffectEditValueChanged(6, c.status);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->isChecked(), c.checked);
    }
    // 6 is the master's number and 4 the workstation return's. If the slot did not compare the
    // number, this status 0 would disable the master's button.
    master()->slotEffectEditValueChanged(4, 0);  // another strip's
    EXPECT_TRUE(button->isEnabled());
    // Closing through the button: the manager reports status 1 for the master.
    master()->slotEffectButtonClicked(false);
    // The calls above went straight into the slot and sent no signal, so this one report comes
    // from the button's own slot.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toInt(), 6);
    EXPECT_EQ(opened[0][1].toInt(), 1);
}

TEST_F(PageTest, KnobAndSliderSettingsReachTheMasterControls) {
    setup->setKnobMouseControl(1);
    setup->setSliderMouseControl(1);
    // The setting is not passed through as it is: knob setting 1 becomes dial mode 2 and 0 stays
    // 0, while the fader takes its setting 1 unchanged.
    for (DialController* k : {master()->reverbTimeKnob(), master()->reverbReturnKnob(), master()->balanceKnob()})
        EXPECT_EQ(k->dial()->mouseMode, 2);
    EXPECT_EQ(master()->fader()->clickMode, 1);
    setup->setKnobMouseControl(0);
    EXPECT_EQ(master()->balanceKnob()->dial()->mouseMode, 0);
}

TEST_F(PageTest, CtrlOneWritesNothingWhenOutputZeroIsSelected) {
    QShortcut* shortcut = output()->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_1));
    ASSERT_TRUE(output()->tab(0)->isChecked());
    QSignalSpy changes(setup.get(), &SetupData::outputChannelChanged);
    memory.clear();
    // Qt delivers a window shortcut only in the active window, so the test waits for activation
    // before sending the key. The direct call to selectOut1() after it checks the same path
    // without the keyboard.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    output()->selectOut1();
    pass();
    EXPECT_EQ(setup->outputChannel(), 0);
    EXPECT_TRUE(output()->tab(0)->isChecked());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(memory.writes().empty());
    // Tabs this device lacks are not there to select.
    output()->selectOut2();
    EXPECT_EQ(output()->tab(1), nullptr);
    EXPECT_TRUE(memory.writes().empty());
}

TEST_F(PageTest, PressedTabShowsTheRedOutlineOnlyInTheMixerViewAndUntilRelease) {
    ToggleButtonController* tab = output()->tab(0);
    EXPECT_EQ(tab->text(), QStringLiteral("MIX 1"));
    press(tab, {5, 5});
    pass();
    TabPage* page = output()->tabPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), window.get());
    // The page is larger than the 485 by 504 test window and is clipped by it. Both edges looked
    // at below, x 2 and x 431, are inside the visible part.
    EXPECT_EQ(page->geometry(), QRect(0, 0, 942, 544));
    EXPECT_EQ(page->outline(), MixerArea::tabPageOutline(0).points);
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 200), QColor(140, 0, 0));  // the page's left edge
    EXPECT_EQ(shot.pixelColor(431, 200), QColor(140, 0, 0));  // the page's right edge
    // Leaving the tab hides it, coming back shows it.
    move(tab, {-30, 5});
    // Leaving the tab only hides the page; the same object is shown again on the way back, so the
    // pointer can still be used here. It goes with the release.
    EXPECT_FALSE(page->isVisible());
    move(tab, {5, 5});
    EXPECT_TRUE(page->isVisible());
    release(tab, {5, 5});
    pass();
    EXPECT_EQ(output()->tabPage(), nullptr);
    EXPECT_TRUE(window->findChildren<TabPage*>().isEmpty());
    EXPECT_TRUE(tab->isChecked());

    // In the other view the same press makes no page at all.
    setup->setViewType(1);
    press(tab, {5, 5});
    pass();
    EXPECT_EQ(output()->tabPage(), nullptr);
    release(tab, {5, 5});
    setup->setViewType(0);
}

TEST_F(PageTest, EveryTabHasItsPageOutline) {
    // Each outline leaves its right side open at the tab's height, 34 pixels, and the tabs follow
    // each other every 36: tab 0 spans y 30 to 64, tab 1 y 66 to 100, tab 2 y 102 to 136.
    const QPolygon tab1({{432, 66}, {431, 66}, {431, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 100},
                         {432, 100}});
    const QPolygon tab2({{432, 102}, {431, 102}, {431, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 136},
                         {432, 136}});
    // Tab 0 starts at the page's top edge, so fewer corners are needed. The last point stands
    // three times to make eight points as in the others, and the comparison counts the repeats.
    const QPolygon tab0({{432, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 64}, {432, 64}, {432, 64},
                         {432, 64}});
    EXPECT_EQ(MixerArea::tabPageOutline(0).points, tab0);
    EXPECT_EQ(MixerArea::tabPageOutline(1).points, tab1);
    EXPECT_EQ(MixerArea::tabPageOutline(2).points, tab2);
    EXPECT_EQ(MixerArea::tabPageOutline(2).pageSize, QSize(942, 544));
    // Tab numbers run from 0 to 2; outside them the outline is empty.
    EXPECT_TRUE(MixerArea::tabPageOutline(3).points.isEmpty());
    EXPECT_TRUE(MixerArea::tabPageOutline(-1).points.isEmpty());
}

TEST_F(PageTest, TabDragStartsAtTheStartDistance) {
    ToggleButtonController* tab = output()->tab(0);
    const QPoint start = tab->mapToGlobal(QPoint(5, 5));
    // The distance is the sum of both axes. With a start distance of 10, the first move goes 8 + 1
    // = 9 and is no drag yet, the second 9 + 1 = 10 and is one.
    const int d = QApplication::startDragDistance();
    // One short of the distance, then exactly there (split over both axes).
    QCursor::setPos(start);
    press(tab, {5, 5});
    // The cursor and the event are moved together, so the global and the local position agree.
    QCursor::setPos(start + QPoint(d - 2, 1));
    move(tab, QPoint(5, 5) + QPoint(d - 2, 1));
    EXPECT_FALSE(output()->isDragging());
    QCursor::setPos(start + QPoint(d - 1, 1));
    move(tab, QPoint(5, 5) + QPoint(d - 1, 1));
    EXPECT_TRUE(output()->isDragging());
    release(tab, QPoint(5, 5) + QPoint(d - 1, 1));
    pass();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PageTest, DraggingTheTabShowsTheClosedHandUntilReleaseAndCopiesNothing) {
    ToggleButtonController* tab = output()->tab(0);
    memory.clear();
    const QPoint start = tab->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(start);
    press(tab, {5, 5});
    // Less than the start distance: no drag yet.
    QCursor::setPos(start + QPoint(1, 0));
    move(tab, {6, 5});
    EXPECT_FALSE(output()->isDragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Far enough along one axis alone to start the drag.
    const QPoint far(QApplication::startDragDistance() + 5, 0);
    QCursor::setPos(start + far);
    move(tab, QPoint(5, 5) + far);
    EXPECT_TRUE(output()->isDragging());
    // An assert, because the next line dereferences the pointer, which is null when no override
    // cursor is set.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    move(tab, QPoint(5, 5) + far + far);
    release(tab, QPoint(5, 5) + far + far);
    pass();
    EXPECT_FALSE(output()->isDragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(memory.writes().empty());
    // The group holds this one tab, so there is no other output to drop on; the drag ends with the
    // tab still selected.
    EXPECT_EQ(output()->group()->buttons().size(), 1);
    EXPECT_TRUE(tab->isChecked());
}

TEST_F(PageTest, SendModuleOnChannelTwoShowsAndWritesItsSendLevel) {
    // Lives on the stack although the window is its parent: it leaves the window when the test
    // body ends, before TearDown deletes the window's remaining children.
    SendModule send(window.get(), 2, setup.get());
    send.setAddress(ChSendFxBusLevel, 2);
    send.show();
    memory.deviceChange(ChSendFxBusLevel, 2, 126);
    pass();
    EXPECT_EQ(send.knob()->value(), 126);
    EXPECT_EQ(send.value()->value(), 126);
    memory.clear();
    // 126 + 10 would be 136 and is held at 127; 127 - 200 would be -73 and is held at 0. Each step
    // gives one write, and the knob follows because it is bound to the same address.
    send.value()->step(10);   // held at the top of 0..127
    send.value()->step(-200);  // and at the bottom
    pass();
    EXPECT_EQ(writesOf(ChSendFxBusLevel),
              (std::vector<Write>{{ChSendFxBusLevel, 2, 127}, {ChSendFxBusLevel, 2, 0}}));
    EXPECT_EQ(memory.read(ChSendFxBusLevel, 2), 0);
    EXPECT_EQ(send.knob()->value(), 0);
    // The cover is half-transparent grey over the whole module.
    send.mask(false);
    EXPECT_TRUE(send.cover()->isVisible());
    EXPECT_EQ(send.cover()->geometry(), send.rect());
    EXPECT_EQ(send.frame()->geometry(), QRect(4, -1, 43, 38));
}

TEST_F(PageTest, HeadphoneIndicatorShowsTheEnabledFrameWhileEnabled) {
    LabelController* hp = area->headPhoneUnit()->indicator();
    EXPECT_EQ(hp->pos(), QPoint(3, 295));
    EXPECT_FALSE(hp->isBound());
    const QImage picture(QStringLiteral(":/images/xh_ln4_btn_hp.png"));
    // The picture holds two frames one above the other, the disabled look on top and the enabled
    // one below, so the indicator is half as high as the picture and the enabled frame starts at y
    // = h.
    const int h = picture.height() / 2;
    EXPECT_EQ(hp->size(), QSize(picture.width(), h));
    const QPoint centre(hp->width() / 2, h / 2);
    EXPECT_EQ(hp->grab().toImage().pixelColor(centre), picture.pixelColor(centre + QPoint(0, h)));
    // Disabling the unit is enough: in Qt a widget's children are disabled along with it, and the
    // indicator then shows the upper frame.
    area->headPhoneUnit()->setEnabled(false);
    EXPECT_EQ(hp->grab().toImage().pixelColor(centre), picture.pixelColor(centre));
}

// The program's page on a shut-down: every control has left the device memory.
TEST(ProgramPageTest, ShutdownLeavesNoValueObserver) {
    RecordingMemory memory;
    // Starts at a value no observer count can have, so the check for 0 also fails if the model is
    // never destroyed.
    int atModelEnd = -1;
    {
        QWidget host;
        auto* page = new ProgramAreaManager(&host, &memory);
        page->createAreas();
        ASSERT_NE(qobject_cast<MixerArea*>(page->mixerArea()), nullptr);
        ASSERT_NE(qobject_cast<DawMasterArea*>(page->masterArea()), nullptr);
        host.show();
        pass();
        // Shows that the controls did register; without it, the zero counts at the end would prove
        // nothing.
        EXPECT_GT(memory.observers, 40);
        page->createAreas();  // a second call builds nothing more
        EXPECT_EQ(host.findChildren<MixerArea*>().size(), 1);
        // The controls leave before the setup model lets the device memory go.
        QObject::connect(page->setupData(), &QObject::destroyed, [&] { atModelEnd = memory.observers; });
    }
    pass();
    EXPECT_EQ(atModelEnd, 0);
    EXPECT_EQ(memory.observers, 0);
    EXPECT_EQ(warnings(), "");
}

}  // namespace
