#include <gtest/gtest.h>

#include "extbase/modulefactory.h"

using namespace Kestrafin;

namespace {

FUnknown* createNothing(void*) {
    return nullptr;
}

PClassInfo2 info(uint32 first, const char8* name) {
    return PClassInfo2(FUID(first, 1, 2, 3).toTUID(), 1, "Service", name, 0, "", "", "", "");
}

}  // namespace

TEST(ModuleFactory, AClassThatCannotBeRegisteredLeavesTheOnesBeforeIt) {
    // The second entry has no create function, so the factory refuses it.
    const Ext::ModuleClass entries[] = {
        {info(0x0A, "First"), &createNothing, nullptr},
        {info(0x0B, "Refused"), nullptr, nullptr},
        {info(0x0C, "After"), &createNothing, nullptr},
    };
    ASSERT_EQ(gPluginFactory, nullptr);
    IPluginFactory* factory = Ext::moduleFactory({entries, 3});
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->countClasses(), 1);
    PClassInfo first{};
    ASSERT_EQ(factory->getClassInfo(0, &first), kResultOk);
    EXPECT_STREQ(first.name, "First");
    // Later requests get the same factory.
    IPluginFactory* again = Ext::moduleFactory({entries, 3});
    EXPECT_EQ(again, factory);
    again->release();
    factory->release();
    EXPECT_EQ(gPluginFactory, nullptr);
}
