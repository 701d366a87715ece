// The controller on a scripted driver and a scripted bulk library: rate selection, latencies,
// what Apply sends, a lasting count mismatch and the port observer's end.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "panel/controller.h"

namespace xhcp::panel {
namespace {

using namespace xh::zkusb;
using namespace xh::bulk;

uint32_t Bit(uint32_t rate) {
    for (size_t i = 0; i < RateTable.size(); ++i)
        if (RateTable[i] == rate) return 1u << i;
    return 0;
}

// One device behind a scripted control interface.
struct FakeDriver {
    ZKUSB_DEVICE_INFO info{};
    ZKUSB_STATUS status{};
    std::vector<ZKUSB_LATENCY_ENTRY> latencies;
    std::vector<ZKUSB_CLOCK_SOURCE_ENTRY> clocks;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sets;
    bool present = true;
    // A scripted answer in place of the regular one.
    std::function<std::optional<xhplat::IoResult>(uint32_t code, void* out, uint32_t outSize)> answer;
    std::vector<std::u16string> paths = {u"\\\\?\\xh#1"};
    int handle = 0;

    FakeDriver() {
        const char16_t name[] = u"XH-LN4";
        std::memcpy(info.DeviceName, name, sizeof name);
        clocks.resize(1);
        clocks[0].Selected = 1;
        const char16_t clock[] = u"Internal";
        std::memcpy(clocks[0].Name, clock, sizeof clock);
    }
    DeviceIo Io() {
        DeviceIo io;
        io.enumerate = [this] { return present ? paths : std::vector<std::u16string>{}; };
        io.open = [this](const std::u16string&) -> void* { return &handle; };
        io.close = [](void*) {};
        io.ioctl = [this](void*, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
            if (answer)
                if (auto r = answer(code, out, outSize)) return *r;
            auto give = [&](const void* data, uint32_t size) -> xhplat::IoResult {
                if (outSize == 0) return {false, size, ERROR_MORE_DATA};
                std::memcpy(out, data, std::min(size, outSize));
                return {true, std::min(size, outSize), 0};
            };
            switch (code) {
            case IOCTL_ZKUSB_GET_DEVICE_INFO: return give(&info, sizeof info);
            case IOCTL_ZKUSB_GET_STATUS: return give(&status, sizeof status);
            case IOCTL_ZKUSB_GET_INTERFACE_VERSION: return give(&kInterfaceVersion, 4);
            case IOCTL_ZKUSB_GET_LATENCY_TABLE:
                return give(latencies.data(), uint32_t(latencies.size() * sizeof(ZKUSB_LATENCY_ENTRY)));
            case IOCTL_ZKUSB_GET_CLOCK_SOURCES: {
                std::vector<uint8_t> raw(clockListSize(uint32_t(std::max<size_t>(clocks.size(), 1))));
                const uint32_t n = uint32_t(clocks.size());
                std::memcpy(raw.data(), &n, 4);
                if (n) std::memcpy(raw.data() + 4, clocks.data(), n * sizeof(ZKUSB_CLOCK_SOURCE_ENTRY));
                return give(raw.data(), uint32_t(raw.size()));
            }
            default: {
                const auto* b = static_cast<const uint8_t*>(in);
                sets.push_back({code, b ? std::vector<uint8_t>(b, b + inSize) : std::vector<uint8_t>{}});
                return xhplat::IoResult{true, 0, 0};
            }
            }
        };
        return io;
    }
    uint32_t sentU32(uint32_t code, size_t offset = 0) const {
        for (const auto& [c, in] : sets)
            if (c == code && in.size() >= offset + 4) {
                uint32_t v;
                std::memcpy(&v, in.data() + offset, 4);
                return v;
            }
        return 0xDEADBEEF;
    }
};

std::unique_ptr<Czua_cp_mfc3Dlg> Open(FakeDriver& d, IUsbBulk* library = nullptr, ControlPanelSettings stored = {},
                                      ControlPanelSettings* saved = nullptr, const uint32_t* saveResult = nullptr) {
    Czua_cp_mfc3Dlg::Options o;
    o.io = d.Io();
    o.library = library;
    o.createLibrary = false;
    o.loadSettings = [stored] { return stored; };
    o.saveSettings = [saved, saveResult](const ControlPanelSettings& s) {
        if (saved) *saved = s;
        return saveResult ? *saveResult : 0u;
    };
    auto dlg = std::make_unique<Czua_cp_mfc3Dlg>(std::move(o));
    dlg->OnInitDialog();
    return dlg;
}

// The entry with both the device's rate and its format mode is selected: at 88200 Hz a DSD
// device picks "DSD 2.8 MHz", a PCM one "88.2 kHz"; Apply sends the entry's mode and rate.
TEST(Controller, RateEntryByRateAndModeAndApplySendsItsMode) {
    struct Case {
        uint32_t mode;
        const char* entry;
        const char* format;
        const char* buffer512;  // the 512 row (index 4)
    } cases[] = {
        {256, "DSD 2.8 MHz", "DSD INTERFACE", "32768 Samples"},  // 512 x 2 x 32
        {0, "88.2 kHz", "PCM", "1024 Samples"},                  // 512 x 2
    };
    for (const auto& c : cases) {
        FakeDriver d;
        d.info.RateMask = Bit(44100) | Bit(88200) | Bit(176400);
        d.info.FormatCapability = 256;
        d.info.SampleRate = 88200;
        d.info.FormatMode = c.mode;
        auto dlg = Open(d);
        const DevicePage* page = dlg->PageOf(0);
        ASSERT_NE(page, nullptr);
        const int sel = page->model.at(id::kRateList).selection;
        ASSERT_GE(sel, 0);
        EXPECT_EQ(page->model.at(id::kRateList).entries[size_t(sel)], c.entry);
        EXPECT_EQ(page->model.at(id::kFormat).text, c.format);
        EXPECT_EQ(dlg->Plyx().at(id::kBufferList).entries[4], c.buffer512);

        dlg->OnApply();
        EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SET_FORMAT_MODE), c.mode);
        EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, 84), 88200u);
    }
}

