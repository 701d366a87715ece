// The panel on the driver and simulated devices, through the user-mode bridge and the bulk
// library, headless: tabs, polling, Apply and the option switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "driver/adapter/adapter.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/bin_dialect.h"
#include "xhsim/kernel_adapter.h"

#include "library.h"
#include "panel/controller.h"
#include "threads.h"
#include "xhplat/testing/scratch_registry.h"

namespace xhcp::panel {
namespace {

namespace km = xh::km;
namespace sim = xh::sim;
using namespace xh::zkusb;

// The condition runs on the calling thread, so it may drive the dialog itself, for example by
// calling OnTimer, and need not just watch for a result.
bool WaitUntil(const std::function<bool()>& condition, uint32_t limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        // Past the limit the condition gets one last try, so a thread that was held up for long
        // does not fail a test whose result has arrived in the meantime.
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PanelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratch_.emplace("xhcp-panel");
        // This holds for the whole test run; TearDown drops the scratch registry but does not set
        // the divisor back.
        xh::bulk::SetIntervalDivisor(10);
    }
    void TearDown() override { scratch_.reset(); }

private:
    std::optional<xhplat_testing::ScratchRegistry> scratch_;
};
// Initialising this constant registers the environment before main runs. googletest takes
// ownership and deletes the object, hence the plain new.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PanelEnvironment);

struct Call {
    uint32_t code;
    std::vector<uint8_t> in;
};

struct PanelOnDevice : ::testing::Test {
    PanelOnDevice() {
        km::MachineOptions o;
        // The tests wait on the wall clock in WaitUntil, so the machine's clock has to advance
        // with it.
        o.clock = km::ClockMode::RealTime;
        machine.emplace(o);
        EXPECT_EQ(machine->io().loadDriver(u"zkusb", xh::driver::DriverEntry, &driverObject), km::STATUS_SUCCESS);
        bridge.emplace(*machine);
        bridge->installDeviceIoProvider();
        // Kernel-side work is done with the thread attached to the machine. From here on the test
        // acts as a user-mode caller; plug() and the destructor attach again for their own kernel
        // calls.
        machine->detachCurrentThread();
        library = new xh::bulk::CUsbBulk;
    }
    ~PanelOnDevice() override {
        // The dialog was given the library pointer, so it goes first, then the library by Release,
        // not delete. Both go while the bridge still serves device calls. Devices are unplugged
        // before their simulations are destroyed, and the machine shuts down last.
        dlg.reset();
        library->Release();
        machine->attachCurrentThread();
        bridge->uninstallDeviceIoProvider();
        for (auto& s : sims)
            if (s->usb.plugged()) s->usb.unplug(false);
        sims.clear();
        bridge.reset();
        machine->shutdown();
    }
    void plug(int n) {
        machine->attachCurrentThread();
        sim::DeviceConfig c;
        c.serial = "XH4-" + std::to_string(100000 + n);
        sims.push_back(std::make_unique<sim::KernelSimulation>(*machine, c));
        // All simulated devices share the one dialect object, so its values and query counts are
        // common to them. They hold its address, and the destructor clears them while it still
        // exists.
        sims.back()->device.addSysexDialect(&bin);
        EXPECT_EQ(sims.back()->usb.plug(driverObject), km::STATUS_SUCCESS);
        machine->detachCurrentThread();
    }
    void open() {
        Czua_cp_mfc3Dlg::Options o;
        o.library = library;
        // Settings start from their defaults and saves are collected in memory, so a test does not
        // depend on what another one stored.
        o.loadSettings = [] { return ControlPanelSettings{}; };
        o.saveSettings = [this](const ControlPanelSettings& s) {
            std::lock_guard g(m);
            saved.push_back(s);
            return uint32_t(0);
        };
        DeviceIo platform = DeviceIo::Platform();
        o.io = platform;
        // The lambda keeps its own copy of the platform functions: going through o.io.ioctl would
        // call itself again, and the local variable is gone once open() returns.
        o.io.ioctl = [this, platform](void* h, uint32_t code, const void* in, uint32_t inSize, void* out,
                                      uint32_t outSize) {
            {
                // The lock covers the recording alone and is released before the call is passed
                // on, so a slow device call does not block others. The input is copied because its
                // buffer belongs to the caller; a null input is stored as empty.
                std::lock_guard g(m);
                const auto* b = static_cast<const uint8_t*>(in);
                calls.push_back({code, b ? std::vector<uint8_t>(b, b + inSize) : std::vector<uint8_t>{}});
            }
            return platform.ioctl(h, code, in, inSize, out, outSize);
        };
        dlg = std::make_unique<Czua_cp_mfc3Dlg>(std::move(o));
        // A failed ASSERT in a helper leaves the helper, not the test, so the test body would
        // still go on after this line.
        ASSERT_TRUE(dlg->OnInitDialog());
    }
    // Control codes that change the device, in order.
    std::vector<Call> sets() {
        std::lock_guard g(m);
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.code == IOCTL_ZKUSB_SET_FORMAT_MODE || c.code == IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE ||
                c.code == IOCTL_ZKUSB_SELECT_CLOCK_SOURCE || c.code == IOCTL_ZKUSB_RESET)
                out.push_back(c);
        return out;
    }
    // Throws when no opened record has index 0, which googletest reports as a failure of the
    // running test.
    DeviceRecord& record0() {
        for (auto& r : dlg->Records())
            if (r.opened && r.index == 0) return r;
        throw std::runtime_error("no device");
    }
    // Refreshes until the device's answer for a row has arrived.
    bool answered(size_t row) {
        return WaitUntil([&] {
            // The timer pass runs before the lock is taken; the lock guards just the read of the
            // value. A value already shown on the page also counts as answered, since kOptionShown
            // differs from kOptionUnknown.
            dlg->OnTimer(kTimerEnumerate);
            std::lock_guard l(dlg->ListLock());  // replies land on the library's read thread
            return record0().options.values[row] != kOptionUnknown;
        });
    }

