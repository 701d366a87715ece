// The controller adapter over the gain product: the parameter and unit model built from the
// storage, MIDI mapping, values to and from the shared effect with their gestures on the
// test host's manual clock, meters, layout messages and the addresses they carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "edit_gestures.h"
#include "dsp/zvubuffer.h"
#include "gui/ztiming.h"
#include "misc/zassert.h"
#include "qpn3host/memorystream.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "testing/uncounted.h"
#include "zqpn3messages.h"
#include "zqpn3parameters.h"

using namespace adaptertest;
using namespace qgain;

namespace {

// Returns ids in index order, so position n of the result is the parameter the host finds at index
// n. The info struct is made anew on each turn, so an id from the previous index can't be mistaken
// for the current one.
std::vector<ParamID> Ids(IEditController* controller) {
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        controller->getParameterInfo(i, &info);
        ids.push_back(info.id);
    }
    return ids;
}

TEST(ControllerParameters, StorageMetersAndMidiInThatOrder) {
    {
        // An instance built with 1 gets no MIDI parameters and stops at 24; the one built with 2
        // below gets 130 more behind the same first 24.
        Instance plugin(1);
        std::vector<ParamID> expected;
        // The 22 storage parameters use their index as id. The two meters follow with ids counted
        // from 0x10000000, so index and id part company from index 22 on.
        for (ParamID i = 0; i < 22; ++i) expected.push_back(i);
        expected.push_back(0x10000000);
        expected.push_back(0x10000001);
        EXPECT_EQ(Ids(plugin.controller), expected);
    }
    Instance plugin(2);
    const std::vector<ParamID> ids = Ids(plugin.controller);
    ASSERT_EQ(ids.size(), 154u);  // 22 + 2 + 130
    // Index 24 is the first after storage and meters. A MIDI id is 0x20000000 plus the controller
    // number, so index 24 + 127 = 151 carries 0x2000007F, and the last index, 153, carries number
    // 129 = 0x81.
    EXPECT_EQ(ids[24], 0x20000000u);
    EXPECT_EQ(ids[24 + 127], 0x2000007Fu);
    EXPECT_EQ(ids.back(), 0x20000081u);
}

TEST(ControllerParameters, InformationComesFromTheStorage) {
    // The MIDI setting is needed here because the last row asks for index 153, which exists only
    // when the 130 MIDI parameters are built.
    Instance plugin(2);
    struct Row {
        int32 index;
        const char16_t* title;
        const char16_t* units;
        int32 steps;
        int32 flags;
        double defaultValue;
        UnitID unit;
    } rows[] = {
        {0, u"Gain", u"dB", 0, ParameterInfo::kCanAutomate, 0.5, 0},
        {1, u"Bypass", u"", 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0.0, 0},
        {2, u"Mode", u"", 2, ParameterInfo::kCanAutomate, 0.0, 0},
        {4, u"Auto Make-up", u"", 1, ParameterInfo::kCanAutomate, 1.0, kUnitDrive},
        {6, u"Meter Hold", u"", 1, 0, 0.0, 0},
        // Make-up 0 dB on -24..24 = 0.5; step length 250 on 10..1000 = 240 / 990.
        {5, u"Make-up", u"dB", 0, ParameterInfo::kCanAutomate, 0.5, kUnitDrive},
        {7, u"Step Length", u"ms", 0, ParameterInfo::kCanAutomate, 240.0 / 990.0, kUnitPattern},
        {21, u"Step 14", u"", 0, ParameterInfo::kCanAutomate, 1.0, kUnitPattern},
        {22, u"VU", u"", 0, ParameterInfo::kIsReadOnly, 0.0, 0},
        {153, u"MIDI", u"", 0, ParameterInfo::kIsReadOnly, 0.0, 0},
    };
    for (const Row& row : rows) {
        ParameterInfo info{};
        // Asserted rather than expected: if the call failed, the checks below would compare an
        // empty info and bury the real cause. The row index is printed so a failing row can be
        // told from the others.
        ASSERT_EQ(plugin.controller->getParameterInfo(row.index, &info), kResultOk) << row.index;
        EXPECT_EQ(std::u16string(info.title), row.title) << row.index;
        EXPECT_EQ(std::u16string(info.units), row.units) << row.index;
        EXPECT_EQ(info.stepCount, row.steps) << row.index;
        EXPECT_EQ(info.flags, row.flags) << row.index;
        // Both sides are narrowed to float before the comparison. A default such as 240 / 990 has
        // no exact binary form, so a value that has passed through float would differ from the
        // double in the table.
        EXPECT_FLOAT_EQ(float(info.defaultNormalizedValue), float(row.defaultValue)) << row.index;
        EXPECT_EQ(info.unitId, row.unit) << row.index;
    }
    // The units with an id other than 0, without program lists.
    ASSERT_EQ(plugin.controller->getUnitCount(), 2);
    // Index 1 is the Drive unit. Its parent is 0, the same unit id that Gain, Bypass and the other
    // ungrouped rows above carry.
    UnitInfo unit{};
    ASSERT_EQ(plugin.controller->getUnitInfo(1, &unit), kResultOk);
    EXPECT_EQ(unit.id, kUnitDrive);
    EXPECT_EQ(unit.parentUnitId, 0);
    EXPECT_EQ(std::u16string(unit.name), u"Drive");
    EXPECT_EQ(unit.programListId, kNoProgramListId);
}

