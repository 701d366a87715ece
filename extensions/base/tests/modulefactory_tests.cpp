/*
 * Checks the factory built from a class table and the class record built from a GUID, without
 * loading a module. The factory test depends on the global gPluginFactory, which must be null
 * before the first request and is null again once both references are released.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "extbase/modulefactory.h"

using namespace Kestrafin;

namespace {

// Registration needs a create function, but the tests create no instance, so this one is never
// called.
FUnknown* createNothing(void*) {
    return nullptr;
}

PClassInfo2 info(uint32 first, const char8* name) {
    return PClassInfo2(FUID(first, 1, 2, 3).toTUID(), 1, "Service", name, 0, "", "", "", "");
}

}  // namespace

// Registration ends at the first refused entry: "After" is valid, yet the count is 1 and not 2.
TEST(ModuleFactory, AClassThatCannotBeRegisteredLeavesTheOnesBeforeIt) {
    // The second entry has no create function, so the factory refuses it.
    const Ext::ModuleClass entries[] = {
        {info(0x0A, "First"), &createNothing, nullptr},
        {info(0x0B, "Refused"), nullptr, nullptr},
        {info(0x0C, "After"), &createNothing, nullptr},
    };
    // A factory left over from elsewhere would be handed out again in place of one built from
    // these entries.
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

TEST(ModuleFactory, AnExtensionClassRecordHoldsTheIdAsGuidBytesAndOneInstance) {
    // The sixteen bytes all differ, so a swapped or misplaced one shows: 0x0506 must be stored as
    // 06 05, while the last eight keep their order.
    const xh::ids::GuidValue id{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    const PClassInfo2 info = Ext::extensionClassInfo(id, "Service", "Probe", "1.2.3.4");
    // The GUID's bytes as Windows keeps them: the first three fields little-endian.
    const uint8 bytes[16] = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,
                             0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    EXPECT_EQ(std::memcmp(info.cid, bytes, 16), 0);
    EXPECT_EQ(info.cardinality, 1);
    EXPECT_STREQ(info.category, "Service");
    EXPECT_STREQ(info.name, "Probe");
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_STREQ(info.subCategories, "");
    EXPECT_STREQ(info.vendor, "");
    EXPECT_STREQ(info.version, "1.2.3.4");
    EXPECT_STREQ(info.sdkVersion, "");
    // An empty version stays empty; no default takes its place.
    EXPECT_STREQ(Ext::extensionClassInfo(id, "Private", "Probe", "").version, "");
}
