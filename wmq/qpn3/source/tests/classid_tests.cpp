// Class ids, id texts, the module's factory export and the framework factory's lifetime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../../common/misc/tests/assert_capture.h"
#include "base/source/pluginfactory.h"
#include "interfaces/iaudioprocessor.h"
#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"
#include "probeplugin.h"
#include "xh/effect_class_ids.h"
#include "zqpn3classid.h"
#include "zqpn3pluginfactory.h"
#include "zwmqfactory.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

std::string digits(const FUID& id) {
    char text[33] = {};
    id.toString(text);
    return text;
}

// Restores the probe's description after a test.
struct DescriptionGuard {
    probe::Description saved = probe::gDescription;
    ~DescriptionGuard() { probe::gDescription = saved; }
};

TEST(ClassId, NameRuleDigits) {
    DescriptionGuard guard;
    struct Case {
        uint32_t id;
        const char* name;
        const char* alternate;
        bool controller;
        const char* expected;
    };
    const Case cases[] = {
        // "QPN" = 51 50 4E; 0x6373744D; "abc" = 61 62 63, six "00" pairs pad to nine bytes.
        {0x6373744D, "Abc", nullptr, false, "51504E6373744D616263000000000000"},
        // The controller differs only in the third pair: "QPE" = 51 50 45.
        {0x6373744D, "Abc", nullptr, true, "5150456373744D616263000000000000"},
        // Only nine bytes count: "xh ch str" = 78 68 20 63 68 20 73 74 72; the alternate
        // name takes the place of the given one.
        {0x6373744D, "Kaleo Strip [m]", "XH Ch Strip [m]", false, "51504E6373744D786820636820737472"},
        // Bytes above 0x7F give two digits each and are not lower-cased: C3 89 is "É".
        {0x01020304, "\xC3\x89Z", nullptr, false, "51504E01020304C3897A000000000000"},
        // 0xC9 ("É" in Windows-1252) stays C9; only ASCII letters are lower-cased.
        {0xFFFFFFFF, "\xC9QZ", nullptr, true, "515045FFFFFFFFC9717A000000000000"},
    };
    for (const Case& c : cases) {
        probe::gDescription.alternateName = c.alternate;
        FUID id;
        MakeClassId(id, c.id, c.name, c.controller);
        EXPECT_EQ(digits(id), c.expected) << c.name;
    }
}

// Every row of the effect class-id table: the id and the name give the row's processor text
// and, with "QPE" in place of "QPN", the controller id.
TEST(ClassId, EffectTableRows) {
    DescriptionGuard guard;
    probe::gDescription.alternateName = nullptr;
    for (const xh::ids::effects::EffectClassRow& row : xh::ids::effects::kEffectClasses) {
        FUID processor, controller;
        MakeClassId(processor, row.uniqueId, row.name, false);
        MakeClassId(controller, row.uniqueId, row.name, true);
        EXPECT_EQ(digits(processor), row.processorIdText) << row.name;
        EXPECT_EQ(digits(controller), "515045" + std::string(row.processorIdText + 6)) << row.name;
    }
}

TEST(ClassId, GuidByteLayout) {
    FUID id;
    MakeClassId(id, 0x6373744D, "Abc", false);
    // 51504E63 little-endian, 7374 and 4D61 little-endian, then 62 63 00 ... in order.
    const unsigned char expected[16] = {0x63, 0x4E, 0x50, 0x51, 0x74, 0x73, 0x61, 0x4D,
                                        0x62, 0x63, 0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(id.toTUID(), expected, 16), 0);
}

TEST(ClassId, IdTextsOfTheProduct) {
    DescriptionGuard guard;
    wmqtest::AssertCapture capture;
    probe::gDescription.processorIdText = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
    probe::gDescription.controllerIdText = "0fedcba987654321 0fedcba987654321";
    FUID processor, controller;
    MakeClassId(processor, 1, "Abc", false);
    MakeClassId(controller, 1, "Abc", true);
    EXPECT_EQ(digits(processor), "123456789ABCDEF0123456789ABCDEF0");
    EXPECT_EQ(digits(controller), "0FEDCBA9876543210FEDCBA987654321");
    EXPECT_TRUE(capture.reports.empty());

    // Only one of the two: reported, and the name rule applies.
    probe::gDescription.controllerIdText = nullptr;
    MakeClassId(processor, 0x6373744D, "Abc", false);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].expression, "!((efffctFUID != 0) ^ (controllerFUID != 0))");
    EXPECT_EQ(capture.reports[0].file, "wmq/qpn3/source/zqpn3effectwrapper");
    EXPECT_EQ(digits(processor), "51504E6373744D616263000000000000");
}

TEST(ClassId, ParseUidString) {
    wmqtest::AssertCapture capture;
    FUID braces, bare;
    ParseUidString("{12345678-9ABC-DEF0-1234-56789ABCDEF0}", braces);
    ParseUidString("123456789abcdef0123456789abcdef0", bare);
    EXPECT_TRUE(braces == bare);
    EXPECT_EQ(digits(bare), "123456789ABCDEF0123456789ABCDEF0");
    EXPECT_TRUE(capture.reports.empty());

    // 31 digits and null: reported, the id unchanged.
    ParseUidString("123456789abcdef0123456789abcdef", bare);
    ParseUidString(nullptr, bare);
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[0].expression, "uidStr.size() == 32");
    EXPECT_EQ(capture.reports[1].expression, "inUIDString");
    EXPECT_TRUE(braces == bare);
}

