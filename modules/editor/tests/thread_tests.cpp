// Device values and meter frames that arrive on the service's threads reach the framework on
// the GUI thread only, while it idles and paints.
#include <atomic>
#include <thread>
#include <vector>

#include "module_test_support.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/dgm_kaleofx_editor.h"

namespace module_test {
namespace {

using xh::client::GtrFxCleanVolume;

// As the service's threads do, from a thread of its own: 200 changes of element on channel,
// the i-th to i % modulus, each followed by a meter frame of frameSize values, 0 but i x 40 at
// the meters. The editor repaints all the while; true when the thread ended in time.
bool InjectWhileRepainting(QWidget& editor, xh::fakes::IFakeDeviceMemory* fake, uint16_t element,
                           uint16_t channel, int32_t modulus, size_t frameSize, std::vector<size_t> meters) {
    std::atomic<bool> done{false};
    std::thread busy([&] {
        std::vector<uint32_t> frame(frameSize, 0);
        for (int i = 0; i < 200; ++i) {
            fake->InjectChange(element, channel, i % modulus);
            for (size_t m : meters) frame[m] = uint32_t(i * 40);
            fake->InjectMeters(frame.data(), uint32_t(frame.size()));
        }
        done = true;
    });
    const bool ended = waitFor([&] {
        editor.repaint();
        return done.load();
    });
    busy.join();
    return ended;
}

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

    xh::fakes::IFakeDeviceMemory* fake = Fake(memory.p);
    ASSERT_NE(fake, nullptr);
    // As the service's receive thread: the change is notified on that thread.
    std::thread device([fake, value] { fake->InjectChange(GtrFxCleanVolume, 0, value); });
    device.join();
    // Not applied yet: it waits for the GUI thread.
    EXPECT_EQ(Plain(&editor, volume), before);
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, volume), float(value));

    // Changes and meter frames keep coming while the editor idles and paints.
    EXPECT_TRUE(InjectWhileRepainting(editor, fake, GtrFxCleanVolume, 0, 101, 39, {32, 38}));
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
    xh::fakes::IFakeDeviceMemory* fake = Fake(memory.p);
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(InjectWhileRepainting(editor, fake, xh::client::FxCompDrive, 1, 200, 31, {18, 24, 26}));
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, 0), 199.0f);
    fake->Release();
}

}  // namespace
}  // namespace module_test
