// The control panel's dialogs in-process: real windows from the program's resources, the
// controller on the driver and the simulated device through the user-mode bridge and the bulk
// library. Windows (Wine) only.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "panel_window.h"
#include "resource.h"
#include "sim_fixture.h"

namespace xhcp::win32 {
namespace {

std::wstring Text(HWND h) {
    wchar_t buf[512] = {};
    GetWindowTextW(h, buf, 512);
    return buf;
}

std::vector<std::wstring> Tabs(HWND dialog) {
    HWND tab = GetDlgItem(dialog, IDC_TAB);
    std::vector<std::wstring> out;
    const int n = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[260] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = 260;
        SendMessageW(tab, TCM_GETITEMW, WPARAM(i), LPARAM(&item));
        out.push_back(buf);
    }
    return out;
}

int SelectedTab(HWND dialog) { return int(SendDlgItemMessageW(dialog, IDC_TAB, TCM_GETCURSEL, 0, 0)); }

std::vector<std::wstring> ListEntries(HWND page, int id) {
    std::vector<std::wstring> out;
    const int n = int(SendDlgItemMessageW(page, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[128] = {};
        SendDlgItemMessageW(page, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
        out.push_back(buf);
    }
    return out;
}

int ListSelection(HWND page, int id) { return int(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)); }

bool Shown(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// A user's choice in a drop-down list: the selection, then the notification its page gets.
void Choose(HWND page, int id, int position) {
    HWND list = GetDlgItem(page, id);
    SendMessageW(list, CB_SETCURSEL, WPARAM(position), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(list));
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
    }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

struct DialogTest : ::testing::Test {
    ~DialogTest() override { window.reset(); }
    void plug() { system.Plug(); }
    HWND open() {
        panel::Czua_cp_mfc3Dlg::Options o;
        o.library = system.Library();
        o.loadSettings = [] { return ControlPanelSettings{}; };
        o.saveSettings = [this](const ControlPanelSettings& s) {
            saved.push_back(s);
            return saveResult;
        };
        window = std::make_unique<PanelWindow>(GetModuleHandleW(nullptr), std::move(o));
        HWND h = window->Create();
        EXPECT_NE(h, nullptr);
        return h;
    }

    test::SimulatedSystem system;
    std::unique_ptr<PanelWindow> window;
    std::vector<ControlPanelSettings> saved;
    uint32_t saveResult = 0;
};

TEST_F(DialogTest, WithoutDeviceShowsPlyxAndAbout) {
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg), L"Teskar Kestrafin USB Driver");
    EXPECT_EQ(Tabs(dlg), (std::vector<std::wstring>{L"PLYX", L"About"}));
    EXPECT_EQ(SelectedTab(dlg), 0);
    HWND plyx = window->Page(PageKind::Plyx);
    ASSERT_NE(plyx, nullptr);
    EXPECT_TRUE(IsWindowVisible(plyx));
    EXPECT_FALSE(IsWindowVisible(window->Page(PageKind::About)));
    EXPECT_EQ(Text(GetDlgItem(plyx, IDC_IN_LATENCY)), L"--- msec");
    EXPECT_EQ(Text(GetDlgItem(plyx, IDC_OUT_LATENCY)), L"--- msec");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(plyx, IDC_DEVICE_LIST)));
    // Buffer sizes before any device: the bare PeriodFrames of the 13 offered rows, 512 chosen.
    const auto sizes = ListEntries(plyx, IDC_BUFFER_SIZE);
    ASSERT_EQ(sizes.size(), 13u);
    EXPECT_EQ(sizes.front(), L"2048 Samples");
    EXPECT_EQ(sizes.back(), L"32 Samples");
    EXPECT_EQ(sizes[size_t(ListSelection(plyx, IDC_BUFFER_SIZE))], L"512 Samples");
    EXPECT_EQ(ListEntries(plyx, IDC_MODE), (std::vector<std::wstring>{L"Low Latency", L"Standard", L"Stable"}));
    // Apply stays hidden and starts disabled; no warning.
    EXPECT_FALSE(Shown(dlg, IDC_APPLY));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
    EXPECT_FALSE(Shown(dlg, IDC_WARNING_ICON));
    EXPECT_FALSE(Shown(dlg, IDC_WARNING_TEXT));
    // The About text is the program's format with a version and a year put in.
    const std::wstring about = Text(GetDlgItem(window->Page(PageKind::About), IDC_ABOUT_TEXT));
    EXPECT_EQ(about.rfind(L"Teskar Kestrafin USB Driver\r\nVersion ", 0), 0u) << std::string(about.begin(), about.end());
    EXPECT_EQ(about.find(L"%s"), std::wstring::npos);
    EXPECT_NE(about.find(L"Copyright (C) "), std::wstring::npos);
    // Device-change broadcasts are answered true.
    EXPECT_EQ(SendMessageW(dlg, WM_DEVICECHANGE, 0x0007, 0), TRUE);
    // Picking the About tab shows its page in place of PLYX.
    SendDlgItemMessageW(dlg, IDC_TAB, TCM_SETCURSEL, 1, 0);
    NMHDR n{GetDlgItem(dlg, IDC_TAB), IDC_TAB, UINT(TCN_SELCHANGE)};
    SendMessageW(dlg, WM_NOTIFY, IDC_TAB, LPARAM(&n));
    EXPECT_TRUE(IsWindowVisible(window->Page(PageKind::About)));
    EXPECT_FALSE(IsWindowVisible(plyx));
}

