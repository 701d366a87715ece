// The module as the system sees it: its exports, registration and creation by class id.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "plyx/iplyx.h"
#include "plyx/plyx_driver.h"
#include "plyx/registration.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/text.h"

namespace xh::plyx::test {
namespace {

using xhplat::RegKey;
using xhplat::RegRoot;

using GetClassObjectFn = HRESULT(XH_COMCALL*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(XH_COMCALL*)();

// Loads the built module from the folder of the running program and looks up its four exports by
// name, as the system would. A failed ASSERT in SetUp skips the test body, but TearDown still
// runs, which is why it checks the handle for null.
struct Module : ::testing::Test {
    void SetUp() override {
        path = xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator +
               xhplat::Utf8ToUtf16(XH_PLYX_MODULE_FILE);
        module = xhplat::ModuleLoad(path);
        ASSERT_NE(module, nullptr);
        getClassObject = reinterpret_cast<GetClassObjectFn>(xhplat::ModuleSymbol(module, "DllGetClassObject"));
        canUnload = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllUnregisterServer"));
        ASSERT_TRUE(getClassObject && canUnload && registerServer && unregisterServer);
    }
    void TearDown() override {
        if (module) xhplat::ModuleFree(module);
    }
    std::u16string classKey() const { return u"CLSID\\" + xhplat::GuidToString16(kClsidPlyx); }

    std::u16string path;
    xhplat::ModuleHandle module = nullptr;
    // These point into the loaded module and must not be called once TearDown has freed it.
    GetClassObjectFn getClassObject = nullptr;
    PlainFn canUnload = nullptr, registerServer = nullptr, unregisterServer = nullptr;
};

// The steps depend on their order: each canUnload result reflects the factories, objects and locks
// still alive at that point.
TEST_F(Module, ClassObjectAndUnloading) {
    void* out = nullptr;
    const GUID other = xhplat::ToGuid(ids::kClsidUsbBulk);
    // The class id serves as the id of the IPLYX interface too. The object has that interface but
    // the class factory does not, so the right class with this interface id fails differently from
    // an unknown class.
    EXPECT_EQ(getClassObject(kClsidPlyx, kClsidPlyx, &out), E_NOINTERFACE);
    EXPECT_EQ(getClassObject(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    // The two refused requests must leave nothing counted.
    EXPECT_EQ(canUnload(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kClsidPlyx, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);  // a live factory keeps the module
    EXPECT_EQ(factory->CreateInstance(nullptr, kClsidPlyx, nullptr), E_POINTER);

    // Aggregated: only IUnknown, and the inner's IPLYX face counts on the outer unknown.
    struct Outer : IUnknown {
        HRESULT XH_COMCALL QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG XH_COMCALL AddRef() override { return ++refs; }
        ULONG XH_COMCALL Release() override { return --refs; }
        // Starts at 1 for the test's own hold. The object lives on the stack, so Release merely
        // counts and deletes nothing.
        ULONG refs = 1;
    } outer;
    EXPECT_EQ(factory->CreateInstance(&outer, kClsidPlyx, &out), E_NOINTERFACE);
    IUnknown* inner = nullptr;
    // This is the inner object's own IUnknown, which does not forward to the outer one; its count
    // decides how long the object lives.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    IPLYX* face = nullptr;
    ASSERT_EQ(inner->QueryInterface(kClsidPlyx, reinterpret_cast<void**>(&face)), S_OK);
    EXPECT_EQ(outer.refs, 2u);
    face->Release();
    EXPECT_EQ(outer.refs, 1u);
    // Without a device the object is not ready and says why.
    EXPECT_EQ(face->Initialize(nullptr), 0);
    char text[128] = {};
    face->QueryErrorMessage(text);
    EXPECT_STREQ(text, kErrorOpen);
    // Zero means that the object is gone; from here the factory alone holds the module.
    EXPECT_EQ(inner->Release(), 0u);

    // A server lock keeps the module after the last object went.
    factory->LockServer(1);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    // The first factory is released, so a new one undoes its lock. This works because the lock
    // count belongs to the module and not to one factory.
    ASSERT_EQ(getClassObject(kClsidPlyx, IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(0);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

// Runs through a first registration, one over foreign leftovers, creation through COM and removal.
// It writes to the real key names, so the steps build on each other.
TEST_F(Module, RegistrationWritesBothKeysAndCreationByClassIdWorks) {
    ASSERT_EQ(registerServer(), S_OK);
    RegKey cls, server, driver;
    ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot, classKey(), cls), ERROR_SUCCESS);
    EXPECT_EQ(cls.ReadString(u""), u"Teskar Kestrafin USB PLYX");
    ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot, classKey() + u"\\InprocServer32", server), ERROR_SUCCESS);
    // Kept for comparison after the second registration. A missing value becomes empty text, which
    // the next check rejects.
    const std::u16string stored = server.ReadString(u"").value_or(u"");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(server.ReadString(u"ThreadingModel"), u"Apartment");
    ASSERT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\PLYX\\Teskar Kestrafin USB PLYX", driver),
              ERROR_SUCCESS);
    EXPECT_EQ(driver.ReadString(u"CLSID"), xhplat::GuidToString16(kClsidPlyx));
    EXPECT_EQ(driver.ReadString(u"Description"), u"Teskar Kestrafin USB PLYX");
    // Open handles would get in the way of the next registration, which deletes and recreates
    // these keys.
    cls.Close();
    server.Close();
    driver.Close();

    // A class key of another module is replaced whole; the driver entry is written anew.
    {
        RegKey stale;
        RegKey::Create(RegRoot::ClassesRoot, classKey() + u"\\InprocServer32", stale);
        // A path that differs from the module's own makes the registration drop the class key
        // instead of keeping it.
        stale.WriteString(u"", u"c:\\elsewhere\\other.dll");
        RegKey extra;
        // A subkey the registration does not write: it can vanish only if the whole tree is
        // deleted, not if values are merely overwritten.
        RegKey::Create(RegRoot::ClassesRoot, classKey() + u"\\Junk", extra);
        RegKey old;
        RegKey::Create(RegRoot::LocalMachine, u"SOFTWARE\\PLYX\\Teskar Kestrafin USB PLYX\\Old", old);
    }
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot, classKey() + u"\\InprocServer32", server), ERROR_SUCCESS);
    EXPECT_EQ(server.ReadString(u""), stored);
    server.Close();
    EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, classKey() + u"\\Junk", cls), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\PLYX\\Teskar Kestrafin USB PLYX\\Old", cls),
              ERROR_FILE_NOT_FOUND);