TEST(Controller, LatenciesOfThePlyxDevice) {
    FakeDriver d;
    d.info.RateMask = Bit(44100) | Bit(48000);
    d.info.SampleRate = 48000;
    d.latencies = {{44100, 1, 1}, {48000, 40, 60}};
    auto dlg = Open(d);
    dlg->Plyx()[id::kBufferList].selection = 6;  // 256 frames
    dlg->refreshStatus(false);
    // (256 + 40) x 1000 / 48000 = 6.1666..., (256 + 60) x 1000 / 48000 = 6.5833...
    EXPECT_EQ(dlg->Plyx().at(id::kInLatency).text, "6.167 msec");
    EXPECT_EQ(dlg->Plyx().at(id::kOutLatency).text, "6.583 msec");
    EXPECT_EQ(dlg->Plyx().at(id::kPlyxName).text, "XH-LN4");
    EXPECT_TRUE(dlg->PageOf(0)->model.at(id::kPlyxBox).checked);
}

// The stored low-latency device picks the PLYX device by path, whatever its case; an absent
// one leaves device 0.
TEST(Controller, StoredPlyxDeviceByPathElseDeviceZero) {
    struct Case {
        const char16_t* stored;
        int plyx;
    } cases[] = {{u"\\\\?\\XH#2", 1}, {u"\\\\?\\xh#9", 0}, {u"", 0}};
    for (const auto& c : cases) {
        FakeDriver d;
        d.info.RateMask = Bit(48000);
        d.info.SampleRate = 48000;
        d.paths = {u"\\\\?\\xh#1", u"\\\\?\\xh#2"};
        ControlPanelSettings stored;
        stored.plyxDevice = c.stored;
        ControlPanelSettings saved;
        saved.plyxDevice = u"unset";
        auto dlg = Open(d, nullptr, stored, &saved);
        ASSERT_EQ(dlg->Tabs().size(), 4u);
        EXPECT_EQ(dlg->Plyx().at(id::kDeviceList).selection, c.plyx);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(dlg->PageOf(i)->model.at(id::kPlyxBox).checked, i == c.plyx);
        // Apply stores the PLYX device's path.
        dlg->OnApply();
        EXPECT_EQ(saved.plyxDevice, d.paths[size_t(c.plyx)]);
    }
}