    std::optional<km::Machine> machine;
    km::DRIVER_OBJECT* driverObject = nullptr;
    std::optional<km::UserModeBridge> bridge;
    sim::BinDialect bin;
    std::vector<std::unique_ptr<sim::KernelSimulation>> sims;
    xh::bulk::CUsbBulk* library = nullptr;
    std::unique_ptr<Czua_cp_mfc3Dlg> dlg;
    // Guards calls and saved, which the dialog's callbacks write; the option values have their own
    // lock, ListLock().
    std::mutex m;
    std::vector<Call> calls;
    std::vector<ControlPanelSettings> saved;
};

TEST_F(PanelOnDevice, NoDeviceThenAPluggedDeviceGetsItsTabBeforePlyx) {
    open();
    EXPECT_EQ(dlg->Tabs(), (std::vector<std::string>{"PLYX", "About"}));
    EXPECT_EQ(dlg->Plyx().at(id::kInLatency).text, "--- msec");
    EXPECT_EQ(dlg->Plyx().at(id::kOutLatency).text, "--- msec");
    EXPECT_FALSE(dlg->Plyx().at(id::kDeviceList).enabled);
    EXPECT_EQ(dlg->Tabs()[size_t(dlg->SelectedTab())], "PLYX");

    plug(0);
    // The library's observer reports the change; one timer-1 pass rebuilds the pages.
    ASSERT_TRUE(WaitUntil([&] {
        dlg->OnTimer(kTimerEnumerate);
        return dlg->Tabs().size() == 3;
    }));
    const auto tabs = dlg->Tabs();
    EXPECT_EQ(tabs[1], "PLYX");
    EXPECT_EQ(tabs[0], record0().name);
    EXPECT_FALSE(tabs[0].empty());
    EXPECT_TRUE(dlg->Plyx().at(id::kDeviceList).enabled);
    // The new tab goes in front, which moves PLYX from index 0 to 1. The selection has to move
    // along with it, so the check is by name and not by index.
    EXPECT_EQ(dlg->Tabs()[size_t(dlg->SelectedTab())], "PLYX");
    EXPECT_NE(dlg->Plyx().at(id::kInLatency).text, "--- msec");
}