TEST(ControllerParameters, TextsAndPlainValuesGoThroughTheStorage) {
    Instance plugin(1);
    IEditController* controller = plugin.controller;
    // Starts outside the normalized range of 0 to 1, so a call that reports success without
    // writing a value is caught by the comparison that follows.
    ParamValue value = -1.0;
    // "6" dB on -24..24: (6 + 24) / 48 = 0.625.
    char16_t six[] = u"6";
    ASSERT_EQ(controller->getParamValueByString(kGain, six, &value), kResultOk);
    EXPECT_FLOAT_EQ(float(value), 0.625f);
    char16_t junk[] = u"6 dB please";
    // The text starts with a readable 6, but the rest makes the whole text invalid: a number
    // followed by other words is refused, not cut down to its leading digits.
    EXPECT_NE(controller->getParamValueByString(kGain, junk, &value), kResultOk);
    String128 text{};
    // Mode has a step count of 2 and so three positions; normalized 1.0 is the last of them.
    ASSERT_EQ(controller->getParamStringByValue(kMode, 1.0, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"Invert");
    // On -24..24 dB, 0.75 * 48 - 24 = 12, and the way back on the next line gives (-12 + 24) / 48
    // = 0.25. Neither call changes the parameter.
    EXPECT_FLOAT_EQ(float(controller->normalizedParamToPlain(kGain, 0.75)), 12.0f);
    EXPECT_FLOAT_EQ(float(controller->plainParamToNormalized(kGain, -12.0)), 0.25f);
}

TEST(ControllerMidi, ControllersUpToPitchBendMapForMidiProducts) {
    struct Row {
        int32_t setting;
        int16 number;
        tresult result;
        ParamID id;
    } rows[] = {
        {2, 0, kResultTrue, 0x20000000},   {2, 7, kResultTrue, 0x20000007},
        {2, 129, kResultTrue, 0x20000081}, {2, 130, kResultFalse, 0},
        {2, -1, kResultFalse, 0},  // 65535 as an unsigned number
        {1, 7, kResultFalse, 0},
    };
    for (const Row& row : rows) {
        // Each row needs its own plug-in, because whether MIDI numbers map at all is settled by
        // the setting the instance is built with. Number 7 maps with setting 2 and is refused with
        // setting 1.
        Instance plugin(row.setting);
        FUnknownPtr<IMidiMapping> mapping(static_cast<IEditController*>(plugin.controller));
        ASSERT_TRUE(mapping);
        // The refused rows expect 0, so a refusal must not leave a half-computed id behind. For an
        // accepted number the id is 0x20000000 plus that number.
        ParamID id = 0;
        EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, row.number, id), row.result) << row.number;
        EXPECT_EQ(id, row.id) << row.number;
    }
}

TEST(ControllerValues, AValueThatIsAlreadySetTouchesNothing) {
    Instance plugin(1);
    // Behind the controller's back: the host parameter still holds 0.5.
    plugin.storage()->SetNormalizedValue(kGain, 0.2f);
    // 0.5 equals what the host parameter holds, so the call succeeds without passing anything on.
    // Had it been compared with the storage's 0.2, the value would have gone through and the
    // storage would read 0.5 on the next line.
    EXPECT_EQ(plugin.controller->setParamNormalized(kGain, 0.5), kResultOk);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.2f);
    EXPECT_TRUE(plugin.calls().empty());
}

TEST(ControllerValues, AHostChangeThatMovesAnotherIsReportedAndEnds2000msLater) {
    Instance plugin(1);
    HostRunLoop& loop = plugin.runLoop();
    loop.advance(1000);
    // Drive 0.5 = 12 dB; auto make-up moves make-up to -12 dB = (-12 + 24) / 48 = 0.25.
    ASSERT_EQ(plugin.controller->setParamNormalized(kDrive, 0.5), kResultOk);
    // Drive isn't reported, since the host set it itself. Only the make-up that moved as a
    // consequence gets a gesture, so that the host learns of a change it didn't ask for.
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 5", "performEdit 5 0.25"}));
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kMakeup)), 0.25f);
    EXPECT_EQ(plugin.controller->GetAutoEdits(), std::vector<int32>{5});
    // Not ended at exactly 2000 ms, ended by the next tick after.
    loop.advance(2000);
    // Still just the begin and the perform: the timeout must be exceeded, not merely reached.
    EXPECT_EQ(plugin.calls().size(), 2u);
    loop.advance(kZGestureTimerInterval);
    EXPECT_EQ(plugin.calls().back(), "endEdit 5");
    EXPECT_TRUE(plugin.controller->GetAutoEdits().empty());
    // A long wait after the end shows that the closed gesture is forgotten; a stale entry would
    // send a second endEdit for parameter 5.
    loop.advance(5000);
    EXPECT_EQ(plugin.calls().size(), 3u);
}