TEST_F(DialogTest, DeviceTabRatesAndExpertPages) {
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    const auto tabs = Tabs(dlg);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[1], L"PLYX");
    EXPECT_EQ(tabs[2], L"About");
    EXPECT_FALSE(tabs[0].empty());
    EXPECT_EQ(SelectedTab(dlg), 1);  // the remembered "PLYX"

    HWND page = window->DevicePage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(page));
    // The simulated device offers 44.1 to 192 kHz and runs at 48 kHz.
    EXPECT_EQ(ListEntries(page, IDC_RATE),
              (std::vector<std::wstring>{L"44.1 kHz", L"48 kHz", L"88.2 kHz", L"96 kHz", L"176.4 kHz", L"192 kHz"}));
    EXPECT_EQ(ListSelection(page, IDC_RATE), 1);
    // Two clock sources: the clock list is shown with the current source.
    EXPECT_TRUE(Shown(page, IDC_CLOCK));
    EXPECT_TRUE(Shown(page, IDC_CLOCK_LABEL));
    EXPECT_EQ(ListEntries(page, IDC_CLOCK), (std::vector<std::wstring>{L"Internal", L"External"}));
    EXPECT_EQ(ListSelection(page, IDC_CLOCK), 0);
    EXPECT_FALSE(Shown(page, IDC_POWER_MANAGEMENT));  // until the device answers

    HWND plyx = window->Page(PageKind::Plyx);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(plyx, IDC_DEVICE_LIST)));
    EXPECT_EQ(ListEntries(plyx, IDC_DEVICE_LIST), (std::vector<std::wstring>{tabs[0]}));
    EXPECT_EQ(ListSelection(plyx, IDC_DEVICE_LIST), 0);
    const std::wstring in = Text(GetDlgItem(plyx, IDC_IN_LATENCY));
    EXPECT_NE(in, L"--- msec");
    EXPECT_EQ(in.substr(in.size() - 5), L" msec");

    // Ctrl+A alone is no command; Ctrl+Shift+A through the accelerator table gives Error Info and
    // Advanced their tabs and shows Advanced.
    BYTE keys[256] = {};
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    MSG msg{dlg, WM_KEYDOWN, 'A', 0x001E0001, 0, {0, 0}};
    window->PreTranslateMessage(msg);
    EXPECT_EQ(Tabs(dlg).size(), 3u);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    EXPECT_TRUE(window->PreTranslateMessage(msg));
    BYTE none[256] = {};
    SetKeyboardState(none);
    EXPECT_EQ(Tabs(dlg), (std::vector<std::wstring>{tabs[0], L"PLYX", L"About", L"Error Info", L"Advanced"}));
    EXPECT_EQ(SelectedTab(dlg), 4);
    EXPECT_TRUE(IsWindowVisible(window->Page(PageKind::Advanced)));
    EXPECT_FALSE(IsWindowVisible(window->Page(PageKind::Error)));
    EXPECT_FALSE(IsWindowVisible(plyx));
    HWND advanced = window->Page(PageKind::Advanced);
    EXPECT_EQ(ListEntries(advanced, IDC_FLAG_OVERRIDE),
              (std::vector<std::wstring>{L"Auto", L"14434f:Low Latency", L"14434f:Standard", L"14434f:Stable"}));
    const auto extra = ListEntries(advanced, IDC_ISO_EXTRA);
    ASSERT_EQ(extra.size(), 14u);
    EXPECT_EQ(extra[1], L"0.000ms");
    EXPECT_EQ(extra[13], L"8.000ms");  // 0.125 ms x 64
    // With Flag Override "Auto" the fixed-flag lists are disabled; a fixed group enables them.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(advanced, IDC_BASE_PERIOD)));
    Choose(advanced, IDC_FLAG_OVERRIDE, 2);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(advanced, IDC_BASE_PERIOD)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(advanced, IDC_ISO_EXTRA)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(plyx, IDC_MODE)));
}

