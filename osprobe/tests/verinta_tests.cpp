// Runs the probe under Wine with the Windows version set for that program alone.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Teskar\\IntegratedInstaller";

// Must run before RunProbe, which starts a new process that picks up the version. Wine looks up
// AppDefaults by program file name, so other programs keep theirs.
void SetProgramVersion(const wchar_t* version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" VERINTA_FILE_W,
                              0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The count includes the terminator: "win10" is 5 + 1 units, 12 bytes with the 2-byte wchar_t
    // of Windows.
    const DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                             bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

DWORD RunProbe(const wchar_t* arguments = L"") {
    // Clears the answer of an earlier run, so whatever ReadAnswer finds afterwards was left by
    // this one. The result is ignored because the key may not exist yet.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    // CreateProcessW may write into its command line, hence a mutable string. Arguments bring
    // their own leading space, as in " --help".
    std::wstring command = std::wstring(VERINTA_FILE_W) + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        ADD_FAILURE() << "start failed: " << GetLastError();
        return 99;
    }
    // Gives up after 60 seconds; a probe still running then yields STILL_ACTIVE (259), a code no
    // test expects.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// The stored value: its UTF-16 characters and byte count as the registry holds them.
std::wstring ReadAnswer(DWORD* type, DWORD* size) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        // The bracketed markers can't be mistaken for YES or NO, so one string comparison also
        // tells a missing key from a missing value.
        return L"<no key>";
    }
    wchar_t data[16] = {};
    *size = sizeof data;
    const LONG rc = RegQueryValueExW(key, L"Verinta", nullptr, type,
                                     reinterpret_cast<BYTE*>(data), size);
    RegCloseKey(key);
    // The length comes from the byte count, not from a terminator: 6 bytes give the 3 characters
    // of "YES", and a stored terminator would make the comparison fail. A value over 32 bytes
    // doesn't fit and reads as "<no value>".
    return rc == ERROR_SUCCESS ? std::wstring(data, *size / sizeof(wchar_t)) : L"<no value>";
}

TEST(Verinta, AnswersPerWindowsVersion) {
    struct Case {
        const wchar_t* version;
        const wchar_t* answer;
    } cases[] = {{L"win10", L"YES"}, {L"win81", L"NO"}, {L"win8", L"NO"}, {L"win7", L"NO"}};
    for (const auto& c : cases) {
        SetProgramVersion(c.version);
        EXPECT_EQ(RunProbe(), 0u);
        DWORD type = 0, size = 0;
        EXPECT_EQ(ReadAnswer(&type, &size), c.answer);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // Characters only, no terminator: the package's ANSI read then gets 3 bytes for "YES"
        // and 2 for "NO" (stored as 3 and 2 UTF-16 units).
        EXPECT_EQ(size, wcslen(c.answer) * sizeof(wchar_t));
    }
}

TEST(Verinta, KeyIsVolatile) {
    SetProgramVersion(L"win10");
    ASSERT_EQ(RunProbe(), 0u);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    // Only a volatile key refuses a lasting subkey.
    EXPECT_EQ(RegCreateKeyExW(parent, L"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    // The child handle stays null when the subkey is refused as expected.
    if (child) RegCloseKey(child);
    RegCloseKey(parent);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

TEST(Verinta, HelpAndArgumentsLeaveNoAnswer) {
    SetProgramVersion(L"win10");
    const struct {
        const wchar_t* arguments;
        DWORD code;
    } cases[] = {{L" --help", 0}, {L" --no-such-option", 64}, {L" extra", 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(RunProbe(c.arguments), c.code) << c.arguments;
        DWORD type = 0, size = 0;
        // RunProbe has just deleted the key, so finding it here would mean that this run created
        // it.
        EXPECT_EQ(ReadAnswer(&type, &size), L"<no key>") << c.arguments;
    }
}

}  // namespace