TEST(ControllerValues, ALaterChangeRestartsTheTimeout) {
    Instance plugin(1);
    HostRunLoop& loop = plugin.runLoop();
    loop.advance(100);
    // Opens the automatic gesture on make-up at tick 100. Counted from here alone, it would run
    // out shortly after tick 2100.
    plugin.controller->setParamNormalized(kDrive, 0.5);
    loop.advance(1500);
    plugin.controller->setParamNormalized(kDrive, 0.25);  // make-up to -6 dB = 0.375
    loop.advance(1500);
    // Now 3000 ms have passed since the gesture began but only 1500 since the last change, so it
    // is still open. The second change adds a performEdit to the running gesture and no second
    // beginEdit.
    EXPECT_EQ(plugin.calls(),
              (std::vector<std::string>{"beginEdit 5", "performEdit 5 0.25", "performEdit 5 0.375"}));
    // Brings the time since the last change to 2100 ms, just past the timeout.
    loop.advance(600);
    EXPECT_EQ(plugin.calls().back(), "endEdit 5");
}

// Calls the controller again from inside performEdit, as hosts may.
class EchoingHandler : public RecordingComponentHandler {
public:
    tresult XH_COMCALL performEdit(ParamID id, ParamValue value) override {
        // Records the call before calling back, so the outer edit is in the log before the nested
        // one can have any effect.
        RecordingComponentHandler::performEdit(id, value);
        echo = controller->setParamNormalized(kGain, 0.9);
        return kResultOk;
    }
    // Not owned, and it has to be set before the handler is installed, because performEdit uses it
    // without a check.
    ZQpn3ControllerWrapper* controller = nullptr;
    // Starts as success while the test expects kResultFalse, so the test also fails if performEdit
    // is never reached.
    tresult echo = kResultOk;
};

TEST(ControllerValues, ANestedCallOnlySetsTheHostParameter) {
    Instance plugin(1, false);
    auto* handler = new EchoingHandler;
    handler->controller = plugin.controller;
    plugin.controller->setComponentHandler(handler);
    // Drive moves make-up, the controller reports that through performEdit, and the handler then
    // sets Gain while this outer call is still running.
    plugin.controller->setParamNormalized(kDrive, 0.5);
    EXPECT_EQ(handler->echo, kResultFalse);
    // The nested value reaches the parameter the host reads, but the effect's storage keeps Gain
    // at its default of 0.5. The result kResultFalse tells the caller that the value was not
    // passed on.
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kGain)), 0.9f);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.5f);
    // The controller is detached from the handler first; after that the test gives up the
    // reference it got from new.
    plugin.controller->setComponentHandler(nullptr);
    handler->release();
}

TEST(ControllerGestures, AGuiDragIsOneGesture) {
    Instance plugin(1);
    HostRunLoop& loop = plugin.runLoop();
    loop.advance(100);
    // Begin and end reach the host at once and each change is one performEdit between them, so a
    // finished drag doesn't wait for the timeout. The values are exact in binary, which keeps
    // their text form in the log short and predictable.
    plugin.controller->BeginGuiEdit(kGain);
    plugin.controller->SetParamFromGui(kGain, 0.625f);
    plugin.controller->SetParamFromGui(kGain, 0.75f);
    plugin.controller->EndGuiEdit(kGain);
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 0", "performEdit 0 0.625", "performEdit 0 0.75",
                                                        "endEdit 0"}));
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.75f);
    // A drag the editor never ends is ended by the timer.
    plugin.calls().clear();
    // The log was just cleared, so the counts below cover this second drag alone: one beginEdit
    // and one performEdit, both at tick 100.
    plugin.controller->BeginGuiEdit(kStepLength);
    plugin.controller->SetParamFromGui(kStepLength, 0.5f);
    // Exactly 2000 ms after the last change. Editor gestures follow the same strict limit as
    // automatic ones.
    loop.advance(2000);
    EXPECT_EQ(plugin.calls().size(), 2u);
    loop.advance(kZGestureTimerInterval);
    EXPECT_EQ(plugin.calls().back(), "endEdit 7");
    EXPECT_TRUE(plugin.controller->GetGuiEdits().empty());
}

// The editor takes over a parameter whose automatic gesture is open: the host's gesture goes
// on (no second beginEdit), and its one endEdit comes from the editor, none from the timeout.
TEST(ControllerGestures, TheEditorTakesOverAnOpenAutomaticGesture) {
    Instance plugin(1);
    HostRunLoop& loop = plugin.runLoop();
    loop.advance(100);
    plugin.controller->setParamNormalized(kDrive, 0.5);  // make-up moves: automatic gesture on 5
    ASSERT_EQ(plugin.controller->GetAutoEdits(), std::vector<int32>{kMakeup});
    // The id moves from the automatic list to the editor's list. It must not stay in both, or each
    // list would later send its own endEdit.
    plugin.controller->BeginGuiEdit(kMakeup);
    EXPECT_TRUE(plugin.controller->GetAutoEdits().empty());
    EXPECT_EQ(plugin.controller->GetGuiEdits(), std::vector<int32>{kMakeup});
    plugin.controller->SetParamFromGui(kMakeup, 0.5f);
    plugin.controller->EndGuiEdit(kMakeup);
    // Waits well past the timeout that the automatic gesture would have had, so a leftover entry
    // for make-up would show up as an extra endEdit.
    loop.advance(3000);
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 5", "performEdit 5 0.25", "performEdit 5 0.5",
                                                        "endEdit 5"}));
}