// The applied PLYX device is unplugged: at the next enumeration device 0 takes its place.
TEST(Controller, UnpluggedPlyxDeviceLeavesDeviceZero) {
    FakeDriver d;
    d.info.RateMask = Bit(48000);
    d.info.SampleRate = 48000;
    d.paths = {u"\\\\?\\xh#1", u"\\\\?\\xh#2"};
    auto dlg = Open(d);
    dlg->OnDeviceSelChange(1);
    EXPECT_TRUE(dlg->PageOf(1)->model.at(id::kPlyxBox).checked);
    dlg->OnApply();
    d.paths.pop_back();
    dlg->OnLibraryNotify(1);
    dlg->OnTimer(kTimerEnumerate);
    ASSERT_EQ(dlg->Tabs().size(), 3u);
    EXPECT_EQ(dlg->Plyx().at(id::kDeviceList).selection, 0);
    EXPECT_TRUE(dlg->PageOf(0)->model.at(id::kPlyxBox).checked);
}

// The current clock is the last entry whose selected flag is set; two clocks give variant 2,
// which shows the clock list.
TEST(Controller, ClockListSelectsTheLastSelectedEntry) {
    for (uint32_t count : {1u, 2u}) {
        FakeDriver one;
        one.info.ClockSourceCount = count;
        auto dlg = Open(one);
        EXPECT_EQ(dlg->PageOf(0)->variant, count < 2 ? 0 : 2) << count;
        EXPECT_EQ(dlg->PageOf(0)->model.at(id::kClockList).visible, count >= 2) << count;
    }
    FakeDriver d;
    d.info.RateMask = Bit(48000);
    d.info.SampleRate = 48000;
    d.info.ClockSourceCount = 3;
    d.clocks.resize(3);
    const char16_t* names[] = {u"Internal", u"S/PDIF", u"ADAT"};
    for (size_t i = 0; i < 3; ++i) {
        std::memset(d.clocks[i].Name, 0, sizeof d.clocks[i].Name);
        std::memcpy(d.clocks[i].Name, names[i], std::char_traits<char16_t>::length(names[i]) * 2);
        d.clocks[i].Selected = i < 2 ? 1 : 0;
    }
    auto dlg = Open(d);
    const PageModel& m = dlg->PageOf(0)->model;
    EXPECT_EQ(dlg->PageOf(0)->variant, 2);
    EXPECT_TRUE(m.at(id::kClockList).visible);
    EXPECT_EQ(m.at(id::kClockList).entries, (std::vector<std::string>{"Internal", "S/PDIF", "ADAT"}));
    EXPECT_EQ(m.at(id::kClockList).selection, 1);
    // The device moves to ADAT: the list follows; Apply sends the page's position.
    d.clocks[0].Selected = d.clocks[1].Selected = 0;
    d.clocks[2].Selected = 1;
    dlg->refreshStatus(false);
    EXPECT_EQ(dlg->PageOf(0)->model.at(id::kClockList).selection, 2);
    dlg->OnApply();
    EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE), 2u);
}