// The factory export, released after each test so that the next builds anew.
class FactoryExport : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(gPluginFactory, nullptr); }
};

TEST_F(FactoryExport, RecordsOfBothClasses) {
    IPluginFactory* factory = GetPluginFactory();
    ASSERT_NE(factory, nullptr);
    // A second call hands out the same factory with one more reference: 1 + 1 + this addRef.
    IPluginFactory* again = GetPluginFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->addRef(), 3u);
    factory->release();
    again->release();

    PFactoryInfo info;
    factory->getFactoryInfo(&info);
    EXPECT_STREQ(info.vendor, "Teskar");
    EXPECT_STREQ(info.url, "https://www.teskar.example");
    EXPECT_STREQ(info.email, "support@teskar.example");
    EXPECT_EQ(info.flags, 16);

    ASSERT_EQ(factory->countClasses(), 2);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 processor, controller;
    ASSERT_EQ(factory2->getClassInfo2(0, &processor), kResultOk);
    ASSERT_EQ(factory2->getClassInfo2(1, &controller), kResultOk);

    FUID processorId, controllerId;
    MakeClassId(processorId, probe::gDescription.uniqueId, "Probe Gain", false);
    MakeClassId(controllerId, probe::gDescription.uniqueId, "Probe Gain", true);
    EXPECT_TRUE(processorId == processor.cid);
    EXPECT_TRUE(controllerId == controller.cid);
    EXPECT_EQ(processor.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(controller.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(processor.category, "Audio Module Class");
    EXPECT_STREQ(controller.category, "Component Controller Class");
    EXPECT_STREQ(processor.name, "Probe Gain");
    EXPECT_STREQ(controller.name, "Probe Gain Controller");
    EXPECT_EQ(processor.classFlags, 1u);
    EXPECT_EQ(controller.classFlags, 0u);
    EXPECT_STREQ(processor.subCategories, "Fx|Tools");
    EXPECT_STREQ(controller.subCategories, "Fx|Tools");
    EXPECT_STREQ(processor.vendor, "");
    EXPECT_STREQ(processor.version, "1.0.0.1");
    EXPECT_STREQ(controller.sdkVersion, "QPN 3.6.9");

    // The processor names the controller class the factory lists.
    IAudioProcessor* audio = nullptr;
    ASSERT_EQ(factory->createInstance(processor.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&audio)), kResultOk);
    FUnknownPtr<IComponent> component(audio);
    TUID named{};
    ASSERT_EQ(component->getControllerClassId(named), kResultOk);
    EXPECT_TRUE(controllerId == named);
    component = nullptr;
    audio->release();
    factory->release();
}

TEST_F(FactoryExport, LongTextsAreCut) {
    DescriptionGuard guard;
    const std::string longName(100, 'n');
    const std::string longVendor(100, 'v');
    probe::gDescription.name = longName.c_str();
    probe::gDescription.vendor = longVendor.c_str();
    IPluginFactory* factory = GetPluginFactory();
    PFactoryInfo info;
    factory->getFactoryInfo(&info);
    EXPECT_EQ(std::string(info.vendor), std::string(63, 'v'));
    PClassInfo2 controller;
    FUnknownPtr<IPluginFactory2>(factory)->getClassInfo2(1, &controller);
    EXPECT_EQ(std::string(controller.name), std::string(63, 'n'));
    factory->release();
}

TEST_F(FactoryExport, FrameworkFactoryLivesWhileHalvesDo) {
    IPluginFactory* factory = GetPluginFactory();
    PClassInfo processor, controller;
    factory->getClassInfo(0, &processor);
    factory->getClassInfo(1, &controller);
    const int32_t created = probe::gFactoriesCreated;
    const int32_t deleted = probe::gFactoriesDeleted;

    FUnknown* halves[3] = {};
    ASSERT_EQ(factory->createInstance(processor.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&halves[0])), kResultOk);
    ASSERT_EQ(factory->createInstance(processor.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&halves[1])), kResultOk);
    ASSERT_EQ(factory->createInstance(controller.cid, IEditController::iid, reinterpret_cast<void**>(&halves[2])), kResultOk);
    EXPECT_EQ(probe::gFactoriesCreated, created + 1);
    ASSERT_NE(ZWmqFactory::GetInstance(), nullptr);
    EXPECT_EQ(ZWmqFactory::GetInstance()->GetRefCount(), 3);
    halves[0]->release();
    halves[2]->release();
    EXPECT_EQ(probe::gFactoriesDeleted, deleted);
    halves[1]->release();
    EXPECT_EQ(probe::gFactoriesDeleted, deleted + 1);
    EXPECT_EQ(ZWmqFactory::GetInstance(), nullptr);

    // A later half makes a new one.
    FUnknown* later = nullptr;
    factory->createInstance(controller.cid, IEditController::iid, reinterpret_cast<void**>(&later));
    EXPECT_EQ(probe::gFactoriesCreated, created + 2);
    later->release();
    EXPECT_EQ(probe::gFactoriesDeleted, deleted + 2);
    factory->release();
}

}  // namespace
