// Parameters, the parameter container and the edit controller's host-facing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qpn/editcontroller.h"
#include "qpn3host/hostobjects.h"
#include "update_fixtures.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Formats the value passed in, not the parameter's stored one. The buffer starts zeroed, and the
// result ends at the first terminator.
std::u16string text(const Parameter& p, ParamValue v) {
    String128 out{};
    p.toString(v, out);
    return out;
}

TEST(Parameter, SetNormalizedClampsAndNotifiesOnChange) {
    sdktest::LocalHandler h;
    sdktest::Dependent watcher;
    // Created on the heap and given up with release(), as it is a reference-counted object. The
    // tests that need no dependents put theirs on the stack.
    auto* p = new Parameter(u"Gain", 1);
    h->addDependent(p, &watcher);

    // 1.7 is clamped to 1.0, which differs from the initial value, so the call returns true and
    // the watcher is told once.
    EXPECT_TRUE(p->setNormalized(1.7));
    EXPECT_EQ(p->getNormalized(), 1.0);
    ASSERT_EQ(watcher.updates.size(), 1u);
    EXPECT_EQ(watcher.updates[0].second, IDependent::kChanged);
    // Setting the value already stored returns false and sends no update. Together with the
    // refused NaN below, this keeps the count at two after four calls.
    EXPECT_FALSE(p->setNormalized(1.0));
    EXPECT_TRUE(p->setNormalized(-3));
    EXPECT_EQ(p->getNormalized(), 0.0);
    // NaN is refused: nothing stored, nobody told.
    EXPECT_FALSE(p->setNormalized(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(p->getNormalized(), 0.0);
    EXPECT_EQ(watcher.updates.size(), 2u);

    // The watcher is taken off first, so the handler keeps no entry for a parameter that is about
    // to go away.
    h->removeDependent(p, &watcher);
    p->release();
}

TEST(Parameter, TheConstructorsAndTheContainerFillTheInfoFromTheParts) {
    // The two constructors and addParameter() take the parts in different orders: here the id
    // follows the title, whereas addParameter() takes units, steps, default and flags before it.
    // Ids, step counts and units differ within each call, so a mix-up would show.
    auto* plain = new Parameter(u"Gain", 7, u"dB", 0.25, 4, ParameterInfo::kIsBypass, 3, u"G");
    // Range 20..220 Hz with 120 as default: (120 - 20) / 200 = 0.5 normalised.
    auto* range = new RangeParameter(u"Freq", 9, u"Hz", 20., 220., 120., 0, ParameterInfo::kCanAutomate, 2, u"F");
    ParameterContainer container;
    Parameter* made = container.addParameter(u"Mix", u"%", 2, 0.75, ParameterInfo::kIsReadOnly, 11, 4, u"M");
    ASSERT_NE(made, nullptr);
    struct Case {
        Parameter* p;
        ParamID id;
        std::u16string title, units, shortTitle;
        int32 steps, flags;
        UnitID unit;
        ParamValue value;
    } const cases[] = {
        {plain, 7, u"Gain", u"dB", u"G", 4, ParameterInfo::kIsBypass, 3, 0.25},
        {range, 9, u"Freq", u"Hz", u"F", 0, ParameterInfo::kCanAutomate, 2, 0.5},
        {made, 11, u"Mix", u"%", u"M", 2, ParameterInfo::kIsReadOnly, 4, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title.begin(), c.title.end()));
        const ParameterInfo& info = c.p->getInfo();
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(std::u16string(info.title), c.title);
        EXPECT_EQ(std::u16string(info.units), c.units);
        EXPECT_EQ(std::u16string(info.shortTitle), c.shortTitle);
        EXPECT_EQ(info.stepCount, c.steps);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.unitId, c.unit);
        // Covers the default and the current value alike: a fresh parameter starts at its default.
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, c.value);
        EXPECT_DOUBLE_EQ(c.p->getNormalized(), c.value);
    }
    // The third parameter was made by the container and belongs to it, so only the two created
    // here are released.
    plain->release();
    range->release();
}

