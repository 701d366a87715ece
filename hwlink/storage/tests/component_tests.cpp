// The preset-state component of the modules, instantiated over the linked storage base: a
// restored state writes every parameter with a device element into the current memory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "component_test_support.h"
#include "storage_test_support.h"
#include "xhmodules/myqpn_component.h"
#include "zfervparameterstorage.h"
#include "xhclient/elements.h"

using namespace component_test;
using namespace hwlink_test;
using enum xh::client::Element;

namespace {

using LinkedComponent = MyQpn::Component<Kestrafin::Link::ZFervParameterStorage>;

const char* const kSwitchTexts[] = {"Off", "On", nullptr};
// FxCompDrive 0..200, the strip's bypass (no element), FxCompBypass 0..1.
const ZParameterTableEntry kLinkedParameters[3] = {
    {kZParameterContinuous, 0, 1, 0, "Drive", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterSwitch, 0, 1, 0, "Bypass", "", &kDisplayInt16Linear, kSwitchTexts, kZParameterIsBypass, 0},
    {kZParameterSwitch, 0, 1, 0, "Comp", "", &kDisplayInt16Linear, kSwitchTexts, 0, 0},
};
const float kLinkedValues[3] = {};
const ZBankTableEntry kLinkedProgram[1] = {{"P", kLinkedValues}};
// Parameter 1 sits between two real elements, so a restore that stopped at the address without an
// element would also miss FxCompBypass.
const devparam::AddressTableEntry kLinkedTable[] = {{0, FxCompDrive}, {1, 164}, {2, FxCompBypass}, {-2, 0}};

class LinkedStorage : public Kestrafin::Link::ZFervParameterStorage {
public:
    // Detaches while this class still exists, so that virtual calls made on the way reach its
    // overrides.
    ~LinkedStorage() override { detachAll(); }
    int32_t getPluginKind() override { return 0; }
};

TEST(LinkedComponent, ARestoredStateWritesTheDeviceElementsOfTheCurrentMemory) {
    auto memory = NewMemory();
    ASSERT_TRUE(memory);
    NoWrapper wrapper;
    TestEffect effect(&wrapper);
    auto* storage = new LinkedStorage;
    effect.AttachParameterStorage(storage, kLinkedParameters, kLinkedProgram, 1, 3);
    storage->setAddressTable(kLinkedTable);
    // Binds channel 1 rather than 0, so a write that ignored the storage's channel would show in
    // the log.
    storage->setMemoryApi(memory.p, 1, 0);
    // Drops whatever the binding itself logged, leaving the writes of setState to be compared.
    ClearLog(memory.p);

    // Built after the binding, because the memory and the channel are read from the storage at
    // this point.
    LinkedComponent component(storage->getMemoryApi(), &effect, storage, storage->getChannel());
    TestStream state(State("0000", {0.5f, 1.0f, 1.0f}, "AMP1"));
    ASSERT_EQ(component.setState(&state), Kestrafin::kResultOk);
    // The log shows element, channel and value. Drive has the device's range 0..200 and not the
    // table's 0..1, so 0.5 is sent as 100; parameter 1 leaves no entry.
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 29 1 100 0 1", "SetValue 28 1 1 0 1"}));
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(1), 1.0f);  // the bypass is set in the effect only
    EXPECT_EQ(effect.loaded, "AMP1");

    TestStream saved;
    // Saving must give back the same bytes, including the bypass, which the device does not hold.
    ASSERT_EQ(component.getState(&saved), Kestrafin::kResultOk);
    EXPECT_EQ(saved.bytes(), State("0000", {0.5f, 1.0f, 1.0f}, "AMP1"));
    effect.Terminate();
}

}  // namespace
