// The channel strip's device side on the module storage base, through its landed template.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chstrip_device_storage.h"
#include "storage_test_support.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhclient/elements.h"

using namespace hwlink_test;
using enum xh::client::Element;

namespace {

using ModuleStripStorage = chstrip::ChStripDeviceStorage<Kestrafin::Module::ZFervParameterStorage>;

TEST(ModuleStripSeam, TheStripsDeviceSideRunsOnTheModuleBase) {
    auto memory = NewMemory();
    ASSERT_TRUE(memory);
    ModuleStripStorage s(::testing::TempDir() + "no-morph-data");
    std::vector<uint8_t> block(512, 0);
    EXPECT_EQ(s.writeMorphBlock("x", block.data(), 512), chstrip::kMorphWriteUnbound);
    EXPECT_FALSE(s.isChannelModified());

    s.setMemoryApi(memory.p);
    s.setChannel(2);
    EXPECT_FALSE(s.isChannelModified());
    ASSERT_EQ(memory->SetValue(xh::client::MorphSystemId, 2, 'K', 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(xh::client::MorphSystemName, 2, 'Z', 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(FxCompAttack, 2, 200, 0, 0, true), S_OK);  // FxCompAttack, off the morph
    char id[4] = {};
    s.readMorphSystemId(id);
    EXPECT_EQ(id[0], 'K');
    char name[256];
    s.readMorphSystemName(name);
    EXPECT_STREQ(name, "Z1 Basic");  // over the default name "M1 Basic"
    EXPECT_TRUE(s.isChannelModified());
    EXPECT_EQ(s.writeMorphBlock("x", block.data(), 512), 2);  // no "KLMD" magic: nothing sent
}

}  // namespace
