// Processes, modules, class creation through a registered server, and objects shared with a
// child process (the test binary itself, started with a role in XH_TEST_CHILD).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "com_server.h"
#include "test_support.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/sync.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace xhplat;

namespace {

using xhplat_testing::SetEnv;

std::u16string Unique(const char* what) { return xhplat_test::TestKeyPath(what).substr(20); }

// Runs this test binary as a child with `role` and `arg`; returns its exit code.
uint32_t RunChild(const std::string& role, const std::u16string& arg) {
    SetEnv("XH_TEST_CHILD", role + ":" + Utf16ToUtf8(arg));
    Process child;
    uint32_t error = 0;
    bool started = child.Start(ModuleFilePath(), {u"--gtest_filter=-*"}, {}, &error);
    // Wine now and then refuses a process start on a loaded machine with ERROR_INTERNAL_ERROR
    // (1359) before the child runs at all; what these tests check starts after that.
    for (int retry = 0; !started && error == 1359 && retry < 3; ++retry)
        started = child.Start(ModuleFilePath(), {u"--gtest_filter=-*"}, {}, &error);
    SetEnv("XH_TEST_CHILD", "");
    EXPECT_TRUE(started) << error;
    uint32_t code = 0xFFFF;
    EXPECT_EQ(child.Wait(60000, &code), kWaitObject0);
    return code;
}

// Child side: runs before main when XH_TEST_CHILD names a role, and exits with its result.
int RunRole(const std::string& role, const std::u16string& arg) {
    if (role == "set-event") {
        Handle e = EventOpen(arg);
        return e && EventSet(e) ? 0 : 1;
    }
    if (role == "hold-mutex") {  // takes the mutex, says so, and exits still holding it
        Handle m = MutexOpen(arg);
        Handle held = EventOpen(arg + u"-held");
        if (!m || !held || WaitOne(m, 0) != kWaitObject0) return 1;
        EventSet(held);
        return 0;
    }
    if (role == "write-reg") {
        RegKey key;
        if (RegKey::Create(RegRoot::CurrentUser, arg, key) != ERROR_SUCCESS) return 1;
        return key.WriteDword(u"FromChild", 0x5150) == ERROR_SUCCESS ? 0 : 1;
    }
    if (role == "read-reg") {
        RegKey key;
        if (RegKey::Open(RegRoot::CurrentUser, arg, key) != ERROR_SUCCESS) return 101;
        return static_cast<int>(key.ReadDword(u"FromParent").value_or(102));
    }
    if (role == "instance") {
        SingleInstanceLock lock;
        return lock.Acquire(arg) ? 0 : 1;
    }
    if (role == "own-segment") {  // uses named objects in a namespace of its own, then ends
        SetEnv("XH_SYNC_NAMESPACE", Utf16ToUtf8(arg));
        Handle e = EventCreate(true, false, u"segment-user");
        return e && EventSet(e) ? 0 : 1;
    }
    if (role == "counters") {  // adds 5 to the second counter and ends without closing
        SharedCounters c;
        if (!c.Open(arg, 3)) return 99;
        return c.Add(1, 5);
    }
    return 99;
}

[[maybe_unused]] const int gChildRole = [] {
    const char* spec = std::getenv("XH_TEST_CHILD");
    if (!spec || !*spec) return 0;
    const std::string s = spec;
    const size_t colon = s.find(':');
    std::exit(RunRole(s.substr(0, colon), Utf8ToUtf16(s.substr(colon + 1))));
}();

}  // namespace