TEST_F(PanelOnDevice, OkSendsOnlyAfterAChange) {
    plug(0);
    open();
    ASSERT_EQ(dlg->Tabs().size(), 3u);
    // The enumeration chose the PLYX device's new page: that counts as a change, but OnInitDialog
    // clears it afterwards.
    EXPECT_FALSE(dlg->SettingsChanged());
    {
        // Drops what start-up sent, so that sets() reports the effect of OnOK alone.
        std::lock_guard g(m);
        calls.clear();
    }
    dlg->OnOK();
    EXPECT_TRUE(dlg->Closed());
    EXPECT_TRUE(sets().empty());
    EXPECT_TRUE(saved.empty());
}

TEST_F(PanelOnDevice, OkAfterAChangeSavesAndSendsInOrder) {
    plug(0);
    open();
    dlg->Plyx()[id::kBufferList].selection = 6;  // 256 frames
    // Writing to the page model does not count as an edit by itself; without this call OnOK would
    // close without saving or sending.
    dlg->markSettingsChanged();
    EXPECT_TRUE(dlg->ApplyEnabled());
    {
        std::lock_guard g(m);
        calls.clear();
    }
    dlg->OnOK();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].bufferRow, 6u);
    // The chosen device is stored by its path, not by its name or position in the list.
    EXPECT_EQ(saved[0].plyxDevice, record0().path);
    const auto s = sets();
    // One call of each kind, with the reset last, after format, stream parameters and clock source
    // have been set.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].code, IOCTL_ZKUSB_SET_FORMAT_MODE);
    EXPECT_EQ(s[1].code, IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE);
    EXPECT_EQ(s[2].code, IOCTL_ZKUSB_SELECT_CLOCK_SOURCE);
    EXPECT_EQ(s[3].code, IOCTL_ZKUSB_RESET);
    // The size is asserted before the copy, so a shorter input ends the test here instead of being
    // read past its end.
    ASSERT_EQ(s[1].in.size(), 92u);
    ZKUSB_STREAM_PARAMS_RATE pr;
    std::memcpy(&pr, s[1].in.data(), sizeof pr);
    // Row 6 of the buffer list arrives as 256 frames, the plain period without the rate multiplier
    // used for the list text. The sample rate was not touched and goes out as the device reported
    // it.
    EXPECT_EQ(pr.Params.PeriodFrames, 256u);
    EXPECT_EQ(pr.SampleRate, record0().info.SampleRate);
    EXPECT_EQ(pr.Restart, 0u);
}

TEST_F(PanelOnDevice, ExpertPagesAppearAfterTheAccelerator) {
    open();
    dlg->OnCommand(kCommandExpertPages);
    EXPECT_EQ(dlg->Tabs(), (std::vector<std::string>{"PLYX", "About", "Error Info", "Advanced"}));
    EXPECT_EQ(dlg->SelectedTab(), 3);
    EXPECT_TRUE(dlg->Advanced().visible);
    EXPECT_FALSE(dlg->ErrorPage().visible);
    // A repeated accelerator must not add the two pages again: the count stays at 4 and Advanced,
    // the last tab, stays selected.
    dlg->OnCommand(kCommandExpertPages);
    EXPECT_EQ(dlg->Tabs().size(), 4u);
    EXPECT_EQ(dlg->SelectedTab(), 3);
}

TEST_F(PanelOnDevice, PowerManagementReplyShowsTheCheckedBox) {
    // Set before plugging in, so that the first reply already carries the value.
    bin.setValue("PM", 1);
    bin.setRealTimeBytes(true);
    plug(0);
    open();
    ASSERT_TRUE(answered(0));
    // A reply only stores the value; this timer moves it to the page, where the box becomes
    // visible and checked.
    dlg->OnTimer(kTimerOptions);
    const PageModel& p = dlg->PageOf(0)->model;
    EXPECT_TRUE(p.at(1100).visible);
    EXPECT_TRUE(p.at(1100).checked);
}