TEST(Parameter, PlainParameterText) {
    // A step count of 1 turns the text into On and Off. The limit is strict: 0.5 still reads Off.
    Parameter onOff(u"Bypass", 0, nullptr, 0., 1);
    EXPECT_EQ(text(onOff, 0.51), u"On");
    EXPECT_EQ(text(onOff, 0.5), u"Off");

    Parameter plain(u"Mix", 2, nullptr, 0.25);
    EXPECT_EQ(text(plain, 0.5), u"0.5000");
    ParamValue v = -1;
    // Leading blanks are skipped before the number is read. The -1 set above lies outside the
    // normalised range, so a result that was not written would show.
    EXPECT_TRUE(plain.fromString(u" 0.75", v));
    EXPECT_EQ(v, 0.75);
    // Text without a number keeps the current value.
    v = -1;
    EXPECT_TRUE(plain.fromString(u"loud", v));
    EXPECT_EQ(v, 0.25);
    // Text of blanks alone is refused, unlike a word without a number, which succeeds with the
    // current value.
    EXPECT_FALSE(plain.fromString(u"   ", v));

    // A title longer than the field is cut and terminated.
    const std::u16string longTitle(200, u't');
    // Of the 200 characters 127 are kept, which leaves the last place of the 128-character field
    // for the terminator.
    Parameter cut(longTitle.c_str(), 3);
    EXPECT_EQ(std::u16string(cut.getInfo().title), std::u16string(127, u't'));
}

TEST(RangeParameter, ContinuousRange) {
    // 20..20000 Hz, default 1000: normalised (1000 - 20) / 19980.
    RangeParameter freq(u"Frequency", 0, u"Hz", 20., 20000., 1000.);
    EXPECT_DOUBLE_EQ(freq.getNormalized(), 980. / 19980.);
    EXPECT_DOUBLE_EQ(freq.getInfo().defaultNormalizedValue, 980. / 19980.);
    // 20 + 19980 * 0.5 = 10010
    EXPECT_EQ(text(freq, 0.5), u"10010.0000");
    EXPECT_DOUBLE_EQ(freq.toPlain(0.25), 5015.);  // 20 + 4995

    struct Case {
        const char16_t* in;
        double expected;
    };
    for (const Case& c : {Case{u"50000", 1.0},                       // clamped to the maximum
                          Case{u"5", 0.0},                           // clamped to the minimum
                          Case{u"10010", 0.5},                       // (10010 - 20) / 19980
                          Case{u"bright", 980. / 19980.}}) {         // no number: current value
        ParamValue v = -1;
        // The failure message shows the first two code units. The shortest input, "5", has exactly
        // two when its terminator is counted.
        EXPECT_TRUE(freq.fromString(c.in, v)) << std::string(c.in, c.in + 2);
        EXPECT_DOUBLE_EQ(v, c.expected);
    }
}

TEST(RangeParameter, SteppedRange) {
    // 0..10 in 10 steps.
    RangeParameter steps(u"Steps", 1, nullptr, 0., 10., 5., 10);
    EXPECT_EQ(steps.toPlain(1.0), 10.);  // (10 + 1) * 1.0 = 11, at most 10
    EXPECT_EQ(steps.toPlain(0.35), 3.);  // trunc(11 * 0.35 = 3.85)
    // With steps the text is a whole number, while the continuous range above prints four
    // decimals.
    EXPECT_EQ(text(steps, 0.35), u"3");
    ParamValue v = -1;
    EXPECT_TRUE(steps.fromString(u"7", v));
    EXPECT_DOUBLE_EQ(v, 0.7);  // (7 - 0) / 10
    EXPECT_TRUE(steps.fromString(u"12", v));
    EXPECT_DOUBLE_EQ(v, 1.2);  // stepped text is not clamped
    EXPECT_TRUE(steps.fromString(u"many", v));
    EXPECT_DOUBLE_EQ(v, 0.5);  // current value (default 5)
    // NaN maps to the minimum of the range.
    EXPECT_EQ(steps.toPlain(std::numeric_limits<double>::quiet_NaN()), 0.);

    // A range with a single step also reads On and Off instead of showing its plain value.
    RangeParameter toggle(u"Toggle", 2, nullptr, 0., 1., 0., 1);
    EXPECT_EQ(text(toggle, 0.6), u"On");
}

