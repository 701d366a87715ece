// Device values and meter frames that arrive on the service's threads reach the framework on
// the GUI thread only, while it idles and paints.
#include <atomic>
#include <thread>

#include "module_test_support.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/dgm_kaleofx_editor.h"

namespace module_test {
namespace {

using xh::client::GtrFxCleanVolume;

TEST_F(ModuleTest, DeviceValuesFromOtherThreadsAreAppliedOnTheGuiThread) {
    Kestrafin::Module::DgmCleanEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    editor.show();
    pass();
    const int volume = editor.storage()->addressToIndex(GtrFxCleanVolume);
    ASSERT_GE(volume, 0);
    const float before = Plain(&editor, volume);
    const int32_t value = before == 100.0f ? 0 : 100;

    void* control = nullptr;
    ASSERT_EQ(memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control), S_OK);
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    // As the service's receive thread: the change is notified on that thread.
    std::thread device([fake, value] { fake->InjectChange(GtrFxCleanVolume, 0, value); });
    device.join();
    // Not applied yet: it waits for the GUI thread.
    EXPECT_EQ(Plain(&editor, volume), before);
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, volume), float(value));

    // Changes and meter frames keep coming while the editor idles and paints.
    std::atomic<bool> done{false};
    std::thread busy([fake, &done] {
        std::vector<uint32_t> frame(39, 0);
        for (int i = 0; i < 200; ++i) {
            fake->InjectChange(GtrFxCleanVolume, 0, i % 101);
            frame[32] = frame[38] = uint32_t(i * 40);
            fake->InjectMeters(frame.data(), uint32_t(frame.size()));
        }
        done = true;
    });
    EXPECT_TRUE(waitFor([&] {
        editor.repaint();
        return done.load();
    }));
    busy.join();
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, volume), float(199 % 101));
    fake->Release();
}

TEST_F(ModuleTest, StripMetersAndValuesFromOtherThreadsReachTheGuiThread) {
    Kestrafin::Module::DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setStereo(true);
    editor.setChannel(1);
    editor.show();
    pass();
    void* control = nullptr;
    ASSERT_EQ(memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control), S_OK);
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    std::atomic<bool> done{false};
    std::thread busy([fake, &done] {
        std::vector<uint32_t> frame(31, 0);
        for (int i = 0; i < 200; ++i) {
            fake->InjectChange(xh::client::FxCompDrive, 1, i);
            frame[18] = frame[24] = frame[26] = uint32_t(i * 40);
            fake->InjectMeters(frame.data(), uint32_t(frame.size()));
        }
        done = true;
    });
    EXPECT_TRUE(waitFor([&] {
        editor.repaint();
        return done.load();
    }));
    busy.join();
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, 0), 199.0f);
    fake->Release();
}

}  // namespace
}  // namespace module_test