// The bandwidth warning follows the PLYX device's error-flag word: any bit shows the icon,
// bit 0 also the text; a zero word hides both.
TEST(Controller, BandwidthWarningFromTheErrorFlags) {
    FakeDriver d;
    d.info.RateMask = Bit(48000);
    d.info.SampleRate = 48000;
    auto dlg = Open(d);
    EXPECT_FALSE(dlg->WarningShown());
    struct Case {
        uint32_t flags;
        bool shown;
        const char* text;
    } cases[] = {{1, true, "Not Enough USB Bandwidth."}, {2, true, ""}, {3, true, "Not Enough USB Bandwidth."}, {0, false, ""}};
    for (const auto& c : cases) {
        d.status.ErrorFlags = c.flags;
        dlg->refreshStatus(false);
        EXPECT_EQ(dlg->WarningShown(), c.shown) << c.flags;
        EXPECT_EQ(dlg->WarningText(), c.text) << c.flags;
    }
}

// A save that fails is not shown as done: Apply stays enabled, the warning tells it and OK
// keeps the dialog open; the devices still get the settings. A later save that works clears it.
TEST(Controller, FailedSaveKeepsApplyAndIsShown) {
    FakeDriver d;
    d.info.RateMask = Bit(48000);
    d.info.SampleRate = 48000;
    d.status.ErrorFlags = 1;
    ControlPanelSettings saved;
    uint32_t result = 5;  // access denied
    auto dlg = Open(d, nullptr, {}, &saved, &result);
    ASSERT_EQ(dlg->WarningText(), "Not Enough USB Bandwidth.");
    dlg->markSettingsChanged();
    dlg->OnApply();
    EXPECT_TRUE(dlg->ApplyEnabled());
    EXPECT_TRUE(dlg->WarningShown());
    EXPECT_EQ(dlg->WarningText(), "The settings could not be saved.");
    EXPECT_NE(d.sentU32(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, 84), 0xDEADBEEF);
    dlg->refreshStatus(false);
    EXPECT_EQ(dlg->WarningText(), "The settings could not be saved.");
    dlg->OnOK();
    EXPECT_FALSE(dlg->Closed());

    d.status.ErrorFlags = 0;
    result = 0;
    dlg->OnApply();
    EXPECT_FALSE(dlg->ApplyEnabled());
    EXPECT_FALSE(dlg->WarningShown());
    dlg->OnOK();
    EXPECT_TRUE(dlg->Closed());
}

// The lists of the PLYX and Advanced pages before any device.
TEST(Controller, StartListsWithoutADevice) {
    FakeDriver d;
    d.present = false;
    ControlPanelSettings stored, saved;
    stored.plyxDevice = u"\\\\?\\xh#gone";
    auto dlg = Open(d, nullptr, stored, &saved);
    EXPECT_EQ(dlg->Tabs(), (std::vector<std::string>{"PLYX", "About"}));
    const auto& buffers = dlg->Plyx().at(id::kBufferList).entries;
    ASSERT_EQ(buffers.size(), 13u);
    EXPECT_EQ(buffers.front(), "2048 Samples");
    EXPECT_EQ(buffers.back(), "32 Samples");
    // "Auto", then 0.125 ms x {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}.
    const std::vector<std::string> extra = {"Auto",    "0.000ms", "0.125ms", "0.250ms", "0.375ms",
                                            "0.500ms", "0.750ms", "1.000ms", "1.500ms", "2.000ms",
                                            "3.000ms", "4.000ms", "6.000ms", "8.000ms"};
    EXPECT_EQ(dlg->Advanced().at(id::kIsoExtra).entries, extra);
    EXPECT_EQ(dlg->Advanced().at(id::kBulkBuf).entries, extra);
    EXPECT_EQ(dlg->Advanced().at(id::kBasePeriod).entries,
              (std::vector<std::string>{"Auto", "1ms", "2ms", "3ms", "4ms", "5ms", "6ms", "7ms", "8ms"}));
    EXPECT_FALSE(dlg->Plyx().at(id::kDeviceList).enabled);
    EXPECT_EQ(dlg->Plyx().at(id::kOutLatency).text, "--- msec");
    // The stored dropout detection sets "Overload Detection" and the PLYX page's hidden box.
    EXPECT_TRUE(dlg->Advanced().at(1101).checked);
    EXPECT_TRUE(dlg->Plyx().at(id::kDropout).checked);
    // Flag Override "Auto": the Mode list on, the fixed-group lists off; a group turns it round.
    EXPECT_TRUE(dlg->Plyx().at(id::kModeList).enabled);
    EXPECT_FALSE(dlg->Advanced().at(id::kBasePeriod).enabled);
    dlg->Advanced()[id::kFlagOverride].selection = 2;
    dlg->markSettingsChanged();
    EXPECT_FALSE(dlg->Plyx().at(id::kModeList).enabled);
    EXPECT_TRUE(dlg->Advanced().at(id::kIsoExtra).enabled);
    EXPECT_TRUE(dlg->ApplyEnabled());
    // OK after the change stores an empty low-latency device.
    dlg->OnOK();
    EXPECT_TRUE(dlg->Closed());
    EXPECT_EQ(saved.plyxDevice, u"");
    EXPECT_EQ(saved.flagOverride, 2u);
}