// Mixed gesture paths, each ending with the timeout passed: every beginEdit the host sees has
// exactly one endEdit of its parameter. Steps: "h v" host sets Drive (make-up 5 follows as an
// automatic edit), "b i" / "s i v" / "e i" the editor's begin, change and end, "x" the editor
// ends all, "r i" the editor reports one value (-1 all), "t ms" time passes, "q" terminate.
TEST(ControllerGestures, EveryPathGivesOneEndEditPerBeginEdit) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        // Example: in "automatic change again", the first h opens a gesture, b takes it over, the
        // second h moves make-up inside it and e closes it. The last h finds nothing open and
        // begins another, which makes 2.
        int makeupBegins;  // beginEdit 5 the host sees
    };
    const Case cases[] = {
        {"editor takes over, ends", {"h 0.5", "b 5", "s 5 0.5", "e 5"}, 1},
        {"editor takes over, timeout", {"h 0.5", "b 5", "s 5 0.5"}, 1},
        {"editor takes over, automatic change again", {"h 0.5", "b 5", "h 0.25", "e 5", "h 0.5"}, 2},
        {"editor holds, effect moves it", {"b 5", "s 5 0.5", "h 0.25", "e 5"}, 1},
        {"editor holds, ends all, effect moves it", {"b 5", "h 0.25", "x", "h 0.5", "t 100", "h 0.25"}, 2},
        {"report inside an editor gesture", {"b 5", "s 5 0.5", "r 5", "e 5"}, 1},
        {"report inside an automatic gesture", {"h 0.5", "r 5", "r -1", "t 500", "b 5", "r 5"}, 1},
        {"report outside any gesture", {"r 5", "t 3000", "h 0.5"}, 2},
        {"two editor begins", {"b 5", "b 5", "b 0", "e 5", "e 5", "e 0"}, 1},
        {"automatic then timeout then editor", {"h 0.5", "t 2100", "b 5", "s 5 0.75"}, 2},
        {"terminate with both open", {"h 0.5", "b 0", "b 5", "q"}, 1},
    };
    for (const Case& c : cases) {
        // A new plug-in per case, so no open gesture, parameter value or logged call carries over
        // into the next one.
        Instance plugin(1);
        HostRunLoop& loop = plugin.runLoop();
        loop.advance(100);
        bool terminated = false;
        for (const std::string& step : c.steps) {
            const char op = step[0];
            // The argument starts at the third character. Steps such as "x" and "q" are one
            // character long, so they get an empty argument instead of an out-of-range substr.
            const std::string args = step.size() > 2 ? step.substr(2) : "";
            // stoi stops at the first character that isn't part of an integer: "5 0.5" gives 5,
            // "-1" gives -1, and "2100" gives the milliseconds for a t step. For an h step the
            // result is unused.
            const int32 id = args.empty() ? 0 : int32(std::stoi(args));
            if (op == 'h') plugin.controller->setParamNormalized(kDrive, std::stod(args));
            if (op == 'b') plugin.controller->BeginGuiEdit(id);
            // The value is the part after the space, so "5 0.5" sets parameter 5 to 0.5.
            if (op == 's') plugin.controller->SetParamFromGui(ParamID(id), std::stof(args.substr(args.find(' ') + 1)));
            if (op == 'e') plugin.controller->EndGuiEdit(id);
            if (op == 'x') plugin.controller->EndAllGuiEdits();
            if (op == 'r') plugin.controller->ReportParameter(id);
            if (op == 't') loop.advance(uint32(id));
            if (op == 'q') terminated = plugin.controller->terminate() == kResultOk;
        }
        // The wait lets the timer close whatever a case left open. After terminate there is no
        // wait, so terminate itself must have sent the remaining endEdits.
        if (!terminated) loop.advance(3000);
        EXPECT_EQ(edit_gestures::Unbalanced(plugin.calls()), "") << c.name;
        // The balance check alone would also pass if a takeover closed and reopened the gesture.
        // Counting the begins rules that out.
        EXPECT_EQ(edit_gestures::Count(plugin.calls(), "beginEdit 5"), c.makeupBegins) << c.name;
        EXPECT_TRUE(plugin.controller->GetGuiEdits().empty() && plugin.controller->GetAutoEdits().empty()) << c.name;
    }
}

// A gesture stamped at tick 0 still times out.
TEST(ControllerGestures, AGestureBegunAtTickZeroTimesOut) {
    Instance plugin(1);
    // The case only means something if the clock really reads 0 when the gestures begin; a stamp
    // of 0 must count as a time and not as "no gesture".
    ASSERT_EQ(plugin.runLoop().getTicks(), 0u);
    plugin.controller->BeginGuiEdit(kGain);
    plugin.controller->setParamNormalized(kDrive, 0.5);
    plugin.runLoop().advance(2100);
    // Both gestures expire on the same tick, and the editor's is then ended before the automatic
    // one. Gain has no performEdit because it was begun but not changed.
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 0", "beginEdit 5", "performEdit 5 0.25",
                                                        "endEdit 0", "endEdit 5"}));
}