TEST_F(DialogTest, ChoosingABufferSizeEnablesApplyAndOkApplies) {
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
    HWND plyx = window->Page(PageKind::Plyx);
    // At 48 kHz the rate factor is 1: the entries read the bare frames.
    const auto sizes = ListEntries(plyx, IDC_BUFFER_SIZE);
    ASSERT_EQ(sizes.size(), 13u);
    EXPECT_EQ(sizes[6], L"256 Samples");
    const std::wstring before = Text(GetDlgItem(plyx, IDC_IN_LATENCY));
    Choose(plyx, IDC_BUFFER_SIZE, 6);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
    EXPECT_EQ(window->Core().Plyx().at(panel::id::kBufferList).selection, 6);
    EXPECT_NE(Text(GetDlgItem(plyx, IDC_IN_LATENCY)), before);  // 512 -> 256 frames

    // Choosing 96 kHz on the device page doubles the sizes (factor 2 for 50001..99998 Hz).
    HWND page = window->DevicePage(0);
    Choose(page, IDC_RATE, 3);
    EXPECT_EQ(ListEntries(plyx, IDC_BUFFER_SIZE)[6], L"512 Samples");
    EXPECT_EQ(ListSelection(plyx, IDC_BUFFER_SIZE), 6);

    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].bufferRow, 6u);
}

// OK with settings that could not be stored keeps the dialog open, Apply enabled and the
// warning telling it; once they are stored, OK closes.
TEST_F(DialogTest, OkWhoseSaveFailedKeepsTheDialogOpen) {
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    Choose(window->Page(PageKind::Plyx), IDC_BUFFER_SIZE, 6);
    saveResult = 5;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    EXPECT_FALSE(window->Closed());
    ASSERT_TRUE(IsWindow(dlg));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
    EXPECT_EQ(Text(GetDlgItem(dlg, IDC_WARNING_TEXT)), L"The settings could not be saved.");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_WARNING_TEXT)));
    saveResult = 0;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    EXPECT_TRUE(window->Closed());
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(DialogTest, PlyxBoxOfADevicePageChoosesThatDevice) {
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    HWND page = window->DevicePage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_PLYX_DEVICE), UINT(BST_CHECKED));  // device 0 at start
    // A click that clears the box still leaves device 0 the PLYX device: the box is checked again.
    CheckDlgButton(page, IDC_PLYX_DEVICE, BST_UNCHECKED);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_PLYX_DEVICE, BN_CLICKED), LPARAM(GetDlgItem(page, IDC_PLYX_DEVICE)));
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_PLYX_DEVICE), UINT(BST_CHECKED));
    EXPECT_EQ(Text(GetDlgItem(window->Page(PageKind::Plyx), IDC_PLYX_NAME)), Tabs(dlg)[0]);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
}