// A device without any rate: no selection. Apply sends its current rate and mode, the
// latencies stay open; full-width names end at their fields.
TEST(Controller, NoSelectedRateSendsTheCurrentOne) {
    FakeDriver d;
    d.info.RateMask = 0;
    d.info.SampleRate = 96000;
    d.info.FormatMode = 0;
    for (auto& c : d.info.DeviceName) c = u'N';
    for (auto& c : d.clocks[0].Name) c = u'C';
    auto dlg = Open(d);
    EXPECT_EQ(dlg->Plyx().at(id::kInLatency).text, "--- msec");
    EXPECT_EQ(dlg->Tabs()[0], std::string(128, 'N'));
    EXPECT_EQ(dlg->PageOf(0)->model.at(id::kClockList).entries[0], std::string(32, 'C'));
    dlg->OnApply();
    EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SET_FORMAT_MODE), 0u);
    EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, 84), 96000u);
    EXPECT_EQ(d.sentU32(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE), 0u);
}

// A driver whose lists disagree with their sizes: what arrived is kept and no more; a list that
// cannot be read skips the device for that refresh and for Apply.
TEST(Controller, ShortOrInconsistentListsFromTheDriver) {
    using Answer = std::function<std::optional<xhplat::IoResult>(uint32_t, void*, uint32_t)>;
    const ZKUSB_LATENCY_ENTRY row{48000, 40, 60};
    struct Case {
        const char* name;
        Answer answer;
        size_t clocks;       // clock entries on the page
        const char* latency;  // input latency at 256 frames
        bool applied;
    } cases[] = {
        {"clock count past the bytes",
         [](uint32_t code, void* out, uint32_t size) -> std::optional<xhplat::IoResult> {
             if (code != IOCTL_ZKUSB_GET_CLOCK_SOURCES) return std::nullopt;
             if (size == 0) return xhplat::IoResult{false, clockListSize(1), ERROR_MORE_DATA};
             std::memset(out, 0, size);
             const uint32_t count = 1000;
             std::memcpy(out, &count, 4);
             return xhplat::IoResult{true, clockListSize(1), 0};
         },
         1, "6.167 msec", true},
        {"latency table shorter than announced",
         [row](uint32_t code, void* out, uint32_t size) -> std::optional<xhplat::IoResult> {
             if (code != IOCTL_ZKUSB_GET_LATENCY_TABLE) return std::nullopt;
             if (size == 0) return xhplat::IoResult{false, 36, ERROR_MORE_DATA};
             std::memcpy(out, &row, 12);
             return xhplat::IoResult{true, 12, 0};
         },
         1, "6.167 msec", true},
        {"latency table refused",
         [](uint32_t code, void*, uint32_t size) -> std::optional<xhplat::IoResult> {
             if (code != IOCTL_ZKUSB_GET_LATENCY_TABLE) return std::nullopt;
             if (size == 0) return xhplat::IoResult{false, 24, ERROR_MORE_DATA};
             return xhplat::IoResult{false, 0, ERROR_GEN_FAILURE};
         },
         0, "--- msec", false},
        {"clock list too small",
         [](uint32_t code, void*, uint32_t size) -> std::optional<xhplat::IoResult> {
             if (code != IOCTL_ZKUSB_GET_CLOCK_SOURCES || size != 0) return std::nullopt;
             return xhplat::IoResult{false, 10, ERROR_MORE_DATA};
         },
         0, "--- msec", false},
    };
    for (const auto& c : cases) {
        FakeDriver d;
        d.info.RateMask = Bit(48000);
        d.info.SampleRate = 48000;
        d.latencies = {row};
        d.answer = c.answer;
        ControlPanelSettings stored;
        stored.bufferRow = 6;  // 256 frames: (256 + 40) x 1000 / 48000 = 6.1666...
        auto dlg = Open(d, nullptr, stored);
        ASSERT_NE(dlg->PageOf(0), nullptr) << c.name;
        EXPECT_EQ(dlg->PageOf(0)->model.at(id::kClockList).entries.size(), c.clocks) << c.name;
        EXPECT_EQ(dlg->Plyx().at(id::kInLatency).text, c.latency) << c.name;
        d.sets.clear();
        dlg->OnApply();
        EXPECT_EQ(!d.sets.empty(), c.applied) << c.name;
    }
}

