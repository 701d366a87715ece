// The linked editors: the strip's morph-data library on the linked storage, the editor view's
// parameter finder, device changes as editor message 20000, and the strip editor's cover,
// morph data and modified look as the device and the host extension move.
#include <string>
#include <vector>

#include "link_test_support.h"
#include "zchannel_stripeffect.h"
#include "zchannel_striplinkedstorage.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

class LinkedEditor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pair.processorStarted, kResultOk); }
    Link::ZNXQpn3ControllerWrapper& controller() { return *pair.controller; }

    LinkHost host;
    LinkedPair pair{host};
};

// The strip effect and its morph-data button find the library on the linked storage as on
// the plug-in's own.
TEST_F(LinkedEditor, TheStripEffectFindsTheLibraryOfTheLinkedStorage) {
    auto* storage = dynamic_cast<Link::ZChannel_StripLinkedStorage*>(pair.processor->GetLinkStorage());
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(storage->GetMorphDataManager(), nullptr);
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(controller().GetEffect()->QueryObject(kChStripQueryLibrary, &manager));
    EXPECT_EQ(manager, storage->GetMorphDataManager());
}

}  // namespace
