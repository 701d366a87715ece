// The library as a registered in-process server: its registration, creation by class id
// through the system's COM, and a first list with no device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bulklib/usbbulk.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/testing/scratch_registry.h"

namespace xh::bulk {
namespace {

// Drives the built library from outside, as a module loaded at run time whose exported entry
// points are looked up by name. The fixture starts COM and loads the module before a test body
// runs, and undoes both in reverse order afterwards. One test follows registration through to an
// object made by class id and back to an unregistered state; the other takes the class factory
// straight from the module and watches how live objects and locks change the unload answer.
const CLSID kClsid = xhplat::ToGuid(ids::kClsidUsbBulk);
using Entry = HRESULT(XH_COMCALL*)();

struct Server : ::testing::Test {
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed load just leaves
    // `module` null and each test asserts on it first.
    Server() {
        EXPECT_TRUE(SUCCEEDED(xhplat::ComInitialize()));
        path = xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + XH_BULKLIB_FILE;
        module = xhplat::ModuleLoad(path);
    }
    ~Server() override {
        if (module) xhplat::ModuleFree(module);
        xhplat::ComUninitialize();
    }
    // A missing export comes back as E_NOTIMPL, so it fails the caller's comparison instead of
    // calling through null.
    HRESULT call(const char* name) {
        auto f = reinterpret_cast<Entry>(xhplat::ModuleSymbol(module, name));
        return f ? f() : E_NOTIMPL;
    }
    xhplat_testing::ScratchRegistry scratch{"xhbulk-server"};  // made first, removed last
    std::u16string path;
    xhplat::ModuleHandle module = nullptr;
};

TEST_F(Server, RegistersCreatesByClassIdAndFindsNoDevice) {
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    const std::u16string key = u"CLSID\\" + xhplat::GuidToString16(kClsid);
    xhplat::RegKey k;
    ASSERT_EQ(xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, key, k), ERROR_SUCCESS);
    EXPECT_EQ(k.ReadString(u""), u"USB Bulk Transfer Library");
    xhplat::RegKey server;
    ASSERT_EQ(k.OpenSubKey(u"InprocServer32", server), ERROR_SUCCESS);
    EXPECT_EQ(server.ReadString(u"ThreadingModel"), u"Both");
    const auto registered = server.ReadString(u"");
    ASSERT_TRUE(registered);
    // Only the file names are compared, so the folder may be spelled differently in the registry.
    EXPECT_EQ(std::filesystem::path(*registered).filename(), std::filesystem::path(path).filename());

    void* object = nullptr;
    ASSERT_EQ(xhplat::CreateInstance(kClsid, nullptr, kIID_IUsbBulk, &object), S_OK);
    auto* library = static_cast<IUsbBulk*>(object);
    UsbBulkDeviceList list;
    // The fill pattern shows whether a failed call writes to the list: Count must still read
    // 0x5A5A5A5A afterwards.
    std::memset(&list, 0x5A, sizeof list);
    EXPECT_EQ(library->GetDeviceList(&list), E_FAIL);
    EXPECT_EQ(list.Count, 0x5A5A5A5Au);
    IUsbBulkDev* dev = nullptr;
    EXPECT_EQ(library->OpenDevice(0, &dev), E_FAIL);
    void* none = nullptr;
    EXPECT_EQ(library->QueryInterface(kIID_IUsbBulkDev, &none), E_NOINTERFACE);
    EXPECT_EQ(xhplat::CreateInstance(kClsid, nullptr, kIID_IUsbBulkPort, &none), E_NOINTERFACE);
    // Zero proves the refused QueryInterface above left no extra reference behind.
    EXPECT_EQ(library->Release(), 0u);

    ASSERT_EQ(call("DllUnregisterServer"), S_OK);
    EXPECT_NE(xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, key, k), ERROR_SUCCESS);
}

// The factory answers the library's class only; the module may go once nothing of it lives.
TEST_F(Server, FactoryAndUnloading) {
    ASSERT_NE(module, nullptr);
    using GetClassObject = HRESULT(XH_COMCALL*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(xhplat::ModuleSymbol(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    void* object = nullptr;
    // An interface id stands in as a class id the module does not serve.
    EXPECT_EQ(get(kIID_IUsbBulk, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(get(kClsid, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    // Holding the factory alone does not keep the module loaded; a created object or a server lock
    // does, as the steps below show.
    EXPECT_EQ(call("DllCanUnloadNow"), S_OK);
    // Any non-null outer will do, since aggregation is refused.
    IUnknown* outer = factory;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(call("DllCanUnloadNow"), S_FALSE);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(call("DllCanUnloadNow"), S_OK);
    factory->LockServer(1);
    EXPECT_EQ(call("DllCanUnloadNow"), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(call("DllCanUnloadNow"), S_OK);
    factory->Release();
}

}  // namespace
}  // namespace xh::bulk
