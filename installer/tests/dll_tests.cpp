// Loads the real custom-action DLL.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

using Export = UINT(__stdcall*)(unsigned long);

TEST(CustomActionDll, LoadsWithItsEightExports) {
    HMODULE dll = LoadLibraryW(L"zua_uninstll32.dll");
    ASSERT_NE(dll, nullptr) << GetLastError();
    for (const char* name : {"IsAdmin", "IsDevicePresent", "PreventDowngrade",
                             "InstallKernelDriver", "UpdateKernelDriver", "Uninstall",
                             "ReplaceDriverToInbox", "CleanupInstall"}) {
        EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
    }
    // Outside a running installation the error record goes nowhere; the answer stands.
    const auto prevent = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(dll, "PreventDowngrade")));
    ASSERT_NE(prevent, nullptr);
    EXPECT_EQ(prevent(0), 1603u);
    FreeLibrary(dll);
}

}  // namespace