// The controller's timer on a clock that crosses the 32-bit wrap: a gesture begun 4 s before
// it (dragged until 2010 ms before it) and one begun 1 s before it each end once more than
// 2000 ms have passed since their last change, on the first tick after that.
TEST(ControllerGestures, GesturesEndOnTimeAcrossTheTickWrap) {
    struct Case {
        const char* name;
        uint32_t beginBeforeWrap;
        uint32_t lastChangeBeforeWrap;
    };
    const Case cases[] = {
        {"begun 4 s before the wrap", 4000, 2010},
        {"begun 1 s before the wrap", 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance plugin(1);
        HostRunLoop& loop = plugin.runLoop();
        // Loop time 5000 is the wrap.
        struct ShiftedClock : ZQpn3Clock {
            HostRunLoop* loop = nullptr;
            // Unsigned subtraction wraps: loop time 1000 reads as 4294963296, which is 4000 below
            // 2^32, and loop time 5000 reads as 0. Only the controller sees this shifted time; the
            // run loop's own timers keep theirs.
            uint32_t NowMs() override { return loop->getTicks() - 5000u; }
        } clock;
        clock.loop = &loop;
        plugin.controller->SetClock(&clock);
        // Goes to the begin point: loop time 1000 in the first case and 4000 in the second.
        loop.advance(5000 - c.beginBeforeWrap);
        plugin.controller->BeginGuiEdit(kGain);
        plugin.controller->setParamNormalized(kDrive, 0.5);  // make-up follows: automatic edit
        // 1990 ms in the first case, just short of the timeout, so both gestures are still open
        // when they are renewed. In the second case it is 0, and the change follows at the same
        // tick.
        loop.advance(c.beginBeforeWrap - c.lastChangeBeforeWrap);
        // Begins Gain again while it is open. This sends no second beginEdit but restarts its
        // timeout, as the unchanged call count 2000 ms later shows.
        plugin.controller->BeginGuiEdit(kGain);
        plugin.controller->setParamNormalized(kDrive, 0.25);
        const size_t openCalls = plugin.calls().size();
        // In the first case the limit is reached 10 ms before the wrap, in the second 1000 ms
        // after it. Elapsed time must therefore be taken as a 32-bit difference; comparing raw
        // tick values would end a gesture too early or too late.
        loop.advance(kZGestureTimeout);
        EXPECT_EQ(plugin.calls().size(), openCalls);
        loop.advance(kZGestureTimerInterval);
        // Two more calls: one endEdit for Gain and one for make-up.
        EXPECT_EQ(plugin.calls().size(), openCalls + 2);
        EXPECT_EQ(edit_gestures::Unbalanced(plugin.calls()), "");
        EXPECT_TRUE(plugin.controller->GetGuiEdits().empty() && plugin.controller->GetAutoEdits().empty());
        // The clock is declared after the plug-in and so is destroyed before it. Without this line
        // the controller would hold a dangling pointer while it is torn down.
        plugin.controller->SetClock(nullptr);
    }
}

TEST(ControllerGestures, TerminateEndsOpenGesturesAndStopsTheTimer) {
    Instance plugin(1);
    // The timer exists from initialization on, before any gesture is open.
    EXPECT_EQ(plugin.runLoop().timerCount(), 1u);
    EXPECT_TRUE(plugin.controller->IsTimerRunning());
    plugin.runLoop().advance(50);
    plugin.controller->BeginGuiEdit(kGain);
    plugin.controller->setParamNormalized(kDrive, 0.5);
    // No time passes after the gestures begin, so the endEdits checked below come from terminate
    // and not from the timeout.
    plugin.controller->terminate();
    // Here the automatic gesture ends before the editor's, the reverse of the order seen when both
    // time out on one tick.
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 0", "beginEdit 5", "performEdit 5 0.25",
                                                        "endEdit 5", "endEdit 0"}));
    EXPECT_EQ(plugin.runLoop().timerCount(), 0u);
    // The parameter list is gone as well, so a host that still asks after terminate sees none.
    EXPECT_EQ(plugin.controller->getParameterCount(), 0);
}

// Without a host run loop the gesture timer runs on the kit's platform timer; the clock is
// the test's.
TEST(ControllerGestures, WithoutARunLoopTheKitTimerAndAnInjectedClockEndGestures) {
    QPNGUI::HeadlessPlatform platform;
    // Must be in place before the controller is initialized, since its timer is then created
    // through this factory.
    QPNGUI::setPlatformFactory(&platform);
    struct PlatformClock : ZQpn3Clock {
        QPNGUI::HeadlessPlatform* platform = nullptr;
        // The offset of 1000 has no effect on the timeout, which depends only on the difference
        // between two readings.
        uint32_t NowMs() override { return platform->getTicks() + 1000; }
    } clock;
    clock.platform = &platform;
    auto* handler = new RecordingComponentHandler;
    auto* controller = new ZQpn3ControllerWrapper;
    controller->SetClock(&clock);
    // With a null context there is no host to offer a run loop, which is what brings the platform
    // timer into play.
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    EXPECT_TRUE(controller->IsTimerRunning());
    controller->setComponentHandler(handler);
    controller->BeginGuiEdit(3);
    // Advances the platform and, through it, the injected clock to exactly the limit; the gesture
    // is still open until the next tick.
    platform.advance(2000);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"beginEdit 3"});
    platform.advance(kZGestureTimerInterval);
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"beginEdit 3", "endEdit 3"}));
    // Stops the timer while the platform that drives it is still alive.
    controller->terminate();
    EXPECT_FALSE(controller->IsTimerRunning());
    controller->release();
    handler->release();
    // The factory points at a local object, so it is cleared before that object goes out of scope
    // and later tests can't reach it.
    QPNGUI::setPlatformFactory(nullptr);
}

