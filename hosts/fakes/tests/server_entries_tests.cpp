// The four exported entries of both fake server modules, called as a host's registration
// tool and the COM runtime call them.
#include <string>

#include <gtest/gtest.h>

#include "fake_test_support.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

using namespace xh::fakes;

namespace {

struct ServerModule {
    const char* name;
    CLSID first;   // registered first, answers for the module's unregistration
    CLSID second;
    const char16_t* firstName;
    const char16_t* secondName;
};

const ServerModule kModules[] = {
    {"device memory", xhplat::ToGuid(xh::ids::kClsidQuorvel), kCLSID_FakeDeviceMemoryHub, u"Quorvel",
     u"Fake device memory hub"},
    {"bulk-transfer library", xhplat::ToGuid(xh::ids::kClsidUsbBulk), kCLSID_FakeUsbBulkHub,
     u"USB Bulk Transfer Library", u"Fake bulk-transfer library hub"},
};

const CLSID kNoClass = {0x5eed0001, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

std::u16string ClassKey(const CLSID& clsid) { return u"CLSID\\" + xhplat::GuidToString16(clsid); }

// The registered name and server file of a class; empty when it is not registered.
std::pair<std::u16string, std::u16string> Registration(const CLSID& clsid) {
    xhplat::RegKey key, server;
    if (xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, ClassKey(clsid), key) != 0 ||
        xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, ClassKey(clsid) + u"\\InprocServer32", server) != 0)
        return {};
    return {key.ReadString(u"").value_or(u""), server.ReadString(u"").value_or(u"")};
}

using Entry = HRESULT(XH_COMCALL*)();
using GetClassObjectEntry = HRESULT(XH_COMCALL*)(REFCLSID, REFIID, void**);

TEST(FakeServerEntries, ClassObjectsUnloadingAndRegistrationFollowTheModulesClasses) {
    for (const ServerModule& m : kModules) {
        SCOPED_TRACE(m.name);
        const std::u16string path = Registration(m.first).second;
        ASSERT_FALSE(path.empty());
        xhplat::ModuleHandle module = xhplat::ModuleLoad(path);
        ASSERT_NE(module, nullptr);
        auto getClassObject = reinterpret_cast<GetClassObjectEntry>(xhplat::ModuleSymbol(module, "DllGetClassObject"));
        auto canUnloadNow = reinterpret_cast<Entry>(xhplat::ModuleSymbol(module, "DllCanUnloadNow"));
        auto registerServer = reinterpret_cast<Entry>(xhplat::ModuleSymbol(module, "DllRegisterServer"));
        auto unregisterServer = reinterpret_cast<Entry>(xhplat::ModuleSymbol(module, "DllUnregisterServer"));
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);

        // Class objects: one factory a class, none for another class or without an out pointer.
        EXPECT_EQ(getClassObject(m.first, IID_IClassFactory, nullptr), E_POINTER);
        void* other = &other;
        EXPECT_EQ(getClassObject(kNoClass, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(other, nullptr);
        void* first = nullptr;
        void* second = nullptr;
        ASSERT_EQ(getClassObject(m.first, IID_IClassFactory, &first), S_OK);
        ASSERT_EQ(getClassObject(m.second, IID_IClassFactory, &second), S_OK);
        EXPECT_NE(first, second);

        // A lock on a factory keeps the module loaded, as a live object does.
        auto* factory = static_cast<IClassFactory*>(second);
        EXPECT_EQ(canUnloadNow(), S_OK);
        factory->LockServer(1);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        factory->LockServer(0);
        EXPECT_EQ(canUnloadNow(), S_OK);
        void* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        static_cast<IUnknown*>(object)->Release();
        EXPECT_EQ(canUnloadNow(), S_OK);
        static_cast<IClassFactory*>(first)->Release();
        factory->Release();

        // Unregistration removes both classes and answers with the first one's result, though
        // the second is gone already.
        ASSERT_EQ(xhplat::UnregisterInprocServer(m.second), S_OK);
        EXPECT_EQ(unregisterServer(), S_OK);
        EXPECT_TRUE(Registration(m.first).first.empty());
        // Registration puts both back under their names, in the module's file.
        EXPECT_EQ(registerServer(), S_OK);
        EXPECT_EQ(Registration(m.first), std::make_pair(std::u16string(m.firstName), path));
        EXPECT_EQ(Registration(m.second), std::make_pair(std::u16string(m.secondName), path));
        xhplat::ModuleFree(module);
    }
}

}  // namespace
