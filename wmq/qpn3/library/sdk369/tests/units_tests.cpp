// Units, program lists and EditControllerEx1 with the module's update handler.
#include <gtest/gtest.h>

#include "base/source/updatehandler.h"
#include "qpn/units.h"
#include "qpn3host/hostobjects.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Drives a controller with units and program lists against a recording host. Each test starts with
// one controller holding one list, id 100 in unit 1, with programs 0 and 1. A change to the list
// reaches the controller, its dependent, through the update handler, and the controller tells the
// component handler, whose recorded calls the tests read. The update handler must therefore be in
// place before the list is added and stay until the controller is released.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = new EditControllerEx1;
        // Other tests may have left FObject's handler elsewhere; use the module's.
        previous = FObject::getUpdateHandler();
        FObject::setUpdateHandler(UpdateHandler::instance());
        handler = new qpn3host::RecordingComponentHandler;
        controller->setComponentHandler(handler);
        list = new ProgramListWithPitchNames(u"Kits", 100, 1);
        list->addProgram(u"Kit 1");
        list->addProgram(u"Kit 2");
        // The controller takes over the reference that new gave, so list is only borrowed from
        // here on and TearDown does not release it.
        controller->addProgramList(list);
    }
    void TearDown() override {
        controller->terminate();
        controller->release();
        handler->release();
        // Put back last, because the controller's release takes its registration off the list and
        // needs the same handler that holds it.
        FObject::setUpdateHandler(previous);
    }

    IUpdateHandler* previous = nullptr;
    EditControllerEx1* controller = nullptr;
    qpn3host::RecordingComponentHandler* handler = nullptr;
    ProgramListWithPitchNames* list = nullptr;
};

TEST_F(UnitsTest, OneUpdateHandlerPerModule) {
    UpdateHandler* first = UpdateHandler::instance();
    ASSERT_NE(first, nullptr);
    // Another controller must not swap the module's handler, or the registration made in SetUp
    // would sit in a handler no longer used.
    auto* second = new EditControllerEx1;
    EXPECT_EQ(UpdateHandler::instance(), first);
    second->release();
    // The controller is a dependent of its list.
    EXPECT_EQ(first->countDependencies(list), 1u);
}