TEST_F(DialogTest, ListHeldOpenIsNotTouched) {
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    HWND page = window->DevicePage(0);
    // The user opens the rate list; a refresh that would move the selection leaves it.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_RATE, CBN_DROPDOWN), LPARAM(GetDlgItem(page, IDC_RATE)));
    EXPECT_TRUE(window->Core().PageOf(0)->model.at(panel::id::kRateList).droppedDown);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_RATE, CBN_CLOSEUP), LPARAM(GetDlgItem(page, IDC_RATE)));
    EXPECT_FALSE(window->Core().PageOf(0)->model.at(panel::id::kRateList).droppedDown);

    // The state is also read back from the list before the controller runs: Apply's forced
    // refresh, which selects the device's running rate again, leaves the open list alone.
    SendDlgItemMessageW(page, IDC_RATE, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendDlgItemMessageW(page, IDC_RATE, CB_GETDROPPEDSTATE, 0, 0));
    window->Core().PageOf(0)->model[panel::id::kRateList].droppedDown = false;
    window->Core().PageOf(0)->model[panel::id::kRateList].selection = 0;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_APPLY, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDC_APPLY)));
    EXPECT_TRUE(window->Core().PageOf(0)->model.at(panel::id::kRateList).droppedDown);
    EXPECT_EQ(window->Core().PageOf(0)->model.at(panel::id::kRateList).selection, 0);
    EXPECT_EQ(ListSelection(page, IDC_RATE), 1);  // the open list still shows 48 kHz
    SendDlgItemMessageW(page, IDC_RATE, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(DialogTest, OptionSwitchesAppearWhenTheDeviceAnswers) {
    system.SetOption("AL", 0);
    system.SetOption("LM", 1);
    plug();
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    HWND page = window->DevicePage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Shown(page, IDC_LOOPBACK));
    EXPECT_FALSE(Shown(page, IDC_MIX));
    // Timer 1 sends the queries, timer 2 shows the answers (bounded: the replies come on the
    // bulk library's thread).
    for (int i = 0; i < 500 && !(Shown(page, IDC_LOOPBACK) && Shown(page, IDC_MIX)); ++i) {
        SendMessageW(dlg, WM_TIMER, panel::kTimerEnumerate, 0);
        Sleep(10);
        SendMessageW(dlg, WM_TIMER, panel::kTimerOptions, 0);
    }
    ASSERT_TRUE(Shown(page, IDC_LOOPBACK));
    ASSERT_TRUE(Shown(page, IDC_MIX));
    EXPECT_TRUE(Shown(page, IDC_MIX_LABEL));
    EXPECT_EQ(ListEntries(page, IDC_MIX), (std::vector<std::wstring>{L"Mono", L"Stereo"}));
    EXPECT_EQ(ListSelection(page, IDC_MIX), 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_LOOPBACK)));
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_LOOPBACK), UINT(BST_UNCHECKED));
    // Mix follows the loopback box: disabled while it is unchecked, enabled by a click.
    SendMessageW(dlg, WM_TIMER, panel::kTimerEnumerate, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_MIX)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_MIX_LABEL)));
    SendDlgItemMessageW(page, IDC_LOOPBACK, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(page, IDC_LOOPBACK), UINT(BST_CHECKED));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_MIX)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_APPLY)));
}

TEST(ProgramStart, MutexIsNamedAfterTheProgramFile) {
    EXPECT_EQ(InstanceMutexName(L"C:\\Program Files (x86)\\Teskar\\zkusb_cp.exe"), L"zkusb_cp");
    EXPECT_EQ(InstanceMutexName(L"zkusb_cp.exe"), L"zkusb_cp");
    EXPECT_EQ(InstanceMutexName(L"C:\\a.b\\zkusb_cp"), L"zkusb_cp");
}

}  // namespace
}  // namespace xhcp::win32