    // An apartment-threaded class, created on a single-threaded apartment as hosts do.
    xhplat::ComInitialize(false);
    IPLYX* plyx = nullptr;
    // Unlike the fixture's direct calls, this goes through the registry, so it succeeds only if
    // the stored path and class id lead to a loadable module.
    ASSERT_EQ(xhplat::CreateInstance(kClsidPlyx, nullptr, kClsidPlyx, reinterpret_cast<void**>(&plyx)), S_OK);
    EXPECT_EQ(plyx->Initialize(nullptr), 0);
    char text[128] = {};
    plyx->QueryErrorMessage(text);
    EXPECT_STREQ(text, kErrorOpen);
    plyx->Release();
    // Comes after the release, when no object holds the module any more, and before COM is shut
    // down.
    xhplat::FreeUnusedLibraries();
    xhplat::ComUninitialize();

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, classKey(), cls), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\PLYX\\Teskar Kestrafin USB PLYX", cls),
              ERROR_FILE_NOT_FOUND);
    // The list key above the driver's entry must survive the removal.
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\PLYX", cls), ERROR_SUCCESS);
}

// A module in a folder with capitals and a space, as a checkout may be: the registration keeps
// its path as the system gives it, so creation by class id loads it. Only Windows takes a
// stored path in other letter case for the same file.
TEST(Registration, KeepsTheModulePathAsTheSystemGivesIt) {
    namespace fs = std::filesystem;
    const std::u16string built = xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator +
                                 xhplat::Utf8ToUtf16(XH_PLYX_MODULE_FILE);
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("Plyx Module " + xhplat::FormatUInt(xhplat::CurrentProcessId()));
    fs::create_directories(folder);
    const fs::path copy = folder / fs::path(built).filename();
    fs::copy_file(fs::path(built), copy, fs::copy_options::overwrite_existing);
    const std::u16string path = copy.u16string();
    const std::u16string classKey = u"CLSID\\" + xhplat::GuidToString16(kClsidPlyx) + u"\\InprocServer32";
    // Opens the key afresh at each call, so it sees the latest registration. A missing key gives
    // nullopt, which equals no path.
    auto stored = [&] {
        RegKey server;
        return RegKey::Open(RegRoot::ClassesRoot, classKey, server) == ERROR_SUCCESS ? server.ReadString(u"")
                                                                                    : std::nullopt;
    };

    // The copy is loaded and registers itself, so the path expected below is that of the copy and
    // not of the built file.
    xhplat::ModuleHandle module = xhplat::ModuleLoad(path);
    ASSERT_NE(module, nullptr);
    auto registerServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllUnregisterServer"));
    ASSERT_TRUE(registerServer && unregisterServer);
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(stored(), path);

    xhplat::ComInitialize(false);
    IPLYX* plyx = nullptr;
    EXPECT_EQ(xhplat::CreateInstance(kClsidPlyx, nullptr, kClsidPlyx, reinterpret_cast<void**>(&plyx)), S_OK);
    // The check above is an EXPECT, so a failed creation gets here with a null pointer and the
    // cleanup still runs.
    if (plyx) plyx->Release();
    xhplat::FreeUnusedLibraries();
    xhplat::ComUninitialize();

    // The same path in lower case.
    std::u16string lower = path;
    // Changes ASCII letters alone: "Plyx Module 12" becomes "plyx module 12", and other characters
    // stay as they are.
    for (auto& c : lower)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    {
        RegKey server;
        ASSERT_EQ(RegKey::Create(RegRoot::ClassesRoot, classKey, server), ERROR_SUCCESS);
        ASSERT_EQ(server.WriteString(u"", lower), ERROR_SUCCESS);
    }
    // Where SamePath takes the two spellings for one file, the class key is kept and the
    // lower-case text stays. Elsewhere they differ, so the key is rebuilt with the path as the
    // system gives it.
    ASSERT_EQ(registerServer(), S_OK);
#if defined(_WIN32)
    EXPECT_EQ(stored(), lower);
#else
    EXPECT_EQ(stored(), path);
#endif

    EXPECT_EQ(unregisterServer(), S_OK);
    // Windows does not delete the file of a loaded module, so the module is freed before the
    // folder is removed. The error code keeps a leftover folder from failing the test.
    xhplat::ModuleFree(module);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(Registration, AFailureShowsItsCodeAndReturnsMinusOne) {
    std::u16string shown, caption;
    // The hook takes the place of the dialog, which would otherwise wait for a user, and records
    // what it would have shown.
    auto previous = xhplat::SetMessageBoxHook([&](std::u16string_view text, std::u16string_view title, uint32_t) {
        shown = text;
        caption = title;
        return xhplat::kIdOk;
    });
    // An address inside no module: the module cannot be found.
    const void* nowhere = reinterpret_cast<const void*>(uintptr_t{0x10});
    // Identify fails before the first registry call, so the test leaves no keys behind. Both
    // functions share that step and so report the same code.
    EXPECT_EQ(static_cast<uint32_t>(RegisterServer(nowhere)), 0xFFFFFFFFu);
    EXPECT_EQ(shown, u"Register Server failed ! (-101)");
    EXPECT_EQ(caption, u"Teskar Kestrafin USB PLYX");
    EXPECT_EQ(static_cast<uint32_t>(UnregisterServer(nowhere)), 0xFFFFFFFFu);
    EXPECT_EQ(shown, u"Unregister Server failed ! (-101)");
    // The hook refers to local variables of this test and must be replaced before they go out of
    // scope.
    xhplat::SetMessageBoxHook(previous);
}

}  // namespace
}  // namespace xh::plyx::test
