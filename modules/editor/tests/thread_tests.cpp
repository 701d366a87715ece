// Device values that arrive on a service thread reach the framework on the GUI thread only.
#include <thread>

#include "module_test_support.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_reverb_editor.h"

namespace module_test {
namespace {

using xh::client::FxRevTime;

TEST_F(ModuleTest, DeviceValueFromAnotherThreadIsAppliedOnTheGuiThread) {
    Kestrafin::Module::DgmReverbHallEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    pass();
    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(memory->GetElementInfo(FxRevTime, &minimum, &maximum, &isSigned), S_OK);
    const float before = Plain(&editor, 0);
    const int32_t value = before == float(maximum) ? minimum : maximum;

    void* control = nullptr;
    ASSERT_EQ(memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control), S_OK);
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    // As the service's receive thread: the change is notified on that thread.
    std::thread device([fake, value] { fake->InjectChange(FxRevTime, 0, value); });
    device.join();
    fake->Release();
    // Not applied yet: it waits for the GUI thread.
    EXPECT_EQ(Plain(&editor, 0), before);
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, 0), float(value));
}

}  // namespace
}  // namespace module_test