// The test programs' own environment setting and registry store.
TEST(TestingHelpers, AnEmptyValueRemovesAVariableAndAScratchStoreGoesWithItsFolder) {
    SetEnv("XH_TEST_HELPER_VALUE", "one");
    ASSERT_NE(std::getenv("XH_TEST_HELPER_VALUE"), nullptr);
    EXPECT_STREQ(std::getenv("XH_TEST_HELPER_VALUE"), "one");
    SetEnv("XH_TEST_HELPER_VALUE", "");
    EXPECT_EQ(std::getenv("XH_TEST_HELPER_VALUE"), nullptr);

    const char* before = std::getenv("XH_REGISTRY_ROOT");
    const std::string kept = before ? before : "";
    std::filesystem::path folder;
    {
        const xhplat_testing::ScratchRegistry scratch("xhplat-helper");
        folder = scratch.folder();
        EXPECT_EQ(folder, std::filesystem::temp_directory_path() /
                              ("xhplat-helper-" + std::to_string(CurrentProcessId())));
#if !defined(_WIN32)
        EXPECT_EQ(std::filesystem::path(std::getenv("XH_REGISTRY_ROOT")), folder / "registry");
#endif
        std::filesystem::create_directories(folder / "registry");
        std::ofstream(folder / "registry" / "key") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    SetEnv("XH_REGISTRY_ROOT", kept);
}

TEST(CrossProcess, NamedEventSetByChildWakesParent) {
    const std::u16string name = Unique("child-event");
    Handle e = EventCreate(false, false, name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(RunChild("set-event", name), 0u);
    EXPECT_EQ(WaitOne(e, 10000), kWaitObject0);
    EXPECT_EQ(WaitOne(e, 10), kWaitTimeout);
    HandleClose(e);
}

#if !defined(_WIN32)
// The segment that holds the named objects goes with the last process that used it (a process
// of its own here: this one's segment is in use by this test program).
TEST(CrossProcess, LastProcessLeavingRemovesTheSyncSegment) {
    const std::string name = "/xhplat-test-own-" + std::to_string(CurrentProcessId());
    EXPECT_EQ(RunChild("own-segment", Utf8ToUtf16(name)), 0u);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + name));
}
#endif

TEST(CrossProcess, MutexHeldByEndedChildIsAbandoned) {
    const std::u16string name = Unique("child-mutex");
    Handle m = MutexCreate(false, name);
    Handle held = EventCreate(true, false, name + u"-held");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RunChild("hold-mutex", name), 0u);
    EXPECT_EQ(WaitOne(held, 0), kWaitObject0);
    EXPECT_EQ(WaitOne(m, 10000), kWaitAbandoned0);
    EXPECT_TRUE(MutexRelease(m));
    HandleClose(held);
    HandleClose(m);
}

TEST(CrossProcess, RegistryValuesPassBetweenProcesses) {
    const std::u16string path = xhplat_test::TestKeyPath("child-reg");
    EXPECT_EQ(RunChild("write-reg", path), 0u);
    RegKey key;
    ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, path, key, RegAccess::ReadWrite), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadDword(u"FromChild"), 0x5150u);
    key.WriteDword(u"FromParent", 77);
    EXPECT_EQ(RunChild("read-reg", path), 77u);
    key.Close();
    RegDeleteKeyTree(RegRoot::CurrentUser, path);
}

TEST(CrossProcess, SingleInstanceLockIsExclusiveAndDiesWithItsHolder) {
    const std::u16string name = u"C:\\Program Files\\Teskar\\" + Unique("instance");
    {
        SingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire(name));
        EXPECT_EQ(RunChild("instance", name), 1u);
    }
    EXPECT_EQ(RunChild("instance", name), 0u);  // free again, also after that child ended
    SingleInstanceLock again;
    EXPECT_TRUE(again.Acquire(name));
}

