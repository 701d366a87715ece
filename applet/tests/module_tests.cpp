// The applet module as Control Panel loads it, and the real process start against a stub of
// the control panel program. Windows (Wine) only.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "applet/applet.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

namespace xhapplet {
namespace {

using xhplat::RegKey;
using xhplat::RegRoot;

// Build-tree paths are Unix paths; Wine shows the root as drive Z:.
std::wstring WindowsPath(const char* unixPath) {
    std::wstring out = L"Z:";
    for (const char* p = unixPath; *p; ++p) out += *p == '/' ? L'\\' : wchar_t(*p);
    return out;
}

std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

const std::u16string kVista =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\System.ControlPanel.Category";

using CplAppletFn = LONG(APIENTRY*)(HWND, UINT, LPARAM, LPARAM);

struct ModuleTest : ::testing::Test {
    ModuleTest() {
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
        module = LoadLibraryW(WindowsPath(XH_APPLET_MODULE).c_str());
        if (module) applet = reinterpret_cast<CplAppletFn>(reinterpret_cast<void*>(GetProcAddress(module, "CPlApplet")));
    }
    ~ModuleTest() override {
        if (module) FreeLibrary(module);
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
    }
    void setPath(uint32_t type, const std::u16string& folder) {
        RegKey k;
        ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, MachineKeyPath(Build::X64), k), ERROR_SUCCESS);
        ASSERT_EQ(k.WriteString(kPathValue, folder, type), ERROR_SUCCESS);
    }
    HMODULE module = nullptr;
    CplAppletFn applet = nullptr;
};

TEST_F(ModuleTest, AnswersControlPanelAndFilesItsCategory) {
    ASSERT_NE(applet, nullptr);
    RegKey cat;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kVista, cat), ERROR_SUCCESS);
    const std::u16string name = CategoryValueName(Build::X64);
    cat.DeleteValue(name);
    EXPECT_EQ(applet(nullptr, 1, 0, 0), 1);
    EXPECT_EQ(applet(nullptr, 2, 0, 0), 1);
    CplInfo info{-1, -1, -1, 5};
    EXPECT_EQ(applet(nullptr, 3, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.idIcon, 102);
    EXPECT_EQ(info.idName, 101);
    EXPECT_EQ(info.idInfo, 102);
    EXPECT_EQ(info.lData, 0);
    EXPECT_EQ(cat.ReadDword(name), std::optional<uint32_t>(2));  // Wine answers as Windows 10

    // A value of eight bytes is left as it is.
    const uint64_t wide = 0x1122334455667788ull;
    ASSERT_EQ(cat.SetValue(name, xhplat::kRegBinary, &wide, 8), ERROR_SUCCESS);
    EXPECT_EQ(applet(nullptr, 3, 0, reinterpret_cast<LPARAM>(&info)), 0);
    uint32_t type = 0;
    EXPECT_EQ(cat.ReadBinary(name, &type), (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(type, xhplat::kRegBinary);
    cat.DeleteValue(name);

    // The item's texts and icon are in the module.
    wchar_t text[128] = {};
    ASSERT_GT(LoadStringW(module, 101, text, 128), 0);
    EXPECT_STREQ(text, L"Teskar Kestrafin USB Driver");
    ASSERT_GT(LoadStringW(module, 102, text, 128), 0);
    EXPECT_STREQ(text, L"Configures Teskar Kestrafin USB Driver.");
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(102));
    EXPECT_NE(icon, nullptr);
}

TEST_F(ModuleTest, StartsTheProgramWithAnEmptyCommandLine) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring record = std::wstring(temp) + L"xh_applet_stub_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(record.c_str());
    SetEnvironmentVariableW(L"XH_STUB_RECORD", record.c_str());
    setPath(xhplat::kRegSz, U16(WindowsPath(XH_APPLET_STUB_DIR)));

    const System system = System::Native();
    ASSERT_NE(LaunchControlPanel(system), 0);
    // The stub writes its record and ends; wait for the file, bounded.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 1000 && h == INVALID_HANDLE_VALUE; ++i) {
        h = CreateFileW(record.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::wstring line(GetFileSize(h, nullptr) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    ReadFile(h, line.data(), DWORD(line.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(h);
    // The applet passes an empty command line. Windows hands it on as it is; Wine puts the quoted
    // program in its place. Anything else (arguments, another program) is wrong.
    const std::wstring program = WindowsPath(XH_APPLET_STUB_DIR) + L"\\zkusb_cp.exe";
    EXPECT_TRUE(line.empty() || line == L"\"" + program + L"\"") << std::string(line.begin(), line.end());
    DeleteFileW(record.c_str());
}

TEST_F(ModuleTest, ExpandableTextOrNoKeyWarns) {
    std::vector<std::u16string> texts;
    auto previous = xhplat::SetMessageBoxHook([&](std::u16string_view t, std::u16string_view c, uint32_t) {
        texts.push_back(std::u16string(t) + u"|" + std::u16string(c));
        return xhplat::kIdOk;
    });
    const System system = System::Native();
    EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0);  // no key
    setPath(xhplat::kRegExpandSz, U16(WindowsPath(XH_APPLET_STUB_DIR)));
    EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0);
    xhplat::SetMessageBoxHook(previous);
    const std::u16string want = u"Control Panel could not be launched.|Teskar Kestrafin USB Driver";
    EXPECT_EQ(texts, (std::vector<std::u16string>{want, want}));
}

}  // namespace
}  // namespace xhapplet