// --- a scripted bulk library -----------------------------------------------------------------

template <class I>
struct Unknown : I {
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = this;
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    ULONG refs = 1;
};

struct FakePort : Unknown<IUsbBulkPort> {
    // As the library does: a null observer is refused, mask 0 removes the one named.
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkPortObserver* o) override {
        observerCalls.push_back({mask, o});
        if (!o) return E_INVALIDARG;
        auto it = observers.find(o);
        if (mask == 0) {
            if (it != observers.end()) {
                observers.erase(it);
                o->Release();
            }
        } else if (it == observers.end()) {
            o->AddRef();
            observers.emplace(o, mask);
        }
        return S_OK;
    }
    HRESULT XH_COMCALL Send(uint32_t, uint32_t length, const void* data, void*) override {
        const auto* b = static_cast<const uint8_t*>(data);
        sent.emplace_back(b, b + length);
        return S_OK;
    }
    HRESULT XH_COMCALL Reserved(uint32_t) override { return S_OK; }
    IUsbBulkPortObserver* observer() const { return observers.size() == 1 ? observers.begin()->first : nullptr; }
    std::vector<std::pair<uint32_t, IUsbBulkPortObserver*>> observerCalls;
    std::map<IUsbBulkPortObserver*, uint32_t> observers;
    std::vector<std::vector<uint8_t>> sent;
};

struct FakeDev : Unknown<IUsbBulkDev> {
    HRESULT XH_COMCALL GetPortCount(uint32_t* n) override {
        *n = 1;
        return S_OK;
    }
    HRESULT XH_COMCALL OpenPort(uint32_t, IUsbBulkPort** p) override {
        port.AddRef();
        *p = &port;
        return S_OK;
    }
    HRESULT XH_COMCALL ResetDevice(uint32_t) override { return S_OK; }
    HRESULT XH_COMCALL GetDeviceInfo(UsbBulkDeviceRecord*) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL SetObserver(uint32_t, IUsbBulkDevObserver*) override { return S_OK; }
    FakePort port;
};