TEST(RangeParameter, SteppedRangeCountsStepsFromItsMinimum) {
    // 5..25 in 10 steps: plain = 5 + k with k = trunc(11 * n) at most 10; a plain value
    // normalises as (p - 5) / 10, the step count, not the span of 20.
    RangeParameter steps(u"Offset", 1, nullptr, 5., 25., 5., 10);
    EXPECT_EQ(steps.toPlain(0.95), 15.);                // 11 * 0.95 = 10.45 -> 10
    EXPECT_EQ(steps.toPlain(0.5), 10.);                 // 11 * 0.5 = 5.5 -> 5
    EXPECT_EQ(text(steps, 0.95), u"15");
    EXPECT_DOUBLE_EQ(steps.toNormalized(12.), 0.7);     // (12 - 5) / 10
    ParamValue v = -1;
    EXPECT_TRUE(steps.fromString(u"12", v));
    EXPECT_DOUBLE_EQ(v, 0.7);

    // A range beyond the 64-bit integers: the text saturates instead of wrapping.
    RangeParameter huge(u"Huge", 2, nullptr, 1e30, 2e30, 1e30, 10);
    // The plain value 1e30 is far above 2^63 - 1, so the text stops at the largest 64-bit integer.
    EXPECT_EQ(text(huge, 0.0), u"9223372036854775807");
    RangeParameter hugeNegative(u"Low", 3, nullptr, -2e30, -1e30, -2e30, 10);
    EXPECT_EQ(text(hugeNegative, 0.0), u"-9223372036854775808");
    EXPECT_TRUE(hugeNegative.fromString(u"x", v));  // no number: the current value, 2^63 below 0
    // Subtracting the minimum of -2e30 turns into the + 2e30, and 10 is the step count. The result
    // is about 2e29, since stepped text is not clamped.
    EXPECT_DOUBLE_EQ(v, (-0x1p63 + 2e30) / 10);
}

