// The control panel's main dialog as a portable controller: device discovery, polling, pages,
// Apply and the option switches. The Win32 dialog forwards its messages here and mirrors the
// page models; headless tests drive it directly.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bulklib/usbbulk.h"
#include "driver/control/zkusb.h"
#include "panel/option_messages.h"
#include "panel/page_model.h"
#include "panel/pages.h"
#include "settings/driver_settings.h"
#include "xhplat/devio.h"

namespace xhcp::panel {

// Device I/O as xhplat offers it; tests may replace any of it.
struct DeviceIo {
    std::function<std::vector<std::u16string>()> enumerate;
    std::function<void*(const std::u16string&)> open;  // nullptr on failure
    std::function<xhplat::IoResult(void*, uint32_t, const void*, uint32_t, void*, uint32_t)> ioctl;
    std::function<void(void*)> close;
    static DeviceIo Platform();
};

inline constexpr uint32_t kTimerEnumerate = 1;
inline constexpr uint32_t kTimerEnumerateMs = 1000;
inline constexpr uint32_t kTimerOptions = 2;
inline constexpr uint32_t kTimerOptionsMs = 100;
inline constexpr uint32_t kCommandExpertPages = 32771;  // Ctrl+Shift+A
// Passes that a device-count mismatch with the bulk library postpones the pages.
inline constexpr int kMaxPostponedEnumerations = 3;
inline constexpr char kTitle[] = "Teskar Kestrafin USB Driver";
inline constexpr char kBandwidthWarning[] = "Not Enough USB Bandwidth.";
inline constexpr char kSaveFailedWarning[] = "The settings could not be saved.";

class Czua_cp_mfc3Dlg;
class CUsbBulkPortObserver;

struct DevicePage {
    int variant = 0;
    int deviceIndex = 0;
    PageModel model;
    std::vector<RateEntry> rates;
};

enum class FixedPage { None, Plyx, About, Error, Advanced };

struct DeviceRecord {
    int index = -1;
    std::string name;
    std::u16string path;
    void* handle = nullptr;
    bool opened = false;
    FixedPage fixed = FixedPage::None;
    xh::zkusb::ZKUSB_DEVICE_INFO info{};
    xh::zkusb::ZKUSB_STATUS status{};
    uint32_t version = 0;
    std::vector<xh::zkusb::ZKUSB_LATENCY_ENTRY> latencies;
    bool latencyReported = false;
    std::vector<xh::zkusb::ZKUSB_CLOCK_SOURCE_ENTRY> clocks;
    bool clocksHeld = false;
    std::unique_ptr<DevicePage> page;
    xh::bulk::IUsbBulkDev* dev = nullptr;
    xh::bulk::IUsbBulkPort* port = nullptr;
    CUsbBulkPortObserver* portObserver = nullptr;
    OptionState options;
    // display caches
    int64_t rateMaskCache = -1, rateCache = 44100, modeCache = 0, clockCache = -1;
    bool tabPresent = false;
};

class Czua_cp_mfc3Dlg {
public:
    struct Options {
        DeviceIo io = DeviceIo::Platform();
        // The bulk library; null creates it by class id. Not owned beyond one reference.
        xh::bulk::IUsbBulk* library = nullptr;
        bool createLibrary = true;
        std::function<ControlPanelSettings()> loadSettings = [] { return LoadControlPanelSettings(); };
        // The first error of the writes, 0 when all were stored.
        std::function<uint32_t(const ControlPanelSettings&)> saveSettings = [](const ControlPanelSettings& s) {
            return SaveControlPanelSettings(s);
        };
    };
    explicit Czua_cp_mfc3Dlg(Options options);
    ~Czua_cp_mfc3Dlg();
    Czua_cp_mfc3Dlg(const Czua_cp_mfc3Dlg&) = delete;
    Czua_cp_mfc3Dlg& operator=(const Czua_cp_mfc3Dlg&) = delete;

    bool OnInitDialog();
    int enumerateDevices();
    bool queryDeviceState(DeviceRecord& r);
    void refreshStatus(bool forced);
    void OnApply();
    bool applyToDevice(DeviceRecord& r);
    void OnOK();
    void OnCancel();
    void OnTimer(uint32_t id);
    void OnTabSelChange();
    void OnCommand(uint32_t command);
    void markSettingsChanged();
    // Page handlers.
    void OnPlyxDeviceClicked(int device);
    void OnDeviceSelChange(int position);
    void OnSampleRateSelChange();
    void fillBufferSizes(uint32_t rate, uint32_t mode);

    // Received option bytes of a device (the port observer's path).
    void appendPortBytes(uint32_t length, const uint8_t* bytes, DeviceRecord* record);
    void OnLibraryNotify(uint32_t code);

    // What the window shows.
    std::vector<std::string> Tabs() const;
    int SelectedTab() const { return selectedTab_; }
    void SelectTab(int i);
    bool ApplyEnabled() const { return applyEnabled_; }
    bool SettingsChanged() const { return settingsChanged_; }
    bool Closed() const { return closed_; }
    bool WarningShown() const { return warningShown_; }
    std::string WarningText() const { return warningText_; }
    PageModel& Plyx() { return plyx_; }
    PageModel& Advanced() { return advanced_; }
    PageModel& ErrorPage() { return error_; }
    PageModel& About() { return about_; }
    ErrorInfo& ErrorLog() { return errorInfo_; }
    DevicePage* PageOf(int deviceIndex);
    std::list<DeviceRecord>& Records() { return records_; }
    // The lock under which the bulk library's read thread writes the records' option values:
    // readers on other threads hold it.
    std::recursive_mutex& ListLock() { return listLock_; }
    bool TimerRunning(uint32_t id) const { return id == kTimerEnumerate ? timer1_ : timer2_; }

private:
    void resetRecord(DeviceRecord& r);
    void updateDevicePage(DeviceRecord& r, bool forced);
    void updatePlyxLatencies(DeviceRecord& r);
    void setNoLatency();
    void updateFlagOverrideControls();
    void takePageSettings();
    void giveSettingsToPages();
    const RateEntry* selectedRate(const DeviceRecord& r) const;
    DeviceRecord* plyxRecord();
    DeviceRecord& fixedRecord(FixedPage which, const char* name);
    PageModel* pageModel(DeviceRecord& r);
    void send(DeviceRecord& r, const std::vector<uint8_t>& m);

    Options opt_;
    std::recursive_mutex listLock_, controlLock_, discovery_;
    std::list<DeviceRecord> records_;
    std::vector<DeviceRecord*> tabs_;
    int selectedTab_ = -1;
    std::string rememberedTab_ = "PLYX";
    std::u16string rememberedPath_;
    int plyxIndex_ = 0, appliedPlyxIndex_ = 0;
    ControlPanelSettings settings_;
    xh::bulk::IUsbBulk* library_ = nullptr;
    xh::bulk::IUsbBulkObserver* libraryObserver_ = nullptr;
    std::atomic<uint32_t> reenumerate_{0};
    int postponed_ = 0;
    bool settingsChanged_ = false, applyEnabled_ = false, closed_ = false, timer1_ = false, timer2_ = false;
    uint32_t lastErrorFlags_ = 0;
    // The last Apply could not store the settings: Apply stays enabled and the warning says so.
    bool saveFailed_ = false, saveFailedShown_ = false;
    bool warningShown_ = false;
    std::string warningText_;
    PageModel plyx_, advanced_, error_, about_;
    ErrorInfo errorInfo_;
};

}  // namespace xhcp::panel