struct FakeLibrary : Unknown<IUsbBulk> {
    HRESULT XH_COMCALL GetDeviceList(UsbBulkDeviceList* list) override {
        list->Count = count;
        list->Records = static_cast<UsbBulkDeviceRecord*>(xhplat::TaskMemAlloc(sizeof(UsbBulkDeviceRecord)));
        std::memset(list->Records, 0, sizeof(UsbBulkDeviceRecord));
        const std::u16string path = u"\\\\?\\XH#1";  // another case than the driver's
        list->Records[0].InterfacePathLength = uint16_t(path.size());
        std::memcpy(list->Records[0].InterfacePath, path.data(), path.size() * 2);
        return S_OK;
    }
    HRESULT XH_COMCALL OpenDevice(uint32_t, IUsbBulkDev** d) override {
        dev.AddRef();
        *d = &dev;
        return S_OK;
    }
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkObserver* o) override {
        observerCalls.push_back({mask, o});
        if (!o) return E_INVALIDARG;
        if (mask == 0 && o == observer) {
            observer->Release();
            observer = nullptr;
        } else if (mask != 0 && o != observer) {
            o->AddRef();
            observer = o;
        }
        return S_OK;
    }
    IUsbBulkObserver* observer = nullptr;
    uint32_t count = 1;
    FakeDev dev;
    std::vector<std::pair<uint32_t, IUsbBulkObserver*>> observerCalls;
};

TEST(Controller, ALastingCountMismatchStillGivesPages) {
    FakeDriver d;
    FakeLibrary lib;
    lib.count = 0;  // the library never sees the device
    auto dlg = Open(d, &lib);
    EXPECT_EQ(dlg->Tabs().size(), 0u);  // postponed
    for (int i = 0; i < kMaxPostponedEnumerations && dlg->Tabs().size() != 3; ++i) dlg->OnTimer(kTimerEnumerate);
    EXPECT_EQ(dlg->Tabs(), (std::vector<std::string>{"XH-LN4", "PLYX", "About"}));
}

TEST(Controller, PortObserverIsUnhookedBeforeItsRecordGoes) {
    FakeDriver d;
    FakeLibrary lib;
    {
        auto dlg = Open(d, &lib);
        FakePort& port = lib.dev.port;
        ASSERT_NE(port.observer(), nullptr);
        IUsbBulkPortObserver* first = port.observer();
        first->AddRef();  // a notification still in flight holds it
        // A reply through the port reaches the page.
        const uint8_t reply[] = {0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', '1', 0xF7};
        UsbBulkPortData data{sizeof reply, reply};
        first->Notify(&port, 1, &data, nullptr);
        dlg->OnTimer(kTimerOptions);
        EXPECT_TRUE(dlg->PageOf(0)->model.at(1100).checked);
        // Queries went out through the port.
        EXPECT_FALSE(port.sent.empty());

        // Re-enumeration resets the record: the observer is removed by name, and a late call is harmless.
        dlg->OnLibraryNotify(1);
        dlg->OnTimer(kTimerEnumerate);
        ASSERT_GE(port.observerCalls.size(), 3u);
        EXPECT_EQ(port.observerCalls[1], (std::pair<uint32_t, IUsbBulkPortObserver*>{0, first}));
        ASSERT_EQ(port.observers.size(), 1u);
        EXPECT_NE(port.observer(), first);
        first->Notify(&port, 1, &data, nullptr);
        EXPECT_EQ(dlg->Records().front().options.values[0], kOptionUnknown);
        EXPECT_EQ(first->Release(), 0u);  // nobody else holds it
    }
    // The dialog's end removes the library observer by name and releases what it held.
    ASSERT_EQ(lib.observerCalls.size(), 2u);
    EXPECT_EQ(lib.observerCalls[1].first, 0u);
    EXPECT_EQ(lib.observerCalls[1].second, lib.observerCalls[0].second);
    EXPECT_EQ(lib.observer, nullptr);
    EXPECT_EQ(lib.refs, 1u);
    EXPECT_EQ(lib.dev.refs, 1u);
    EXPECT_EQ(lib.dev.port.refs, 1u);
    EXPECT_TRUE(lib.dev.port.observers.empty());
}

}  // namespace
}  // namespace xhcp::panel