TEST_F(UnitsTest, PitchNamesNotifyTheHostOnce) {
    EXPECT_TRUE(list->setPitchName(0, 36, u"Kick"));
    EXPECT_TRUE(list->setPitchName(0, 36, u"Kick"));  // same name: no notification
    // Two calls leave one entry: 100 is the list's id, and the second number is -1 although only
    // program 0 changed.
    ASSERT_EQ(handler->calls, std::vector<std::string>{"notifyProgramListChange 100 -1"});
    EXPECT_TRUE(list->setPitchName(0, 36, u"Bass Drum"));
    EXPECT_EQ(handler->calls.size(), 2u);
    EXPECT_FALSE(list->removePitchName(0, 38));  // no name there: nothing told
    EXPECT_EQ(handler->calls.size(), 2u);
    EXPECT_TRUE(list->removePitchName(0, 36));
    EXPECT_EQ(handler->calls.size(), 3u);
    EXPECT_FALSE(list->setPitchName(2, 36, u"X"));

    String128 name{};
    // Program 0 lost its only pitch name above, so it counts as having none.
    EXPECT_EQ(controller->hasProgramPitchNames(100, 0), kResultFalse);
    list->setPitchName(1, 40, u"Snare");
    EXPECT_EQ(controller->hasProgramPitchNames(100, 1), kResultOk);
    ASSERT_EQ(controller->getProgramPitchName(100, 1, 40, name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Snare");
    EXPECT_EQ(controller->getProgramPitchName(100, 1, 41, name), kResultFalse);
    EXPECT_EQ(controller->getProgramPitchName(101, 1, 40, name), kResultFalse);
}

TEST_F(UnitsTest, HostWithoutUnitHandler) {
    // This host offers no unit handler, so a selection cannot be reported, but pitch names are
    // still stored and setPitchName still answers true.
    auto* plain = new qpn3host::RecordingComponentHandler(true, false);
    controller->setComponentHandler(plain);
    EXPECT_EQ(controller->notifyUnitSelection(), kResultFalse);
    EXPECT_TRUE(list->setPitchName(0, 36, u"Kick"));
    EXPECT_TRUE(plain->calls.empty());
    controller->setComponentHandler(handler);
    plain->release();
    controller->selectUnit(7);
    EXPECT_EQ(controller->notifyUnitSelection(), kResultOk);
    EXPECT_EQ(handler->calls.back(), "notifyUnitSelection 7");
}

TEST_F(UnitsTest, UnitsAndProgramListQueries) {
    EXPECT_TRUE(controller->addUnit(new Unit(u"Root", 0, kNoParentUnitId)));
    // A null name is accepted and reads back as an empty string.
    EXPECT_TRUE(controller->addUnit(new Unit(nullptr, 1, 0, 100)));
    UnitInfo unit{};
    ASSERT_EQ(controller->getUnitInfo(1, &unit), kResultOk);
    EXPECT_EQ(unit.name[0], 0);
    EXPECT_EQ(unit.programListId, 100);
    EXPECT_EQ(controller->getUnitInfo(2, &unit), kInvalidArgument);

    // selectUnit stores any id.
    EXPECT_EQ(controller->selectUnit(7), kResultOk);
    EXPECT_EQ(controller->getSelectedUnit(), 7);

    ProgramListInfo info{};
    // Lists are looked up by position, not id: 0 finds list 100, while -1 and 1 are out of range.
    EXPECT_EQ(controller->getProgramListInfo(-1, &info), kResultFalse);
    EXPECT_EQ(controller->getProgramListInfo(1, &info), kResultFalse);
    ASSERT_EQ(controller->getProgramListInfo(0, &info), kResultOk);
    EXPECT_EQ(info.id, 100);
    EXPECT_EQ(info.programCount, 2);
    EXPECT_EQ(std::u16string(info.name), u"Kits");

    String128 name{};
    ASSERT_EQ(controller->getProgramName(100, 1, name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Kit 2");
    EXPECT_EQ(controller->getProgramName(100, 2, name), kResultFalse);
    EXPECT_EQ(controller->getProgramName(5, 0, name), kResultFalse);
    // A null buffer is an invalid argument, while an unknown list or program gives kResultFalse.
    EXPECT_EQ(controller->getProgramName(100, 0, nullptr), kInvalidArgument);

    // The first value of an attribute stays; an empty value is not reported.
    EXPECT_TRUE(list->setProgramInfo(0, "Style", u"Rock"));
    // True here does not mean the value was stored, since Rock is kept.
    EXPECT_TRUE(list->setProgramInfo(0, "Style", u"Jazz"));
    EXPECT_TRUE(list->setProgramInfo(0, "Empty", u""));
    EXPECT_FALSE(list->setProgramInfo(2, "Style", u"Pop"));
    ASSERT_EQ(controller->getProgramInfo(100, 0, "Style", name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Rock");
    EXPECT_EQ(controller->getProgramInfo(100, 0, "Empty", name), kResultFalse);
    EXPECT_EQ(controller->getProgramInfo(100, 0, "Missing", name), kResultFalse);

    EXPECT_EQ(controller->getUnitByBus(kAudio, kInput, 0, 0, nullptr), kResultFalse);
    EXPECT_EQ(controller->setUnitProgramData(100, 0, nullptr), kResultFalse);
}

TEST_F(UnitsTest, ProgramChangeParameterFollowsRenames) {
    auto* parameter = static_cast<StringListParameter*>(list->getParameter());
    EXPECT_EQ(list->getParameter(), parameter);
    EXPECT_EQ(parameter->getInfo().id, 100u);
    EXPECT_EQ(parameter->getInfo().flags, 0x8009);
    EXPECT_EQ(parameter->getInfo().unitId, 1);
    // Two programs make one step: 2 - 1 = 1.
    EXPECT_EQ(parameter->getInfo().stepCount, 1);

    EXPECT_EQ(controller->setProgramName(100, 1, u"Brushes"), kResultOk);
    EXPECT_EQ(controller->setProgramName(100, 2, u"X"), kResultFalse);
    EXPECT_EQ(controller->setProgramName(7, 0, u"X"), kResultFalse);
    String128 text{};
    // 1.0 is the top step, index 1, so the parameter made before the rename has to show the new
    // name.
    parameter->toString(1.0, text);
    EXPECT_EQ(std::u16string(text), u"Brushes");

    // A copy keeps names but no infos and no parameter.
    list->setProgramInfo(0, "Style", u"Rock");
    ProgramList copy(*list);
    EXPECT_EQ(copy.getCount(), 2);
    EXPECT_EQ(copy.getProgramInfo(0, "Style", text), kResultFalse);
    // The copy makes a parameter of its own, which is released separately from the first list's.
    auto* own = copy.getParameter();
    EXPECT_NE(own, parameter);
    own->release();
    parameter->release();
}

TEST_F(UnitsTest, DestroyedControllerLeavesItsLists) {
    auto* other = new EditControllerEx1;
    // addProgramList takes over a reference, and the fixture's controller already owns the first,
    // so the second controller needs one more.
    list->addRef();
    other->addProgramList(list);
    UpdateHandler* updates = UpdateHandler::instance();
    EXPECT_EQ(updates->countDependencies(list), 2u);
    other->release();
    // Only the fixture's controller is left; a registration that outlived its controller would
    // send the next change to a deleted object.
    EXPECT_EQ(updates->countDependencies(list), 1u);
}

}  // namespace