TEST_F(PanelOnDevice, StereoMixFollowsLoopbackAndApplySendsTheSwitches) {
    bin.setSplit(6);
    plug(0);
    open();
    ASSERT_TRUE(answered(2));
    ASSERT_TRUE(answered(1));
    // Queries sent before the first replies came back still have replies on their way, and each
    // makes its value fresh again: the list then stops following the check box until timer 2
    // shows it. One more round, unsplit and with the other mix, ends after all of them.
    bin.setSplit(0);
    bin.setValue("LM", 1);
    // The forced refresh asks all rows again, including those whose replies had already ended the
    // asking.
    dlg->refreshStatus(true);
    PageModel& p = dlg->PageOf(0)->model;
    ASSERT_TRUE(WaitUntil([&] {
        dlg->OnTimer(kTimerOptions);
        // LM became 1 only for this last round, so selection 1 cannot stem from an earlier reply.
        return p.at(1200).selection == 1;
    }));
    ASSERT_TRUE(p.at(1200).visible);
    EXPECT_EQ(p.at(1200).entries[size_t(p.at(1200).selection)], "Stereo");
    EXPECT_TRUE(p.at(1201).visible);
    dlg->refreshStatus(false);
    EXPECT_FALSE(p.at(1200).enabled);
    p[1101].checked = true;
    // Marking the change also updates the dependent controls at once; no timer pass is needed
    // before the mix list is enabled.
    dlg->markSettingsChanged();
    EXPECT_TRUE(p.at(1200).enabled);

    dlg->OnApply();
    const std::vector<uint8_t> al1 = {0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 0x42, 0x49, 0x4E, 0x20, 0x41, 0x4C, 0x31, 0xF7};
    // Apply sends one message per answered row, so the list is searched for the exact loopback
    // message rather than checked by position.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& s : bin.sets())
            if (s == al1) return true;
        return false;
    }));
    EXPECT_EQ(bin.value("AL"), 1);
    EXPECT_EQ(bin.value("LM"), 1);
}

TEST_F(PanelOnDevice, ASilentDeviceIsAskedTenTimesAndShowsNoSwitches) {
    bin.setSilent(true);
    plug(0);
    open();
    // More passes than the ten attempts, so that the counters run out and the surplus passes can
    // be seen to send nothing.
    for (int i = 0; i < 14; ++i) dlg->OnTimer(kTimerEnumerate);
    // One query from the page selection inside the enumeration, then ten from the forced
    // refresh that ends the start; the sends are synchronous, so all have reached the device.
    ASSERT_TRUE(WaitUntil([&] { return bin.queries("PM") >= 11; }));
    dlg->OnTimer(kTimerEnumerate);
    dlg->OnTimer(kTimerOptions);
    // Still 1 + 10 = 11 after another pass of each timer: a spent counter is not refilled without
    // a forced refresh.
    EXPECT_EQ(bin.queries("PM"), 11u);
    EXPECT_EQ(bin.queries("LM"), 11u);
    {
        std::lock_guard l(dlg->ListLock());
        // Here 0 means that the attempts are used up, not that an answer came. A reply leaves the
        // same 0, so the counter alone does not tell the two apart.
        EXPECT_EQ(record0().options.counters, (std::array<int32_t, 3>{0, 0, 0}));
    }
    const PageModel& p = dlg->PageOf(0)->model;
    // Without a reply there is no value to show, and the controls remain hidden rather than
    // appearing with a default.
    EXPECT_FALSE(p.at(1100).visible);
    EXPECT_FALSE(p.at(1101).visible);
    EXPECT_FALSE(p.at(1200).visible);
}

}  // namespace
}  // namespace xhcp::panel