TEST(ControllerMeters, ValuesLandInTheControllersOwnBuffer) {
    Instance plugin(1);
    // Meter ids count from 0x10000000, so this one addresses slot 1 of the meter buffer.
    EXPECT_EQ(plugin.controller->setParamNormalized(0x10000001, 0.375), kResultOk);
    ZVuBuffer* meters = nullptr;
    // The controller answers this code with its own buffer, kept apart from the effect's. A meter
    // value coming from the host therefore doesn't overwrite what the effect holds.
    ASSERT_TRUE(plugin.controller->QueryObject(kZEffectVuBuffer, &meters));
    ASSERT_EQ(meters, plugin.controller->GetVuBuffer());
    EXPECT_NE(meters, plugin.effect()->GetVuBuffer());
    EXPECT_FLOAT_EQ(meters->GetValue(1), 0.375f);
    EXPECT_FLOAT_EQ(meters->GetValue(0), 0.0f);
    // Other codes are the effect's.
    ZParameterStorageBase* storage = nullptr;
    ASSERT_TRUE(plugin.controller->QueryObject(kZEffectParameterStorage, &storage));
    EXPECT_EQ(storage, plugin.storage());
}

TEST(ControllerLayout, MonoAfterStereoRebindsAndTellsTheHost) {
    Instance plugin(1);
    ZParameterStorageBase* storage = plugin.storage();
    plugin.calls().clear();
    // The controller already stands at two channels, yet the message still triggers the full set
    // of host calls, which is why the expected log below holds the sequence twice.
    ASSERT_EQ(plugin.sendAddress(plugin.controllerPoint(), wmq::qpn3::kStereoMessage, plugin.effect()), kResultOk);
    EXPECT_EQ(plugin.controller->GetChannelCount(), 2);
    ASSERT_EQ(plugin.sendAddress(plugin.controllerPoint(), wmq::qpn3::kMonoMessage, plugin.effect()), kResultOk);
    EXPECT_EQ(plugin.controller->GetChannelCount(), 1);
    const std::vector<std::string> once = {"restartComponent 16", "restartComponent 4", "setDirty 0"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(plugin.calls(), twice);
    // The cast gives null for a parameter of another class. The storage is compared with the
    // pointer taken before the messages: the parameters must end up bound to the effect's current
    // storage.
    auto* gain = dynamic_cast<WMQParameter*>(plugin.controller->getParameterObject(kGain));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetStorage(), storage);
}

TEST(ControllerLayout, AStorageOfAnotherSizeIsReportedAndTheListRebuilt) {
    // Static because the hook is a lambda without captures, which can reach only objects of static
    // storage duration. It outlives a run of the test, so it is emptied at the start.
    static std::vector<std::string> reports;
    reports.clear();
    // The hook is process-wide. The previous one is kept and put back at the end, after the
    // plug-in has been destroyed.
    const wmq::AssertHook old = wmq::SetAssertHook([](const char* e, const char*, int32_t) { reports.push_back(e); });
    {
        Instance plugin(1);
        // Declared after the plug-in, so it is destroyed first; the controller must have let go of
        // it by the end of the block.
        ZParameterStorageBase small;
        const ZDisplayFunctions none = {nullptr, nullptr, nullptr};
        const ZParameterTableEntry table[2] = {
            {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "One", "", &none, nullptr, 0, 0},
            {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "Two", "", &none, nullptr, 0, 0},
        };
        // The table's range is 0 to 1, so these plain values are also the normalized ones compared
        // below.
        const float values[2] = {0.25f, 0.75f};
        const ZBankTableEntry bank[] = {{"Only", values}};
        small.Initialize(table, bank, 1, 2);
        // The product has 22 storage parameters and this storage has 2, so the sum no longer
        // matches. The mismatch is reported once, and the list is then rebuilt with 2 parameters
        // and 2 meters, 4 in all.
        plugin.controller->RebindStorage(&small);
        EXPECT_EQ(reports, std::vector<std::string>{"numParams + numVus + numMidiCtrl == numAllParams"});
        ASSERT_EQ(plugin.controller->getParameterCount(), 4);
        for (int32 i = 0; i < 2; ++i) {
            auto* p = dynamic_cast<WMQParameter*>(plugin.controller->getParameterObject(ParamID(i)));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetStorage(), &small);
            EXPECT_FLOAT_EQ(float(p->getNormalized()), values[i]);
        }
        // Back to the effect's own storage before the small one goes.
        plugin.controller->SetStorage(plugin.storage());
    }
    wmq::SetAssertHook(old);
}