TEST(StringListParameter, ThreeStrings) {
    StringListParameter list(u"Mode", 2);
    // The step count is the number of strings less one, so an empty list gives -1 and three
    // appended strings bring it to 2.
    EXPECT_EQ(list.getInfo().stepCount, -1);
    for (const char16_t* s : {u"A", u"B", u"C"}) list.appendString(s);
    EXPECT_EQ(list.getInfo().stepCount, 2);
    EXPECT_EQ(text(list, 0.5), u"B");  // trunc(3 * 0.5 = 1.5)
    EXPECT_EQ(text(list, 1.0), u"C");  // 3, at most 2
    EXPECT_EQ(text(list, 0.0), u"A");
    EXPECT_EQ(text(list, 0.34), u"B");  // trunc(3 * 0.34 = 1.02)
    ParamValue v = -1;
    EXPECT_TRUE(list.fromString(u"C", v));
    EXPECT_DOUBLE_EQ(v, 1.0);  // 2 / 2
    EXPECT_TRUE(list.fromString(u"B", v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Text that matches no entry fails instead of falling back to the current value as numeric
    // parameters do.
    EXPECT_FALSE(list.fromString(u"D", v));
    EXPECT_FALSE(list.fromString(u"", v));

    EXPECT_TRUE(list.replaceString(1, u"Bee"));
    EXPECT_EQ(text(list, 0.5), u"Bee");
    // Index 3 equals the number of strings and is already out of range.
    EXPECT_FALSE(list.replaceString(3, u"X"));
    EXPECT_FALSE(list.replaceString(-1, u"X"));
}

TEST(ParameterContainer, IdsAndIndexes) {
    ParameterContainer container;
    EXPECT_EQ(container.getParameter(0), nullptr);
    for (int i = 0; i < 3; ++i) container.addParameter(u"P", nullptr, 0, 0., 0, i);
    // An id of -1 lets the container choose. With three parameters present the new one gets 3, the
    // count before it was added.
    Parameter* added = container.addParameter(u"Next", nullptr, 0, 0., 0, -1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getInfo().id, 3u);
    // The cast picks the overload that takes a title. A null title creates nothing, which the
    // count of 5 below confirms.
    EXPECT_EQ(container.addParameter(static_cast<const TChar*>(nullptr)), nullptr);

    // The same id twice: both counted, the later one found.
    Parameter* later = container.addParameter(u"Again", nullptr, 0, 0., 0, 1);
    EXPECT_EQ(container.getParameterCount(), 5);
    EXPECT_EQ(container.getParameter(1), later);
    // The lookup by id has to be emptied along with the list; otherwise id 1 would still lead to a
    // removed parameter.
    container.removeAll();
    EXPECT_EQ(container.getParameterCount(), 0);
    EXPECT_EQ(container.getParameter(1), nullptr);
}

// Gives the test access to the inherited container, so that parameters can be added from outside
// the controller.
class TestController : public EditController {
public:
    ParameterContainer& params() { return parameters; }
};

TEST(EditController, HostFacingOperations) {
    auto* controller = new TestController;
    ParameterInfo info{};
    // With no parameters even index 0 is refused. The info pointer is valid here, so the index is
    // the cause.
    EXPECT_EQ(controller->getParameterInfo(0, &info), kInvalidArgument);
    // The container takes over the new parameter, which is why the test never releases it.
    controller->params().addParameter(new RangeParameter(u"Freq", 5, u"Hz", 20., 20000., 1000.));
    EXPECT_EQ(controller->getParameterCount(), 1);
    ASSERT_EQ(controller->getParameterInfo(0, &info), kResultOk);
    EXPECT_EQ(info.id, 5u);
    EXPECT_EQ(controller->getParameterInfo(1, &info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, &info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(0, nullptr), kInvalidArgument);

    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(5, 0.5), 10010.);
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(5, 10010.), 0.5);
    // An unknown id is handled differently by each call: the conversion passes the value through,
    // reading gives 0 and setting returns kResultFalse.
    EXPECT_EQ(controller->normalizedParamToPlain(6, 0.3), 0.3);  // unknown id: unchanged
    EXPECT_EQ(controller->getParamNormalized(6), 0.);
    EXPECT_EQ(controller->setParamNormalized(6, 0.3), kResultFalse);
    EXPECT_EQ(controller->setParamNormalized(5, 0.5), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(5), 0.5);
    EXPECT_EQ(controller->getParameterInfoByTag(6, info), kResultFalse);

    // Without handlers: edits are lost, handler-2 requests not implemented.
    EXPECT_EQ(controller->beginEdit(5), kResultFalse);
    EXPECT_EQ(controller->setDirty(1), kNotImplemented);

    auto* handler = new qpn3host::RecordingComponentHandler(/*offerHandler2=*/false);
    EXPECT_EQ(controller->setComponentHandler(handler), kResultOk);
    // One reference belongs to the test and one to the controller.
    EXPECT_EQ(handler->refCount(), 2);
    EXPECT_EQ(controller->setComponentHandler(handler), kResultOk);
    EXPECT_EQ(handler->refCount(), 2);  // the same handler: no new reference
    EXPECT_EQ(controller->performEdit(5, 0.25), kResultOk);
    // This handler was created without the second interface, so group edits stay unimplemented
    // while performEdit() reaches it.
    EXPECT_EQ(controller->startGroupEdit(), kNotImplemented);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"performEdit 5 0.25"});
    // Setting null gives up the controller's reference, which takes the count from 2 back to 1.
    EXPECT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(handler->refCount(), 1);

    auto* full = new qpn3host::RecordingComponentHandler;
    controller->setComponentHandler(full);
    EXPECT_EQ(full->refCount(), 3);  // handler and handler 2
    EXPECT_EQ(controller->setDirty(1), kResultOk);
    EXPECT_EQ(controller->requestOpenEditor(), kResultOk);
    // requestOpenEditor() was called without a name and passed on "editor" as the default.
    EXPECT_EQ(full->calls, (std::vector<std::string>{"setDirty 1", "requestOpenEditor editor"}));
    // terminate() gives back both handler references, 3 down to 1, and empties the parameter
    // container.
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(full->refCount(), 1);
    EXPECT_EQ(controller->getParameterCount(), 0);

    // Set through an instance but read through the class, so the mode is shared by all
    // controllers. It is set to circular afterwards so that linear mode does not carry over into
    // other tests.
    EXPECT_EQ(controller->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(EditController::getHostKnobMode(), kLinearMode);
    controller->setKnobMode(kCircularMode);
    EXPECT_EQ(controller->openHelp(0), kResultFalse);
    EXPECT_EQ(controller->createView("editor"), nullptr);

    // The controller has let go of both handlers by now, so these calls drop the references the
    // test got from creating them.
    full->release();
    handler->release();
    controller->release();
}

}  // namespace
