// The applet starts the built control panel program: its window appears with its pages, and
// a second start ends at once and leaves the first window alone. Windows (Wine) only.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "applet/applet.h"
#include "xhplat/registry.h"

namespace xhapplet {
namespace {

using xhplat::RegKey;
using xhplat::RegRoot;

std::u16string WindowsPath(const char* unixPath) {
    std::u16string out = u"Z:";
    for (const char* p = unixPath; *p; ++p) out += *p == '/' ? u'\\' : char16_t(*p);
    return out;
}

// The window once it is shown, that is once its start-up has run.
HWND WaitForWindow(const wchar_t* title, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 50) {
        HWND h = FindWindowW(nullptr, title);
        if (h && IsWindowVisible(h)) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Tab texts of another process's tab control: the item record and its text buffer live in
// that process.
std::vector<std::wstring> RemoteTabs(HWND tab, HANDLE process) {
    std::vector<std::wstring> out;
    DWORD_PTR count = 0;
    SendMessageTimeoutW(tab, TCM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
    const int n = int(count);
    constexpr size_t kChars = 128;
    auto* remote = static_cast<uint8_t*>(
        VirtualAllocEx(process, nullptr, sizeof(TCITEMW) + kChars * 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return out;
    for (int i = 0; i < n; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TCITEMW));
        item.cchTextMax = kChars;
        wchar_t text[kChars] = {};
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        WriteProcessMemory(process, remote + sizeof(TCITEMW), text, sizeof text, nullptr);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(tab, TCM_GETITEMW, WPARAM(i), LPARAM(remote), SMTO_ABORTIFHUNG, 5000, &result);
        ReadProcessMemory(process, remote + sizeof(TCITEMW), text, sizeof text, nullptr);
        text[kChars - 1] = 0;
        out.push_back(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return out;
}

HWND PageWith(HWND dialog, int controlId) {
    struct Search {
        int id;
        HWND found;
    } s{controlId, nullptr};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (GetParent(child) != nullptr && GetDlgItem(child, s->id)) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&s));
    return s.found;
}

std::wstring Text(HWND h) {
    wchar_t buf[256] = {};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 256, LPARAM(buf), SMTO_ABORTIFHUNG, 5000, &result);
    return buf;
}

// Starts programs as the applet does (no command line) and keeps their handles, so that every
// program the test started has ended when it is over, whatever failed.
struct Started {
    std::vector<HANDLE> processes;
    ~Started() {
        for (HANDLE p : processes) {
            if (WaitForSingleObject(p, 0) == WAIT_TIMEOUT) TerminateProcess(p, 1);
            CloseHandle(p);
        }
    }
    System system() {
        System s = System::Native();
        s.startProgram = [this](const std::u16string& program) {
            wchar_t commandLine[1] = {0};
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            const std::wstring file(program.begin(), program.end());
            if (!CreateProcessW(file.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
                return false;
            CloseHandle(pi.hThread);
            processes.push_back(pi.hProcess);
            return true;
        };
        return s;
    }
};

TEST(ProgramStart, DoubleClickOpensThePanelOnceOnly) {
    const wchar_t* title = L"Teskar Kestrafin USB Driver";
    ASSERT_EQ(FindWindowW(nullptr, title), nullptr) << "a panel is already open";
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, MachineKeyPath(Build::X64), key), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString(kPathValue, WindowsPath(XH_CP_PROGRAM_DIR)), ERROR_SUCCESS);
    key.Close();

    Started started;
    const System system = started.system();
    EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0);
    ASSERT_EQ(started.processes.size(), 1u);
    HWND window = WaitForWindow(title, 60000);
    ASSERT_NE(window, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    ASSERT_EQ(pid, GetProcessId(started.processes[0]));
    HANDLE process = started.processes[0];

    // No device here: the PLYX and About tabs, no latency, the device list disabled.
    EXPECT_EQ(RemoteTabs(GetDlgItem(window, 1000), process), (std::vector<std::wstring>{L"PLYX", L"About"}));
    HWND plyx = PageWith(window, 1010);
    ASSERT_NE(plyx, nullptr);
    EXPECT_TRUE(IsWindowVisible(plyx));
    EXPECT_EQ(Text(GetDlgItem(plyx, 1010)), L"--- msec");
    EXPECT_EQ(Text(GetDlgItem(plyx, 1011)), L"--- msec");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(plyx, 1005)));

    // A second double click: that instance ends at once, the first window stays.
    EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0);
    ASSERT_EQ(started.processes.size(), 2u);
    EXPECT_EQ(WaitForSingleObject(started.processes[1], 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(WaitForSingleObject(process, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(FindWindowW(nullptr, title), window);

    // Cancel closes the panel and ends the program.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
}

}  // namespace
}  // namespace xhapplet