TEST(ControllerMessages, AnAddressMustBeEightBytesNamingALiveEffect) {
    RecordingEditor editor;  // outlives the plug-in that knows it
    Instance plugin(1);
    uint8_t good[8], wrongKind[8], stale[8];
    wmq::qpn3::EncodeAddress(plugin.effect(), good);
    // A live object of the wrong kind. The cast fixes which base's address is encoded.
    wmq::qpn3::EncodeAddress(static_cast<const ZEditorLink*>(&editor), wrongKind);
    {
        // The effect exists only inside this block, so the encoded address afterwards names an
        // object that has been destroyed. Rejecting it calls for knowing which effects are alive,
        // not for reading the memory behind it.
        qgain::GainEffect gone(plugin.processor);
        wmq::qpn3::EncodeAddress(&gone, stale);
    }
    struct Row {
        const char* what;
        const void* bytes;
        uint32 size;
    } rows[] = {{"missing", nullptr, 0}, {"four bytes", good, 4}, {"an editor", wrongKind, 8}, {"a gone effect", stale, 8}};
    // These three messages all carry an effect address, so every bad payload is tried on each of
    // them.
    for (const char* id : {wmq::qpn3::kConnectEffectPointer, wmq::qpn3::kStereoMessage,
                           wmq::qpn3::kNumChannelMessage}) {
        for (const Row& row : rows) {
            plugin.calls().clear();
            EXPECT_EQ(plugin.sendTo(plugin.controllerPoint(), id, row.bytes, row.size), kResultFalse)
                << id << " " << row.what;
            // A refused message must leave everything as it was: 22 storage parameters plus 2
            // meters, two channels, and no call to the host.
            EXPECT_EQ(plugin.controller->getParameterCount(), 24) << id << " " << row.what;
            EXPECT_EQ(plugin.controller->GetChannelCount(), 2) << id << " " << row.what;
            EXPECT_TRUE(plugin.calls().empty()) << id << " " << row.what;
        }
    }
    // An unknown message id is refused even with a valid address.
    EXPECT_EQ(plugin.sendTo(plugin.controllerPoint(), "Unknown", good, 8), kResultFalse);
    // Disconnecting needs no address. It drops the effect and the whole parameter list, and a
    // later connect with a good address builds all 24 again.
    EXPECT_EQ(plugin.sendTo(plugin.controllerPoint(), wmq::qpn3::kDisconnectEffectPointer, nullptr, 0), kResultOk);
    EXPECT_EQ(plugin.controller->getParameterCount(), 0);
    EXPECT_EQ(plugin.controller->GetEffect(), nullptr);
    EXPECT_EQ(plugin.sendTo(plugin.controllerPoint(), wmq::qpn3::kConnectEffectPointer, good, 8), kResultOk);
    EXPECT_EQ(plugin.controller->getParameterCount(), 24);
}

// An editor view as the controller sees it: the view faces are not used.
class MeterView : public xhtest::Uncounted<IPlugView>, public ZQpn3EditorViewLink {
public:
    tresult XH_COMCALL isPlatformTypeSupported(FIDString) override { return kResultFalse; }
    tresult XH_COMCALL attached(void*, FIDString) override { return kResultOk; }
    tresult XH_COMCALL removed() override { return kResultOk; }
    tresult XH_COMCALL onWheel(float) override { return kResultFalse; }
    tresult XH_COMCALL onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult XH_COMCALL onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult XH_COMCALL getSize(ViewRect*) override { return kResultFalse; }
    tresult XH_COMCALL onSize(ViewRect*) override { return kResultOk; }
    tresult XH_COMCALL onFocus(TBool) override { return kResultOk; }
    tresult XH_COMCALL setFrame(IPlugFrame*) override { return kResultOk; }
    tresult XH_COMCALL canResize() override { return kResultFalse; }
    tresult XH_COMCALL checkSizeConstraint(ViewRect*) override { return kResultFalse; }
    // Logs each notification in order, so a test can see both what the view was told and how
    // often.
    void SetMeterActive(bool active) override { log.push_back(active ? "meters on" : "meters off"); }
    // Left out of the log, so that the log holds meter switches alone.
    void ParameterChanged(ParamID, ParamValue) override {}
    std::vector<std::string> log;
};

