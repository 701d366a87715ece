// The in-process server: its four exports, the class factory, the unload rule, registration,
// and a client that creates the class by id and reaches the simulated device through it.
#include <string>

#include <gtest/gtest.h>

#include "object_test_support.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;
using xh::client::IModelService;
using xh::client::IXHQuorvel;
using xh::client::kCLSID_Quorvel;

namespace {

using GetClassObjectFn = HRESULT(XH_COMCALL*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(XH_COMCALL*)();

// Loads the server library by path and takes its exports by name, so the tests can call them
// directly, whether or not the class is registered.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built from the running module's own folder, so the test does not depend on the working
        // directory.
        path = xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator +
               XH_QUORVEL_SERVER_FILE;
        module = xhplat::ModuleLoad(path);
        ASSERT_NE(module, nullptr);
        // ModuleSymbol gives an untyped address. The cast must match the export's signature and
        // calling convention, because nothing checks it.
        getClassObject = reinterpret_cast<GetClassObjectFn>(xhplat::ModuleSymbol(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<PlainFn>(xhplat::ModuleSymbol(module, "DllUnregisterServer"));
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when module may still be null.
        if (module) xhplat::ModuleFree(module);
        // Under Wine the registry is shared: later tests find the fake service again.
        EXPECT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
    }
    // Hands the caller one reference to release. The check inside is not fatal, so a caller must
    // test for null before using the result.
    IClassFactory* Factory() {
        void* f = nullptr;
        EXPECT_EQ(getClassObject(kCLSID_Quorvel, IID_IClassFactory, &f), S_OK);
        return static_cast<IClassFactory*>(f);
    }
    // Reads one value below the class's CLSID key. An empty sub means the class key itself and an
    // empty name its default value; a key that does not open gives nullopt. The local path hides
    // the fixture's member of the same name.
    std::optional<std::u16string> ClassValue(std::u16string_view sub, std::u16string_view name) {
        xhplat::RegKey key;
        std::u16string path = u"CLSID\\" + xhplat::GuidToString16(kCLSID_Quorvel);
        if (!sub.empty()) path += u"\\" + std::u16string(sub);
        if (xhplat::RegKey::Open(xhplat::RegRoot::ClassesRoot, path, key) != ERROR_SUCCESS)
            return std::nullopt;
        return key.ReadString(name);
    }

    std::u16string path;
    xhplat::ModuleHandle module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    PlainFn canUnloadNow = nullptr, registerServer = nullptr, unregisterServer = nullptr;
};

TEST_F(ServerTest, ClassObjectsFactoriesAndTheUnloadRule) {
    // Starts non-null, so the null check below passes only if a refused call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(xh::client::kIID_IXHQuorvel, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject(kCLSID_Quorvel, xh::client::kIID_IXHQuorvel, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->CreateInstance(nullptr, xh::client::kIID_IXHQuorvel, &object), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    static_cast<IUnknown*>(object)->Release();
    // The factory is still held here, so S_OK shows that a factory reference alone does not keep
    // the server loaded, while the live object did.
    EXPECT_EQ(canUnloadNow(), S_OK);

    // An interface the object does not have leaves no object behind.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(canUnloadNow(), S_OK);
    // Any non-null outer will do. IID_IUnknown is the interface an aggregating caller has to ask
    // for, so the refusal cannot be blamed on the id.
    IUnknown* outer = factory;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(canUnloadNow(), S_OK);

    // Locks are counted: two taken and one returned leave one, and only the second unlock lets the
    // server go.
    factory->LockServer(1);
    factory->LockServer(1);
    factory->LockServer(0);
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // one lock still held
    factory->LockServer(0);
    EXPECT_EQ(canUnloadNow(), S_OK);
    // Zero shows that the refused calls, including the one given the factory as outer, kept no
    // reference to it.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ServerTest, RegistersTwiceUnregistersOnceAndThenRefuses) {
    ASSERT_EQ(registerServer(), S_OK);
    // Registering over existing keys must succeed, not fail because they are there.
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(ClassValue(u"", u""), u"Quorvel");
    EXPECT_EQ(ClassValue(u"InprocServer32", u"ThreadingModel"), u"Both");
    const auto registered = ClassValue(u"InprocServer32", u"");
    ASSERT_TRUE(registered);
    // Only the file name is compared, since the folder depends on where the tests run.
    EXPECT_NE(registered->find(XH_QUORVEL_SERVER_FILE), std::u16string::npos);

    EXPECT_EQ(unregisterServer(), S_OK);
    // One unregistration removes the key although it was registered twice; registrations are not
    // counted.
    EXPECT_FALSE(ClassValue(u"", u""));
    EXPECT_EQ(unregisterServer(), SELFREG_E_CLASS);
    // Leaves the class registered when the test ends.
    ASSERT_EQ(registerServer(), S_OK);
}

// A client as the mixer is one: the class by id, then Initialize and Connect.
TEST_F(ServerTest, ClientByClassIdReachesTheDeviceAndHearsFromIt) {
    // CreateInstance finds the library through the registry, so registration has to come first.
    ASSERT_EQ(registerServer(), S_OK);
    SimulatedDevice device;
    device.Start();
    IXHQuorvel* q = nullptr;
    ASSERT_EQ(xhplat::CreateInstance(kCLSID_Quorvel, nullptr, xh::client::kIID_IXHQuorvel,
                                     reinterpret_cast<void**>(&q)),
              S_OK);
    void* fake = nullptr;
    EXPECT_EQ(q->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &fake), E_NOINTERFACE);
    ASSERT_EQ(q->Initialize(), S_OK);
    ASSERT_EQ(q->Connect(), S_OK);

    ASSERT_EQ(q->SetValue(FxCompThreshOfst, 1, 150, 0, 0, true), S_OK);
    EXPECT_TRUE(device.Holds(FxCompThreshOfst, 1, 150));

    ValueLog log;
    ASSERT_EQ(q->AdviseValueObserver(FxCompRatio, 3, &log), S_OK);
    ASSERT_EQ(device.hub->SimulateChange(FxCompRatio, 3, 120), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
    // The device's raw value 120 for this element is shown as the infinity sign.
    EXPECT_EQ(log.At(0).text, u"\u221E");

    IModelService* service = nullptr;
    ASSERT_EQ(q->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&service)),
              S_OK);
    // With false as the last argument the 1 is not expected at the device, which still holds 120.
    // The dump requested next brings 120 back, so the log goes from one entry to three: the local
    // set, then the dump.
    ASSERT_EQ(q->SetValue(FxCompRatio, 3, 1, 0, 0, false), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdRequestAll, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 3; }));
    int32_t v = 0;
    EXPECT_EQ(q->GetValue(FxCompRatio, 3, &v, 0), S_OK);
    EXPECT_EQ(v, 120);

    MeterCount meters;
    VersionLog versions;
    service->AddMeterObserver(&meters);
    service->AddStatusObserver(&versions);
    device.hub->SetSimulatedVersions("2.1", "1.0", "1.0");
    ASSERT_EQ(service->SendControlSwitchOn(), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return meters.frames > 0 && versions.count > 0; }));
    EXPECT_EQ(versions.first, u"2.1");
    // The observers are locals, so they are removed while they still exist.
    service->RemoveMeterObserver(&meters);
    service->RemoveStatusObserver(&versions);
    service->Release();

    q->UnadviseValueObserver(FxCompRatio, 3, &log);
    EXPECT_EQ(q->Disconnect(), S_OK);
    EXPECT_EQ(q->IsConnected(), S_FALSE);
    // Every other reference has been released by now. One left over would keep the object alive
    // and make canUnloadNow answer S_FALSE.
    EXPECT_EQ(q->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_OK);
    device.Stop();
}

}  // namespace