TEST(Modules, InprocServerIsRegisteredCreatedAndUnloaded) {
    const std::u16string path = FolderOf(ModuleFilePath()) + kPathSeparator + Utf8ToUtf16(XH_TEST_SERVER_FILE);
    {
        ModuleHandle module = ModuleLoad(path);
        ASSERT_NE(module, nullptr);
        auto doRegister = reinterpret_cast<HRESULT(XH_COMCALL*)()>(ModuleSymbol(module, "DllRegisterServer"));
        ASSERT_NE(doRegister, nullptr);
        ASSERT_EQ(doRegister(), S_OK);
        EXPECT_EQ(ModuleFilePath(reinterpret_cast<const void*>(doRegister)), path);
        ModuleFree(module);
    }
    ASSERT_TRUE(SUCCEEDED(ComInitialize()));
    RegKey server;
    ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot,
                           u"CLSID\\" + GuidToString16(kClsidTestServerThing) + u"\\InprocServer32", server),
              ERROR_SUCCESS);
    EXPECT_EQ(server.ReadString(u"ThreadingModel"), u"Both");

    ITestServerThing* thing = nullptr;
    ASSERT_EQ(CreateInstance(kClsidTestServerThing, nullptr, kIidTestServerThing,
                             reinterpret_cast<void**>(&thing)),
              S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_TRUE(ModuleIsLoaded(path));
    FreeUnusedLibraries();
    EXPECT_TRUE(ModuleIsLoaded(path));  // an object is alive
    thing->Release();
    FreeUnusedLibraries();
    EXPECT_FALSE(ModuleIsLoaded(path));

    // Unregistered through the module's own export.
    ModuleHandle module = ModuleLoad(path);
    auto doUnregister = reinterpret_cast<HRESULT(XH_COMCALL*)()>(ModuleSymbol(module, "DllUnregisterServer"));
    ASSERT_NE(doUnregister, nullptr);
    EXPECT_EQ(doUnregister(), S_OK);
    ModuleFree(module);
    void* object = nullptr;
    EXPECT_EQ(CreateInstance(kClsidTestServerThing, nullptr, kIidTestServerThing, &object), REGDB_E_CLASSNOTREG);
    ComUninitialize();
}

TEST(Process, StartsInFolderAndReportsMissingProgram) {
    Process p;
    uint32_t error = 0;
    EXPECT_FALSE(p.Start(FolderOf(ModuleFilePath()) + kPathSeparator + u"no-such-program.exe", {}, {}, &error));
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(p.Wait(0), kWaitFailed);
}

TEST(Process, HooksReplaceMessageBoxAndDebugOutput) {
    std::u16string seen;
    auto previous = SetMessageBoxHook([&](std::u16string_view text, std::u16string_view caption, uint32_t flags) {
        seen = std::u16string(caption) + u"|" + std::u16string(text);
        return flags == kMbOkCancel ? kIdCancel : kIdOk;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, u"WMQ_ASSERT( x )", u"WMQ_ASSERT", kMbOkCancel), kIdCancel);
    EXPECT_EQ(seen, u"WMQ_ASSERT|WMQ_ASSERT( x )");
    SetMessageBoxHook(previous);

    std::u16string debug;
    auto previousDebug = SetDebugOutputHook([&](std::u16string_view t) { debug += t; });
    DebugOutput(u"a.cpp(3) : Assert failed: p\n");
    EXPECT_EQ(debug, u"a.cpp(3) : Assert failed: p\n");
    SetDebugOutputHook(previousDebug);

    EXPECT_FALSE(GetSpecialFolder(SpecialFolder::CommonDocuments).empty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolder::AppData).empty());
}

TEST(CrossProcess, SharedCountersAreSeenByEveryProcess) {
    const std::u16string name = Unique("counters");
    {
        SharedCounters c;
        ASSERT_TRUE(c.Open(name, 3));
        EXPECT_EQ(c.Increment(1), 1);
        EXPECT_EQ(RunChild("counters", name), 6u);  // 1 + 5
        EXPECT_EQ(c.Load(1), 6);
        EXPECT_EQ(c.Load(0), 0);
        EXPECT_EQ(c.Load(2), 0);
        EXPECT_EQ(c.Decrement(1), 5);
        EXPECT_EQ(c.Decrement(0), -1);
        EXPECT_EQ(c.Add(3, 1), 0);  // past the count: nothing changes
        SharedCounters same;
        ASSERT_TRUE(same.Open(name, 3));
        EXPECT_EQ(same.Load(1), 5);
        EXPECT_EQ(same.Increment(2), 1);
        EXPECT_EQ(c.Load(2), 1);
        SharedCounters more;
        EXPECT_FALSE(more.Open(name, 4));  // more counters than the users made
        EXPECT_FALSE(more.IsOpen());
        EXPECT_EQ(more.Increment(0), 0);
        SharedCounters none;
        EXPECT_FALSE(none.Open(name, 0));
    }
    // With every user gone, the next one starts from zero again.
    EXPECT_EQ(RunChild("counters", name), 5u);
}