TEST(ControllerMessages, ActiveTakesTheFirstByteTellsTheAttachedViewAndAnswersFalse) {
    Instance plugin(1);
    MeterView view;
    plugin.controller->editorAttached(&view);
    EXPECT_TRUE(plugin.controller->IsProcessorActive());
    // Only the first byte is 0. Reading all eight as one number, or testing whether any is set,
    // would give "active".
    const uint8_t off[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    // The result is kResultFalse although the message takes effect, so a sender can't use it to
    // tell whether the message was understood.
    EXPECT_EQ(plugin.sendTo(plugin.controllerPoint(), wmq::qpn3::kActiveMessage, off, 8), kResultFalse);
    EXPECT_FALSE(plugin.controller->IsProcessorActive());
    // The processor's own setActive sends it.
    plugin.processor->setActive(true);
    EXPECT_TRUE(plugin.controller->IsProcessorActive());
    EXPECT_EQ(view.log, (std::vector<std::string>{"meters off", "meters on"}));
    plugin.controller->editorRemoved(&view);
    // The view is detached by now: the controller's own state still follows the processor, but the
    // view's log stays at two entries.
    plugin.processor->setActive(false);
    EXPECT_FALSE(plugin.controller->IsProcessorActive());
    EXPECT_EQ(view.log.size(), 2u);
}

TEST(ControllerMessages, ActiveReachesEveryOpenViewAfterAnotherCloses) {
    Instance plugin(1);
    MeterView first, second;
    for (MeterView* v : {&first, &second}) {
        // Each view is both added to the controller's views and announced as attached, and the
        // closing view is withdrawn from both in turn.
        plugin.controller->AddEditorView(v);
        plugin.controller->editorAttached(v);
    }
    plugin.processor->setActive(false);
    EXPECT_EQ(first.log, std::vector<std::string>{"meters off"});
    EXPECT_EQ(second.log, std::vector<std::string>{"meters off"});
    // The view attached last closes; the other still follows the processor.
    plugin.controller->RemoveEditorView(&second);
    plugin.controller->editorRemoved(&second);
    // If only the most recently attached view were remembered, the first view would miss this
    // change.
    plugin.processor->setActive(true);
    EXPECT_EQ(first.log, (std::vector<std::string>{"meters off", "meters on"}));
    EXPECT_EQ(second.log.size(), 1u);
    // The view is a local that dies before the plug-in, so the controller must forget it here.
    plugin.controller->RemoveEditorView(&first);
}

TEST(ControllerState, ComponentStateTakesTheStorageValues) {
    Instance plugin(1);
    plugin.storage()->SetNormalizedValue(kGain, 0.125f);
    plugin.storage()->SetNormalizedValue(kMode, 1.0f);
    auto* stream = new MemoryStream;
    // The stream is empty and the call still succeeds: the values come from the effect's storage,
    // which was changed directly above, and not from the stream.
    EXPECT_EQ(plugin.controller->setComponentState(stream), kResultOk);
    EXPECT_EQ(plugin.controller->getState(stream), kResultOk);
    EXPECT_TRUE(stream->bytes().empty());
    stream->release();
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kGain)), 0.125f);
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kMode)), 1.0f);
    // The host parameters are brought up to date without any edit call, since the host itself
    // asked for this.
    EXPECT_TRUE(plugin.calls().empty());
}

TEST(ControllerReport, AllReportsOnlyValuesThatDifferOneReportsItsValue) {
    Instance plugin(1);
    plugin.storage()->SetNormalizedValue(kGain, 0.125f);
    plugin.storage()->SetNormalizedValue(kFirstStep + 2, 0.5f);
    // -1 compares every host parameter with the storage and reports those that differ, each as a
    // complete begin, perform and end. Step parameter kFirstStep + 2 is id 10.
    plugin.controller->ReportParameter(-1);
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 0", "performEdit 0 0.125", "endEdit 0",
                                                        "beginEdit 10", "performEdit 10 0.5", "endEdit 10"}));
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(10)), 0.5f);
    plugin.calls().clear();
    // The host parameter already equals the storage after the report above, yet a report for one
    // named parameter is sent all the same.
    plugin.controller->ReportParameter(kGain);
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"beginEdit 0", "performEdit 0 0.125", "endEdit 0"}));
}

TEST(ControllerXml, OnlyTheGenericRepresentation) {
    Instance plugin(1);
    RepresentationInfo info{};
    std::strcpy(info.name, "Generic");
    auto* stream = new MemoryStream;
    ASSERT_EQ(plugin.controller->getXmlRepresentationStream(info, stream), kResultOk);
    const std::string xml(stream->bytes().begin(), stream->bytes().end());
    EXPECT_NE(xml.find("Main Page"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<cell><layer type=\"knob\" parameterID=\"0\"/></cell>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Adapter Gain Stereo"), std::string::npos) << xml;
    // Both texts are known to be present from the checks above, so this compares real positions:
    // the page title comes before the first cell.
    EXPECT_LT(xml.find("Main Page"), xml.find("<cell>"));
    stream->release();
    // A name in other case, with a character added, or empty: the match must be exact. On refusal
    // nothing may have been written to the stream.
    for (const char* name : {"generic", "Generic2", ""}) {
        std::strcpy(info.name, name);
        auto* other = new MemoryStream;
        EXPECT_EQ(plugin.controller->getXmlRepresentationStream(info, other), kResultFalse) << name;
        EXPECT_TRUE(other->bytes().empty());
        other->release();
    }
}

TEST(ControllerView, NoViewYet) {
    Instance plugin(1);
    // Even the name "editor" gives no view, the same answer as an unknown name, so a caller must
    // be ready for null.
    EXPECT_EQ(plugin.controller->createView("editor"), nullptr);
    EXPECT_EQ(plugin.controller->createView("other"), nullptr);
}

}  // namespace
