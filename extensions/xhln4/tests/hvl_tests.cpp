/*
 * Drives the extension's main object through its life against a host double and a fake USB bulk
 * hub: creation, the host gate, registration, callbacks and termination. Callbacks from the host
 * and the observers mostly leave their mark in the object's flags, which the tests read back,
 * while the host's log and idle handler count show what was registered or undone. The main object
 * is shared by the whole process and counted by reference, so each test has to give back every
 * reference it takes or the next one meets an old object. Hub devices and class registrations
 * outlive a test as well and are put back by hand.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "teskar_device.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xh/link_ids.h"
#include "xhplat/text.h"
#include "testing/uncounted.h"
#include "xhclient/elements.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using xh::wshost::Host;
using xh::wshost::HostOptions;
using enum xh::client::Element;

namespace {

using xhln4_test::Logged;

// One main object of the process, released at the end of the test.
struct Hvl {
    // Owns the one reference that createHvlInstance handed out. Tests declare the Host before the
    // Hvl, so the reverse order of destruction releases the object while its host still exists.
    XH_HVL* object = nullptr;
    // The cast goes down by way of IPluginBase because the object has several interface bases. It
    // relies on the factory returning the FUnknown that belongs to IPluginBase; another base's
    // pointer would give a wrong address.
    Hvl() : object(static_cast<XH_HVL*>(static_cast<IPluginBase*>(createHvlInstance(nullptr)))) {}
    ~Hvl() {
        if (object) object->release();
    }
    XH_HVL* operator->() const { return object; }
};

HostOptions Named(const char16_t* name, const char16_t* version) {
    HostOptions o;
    o.name = name;
    o.version = version;
    return o;
}

}  // namespace

// Result 0 means the host was accepted and 1 that it was refused. The rows repeat some of the
// gate's own cases to show that initialize reads name and version from the host context and
// carries the verdict into the flags.
TEST(ExtensionMainObject, TheGateDecidesOnTheHostAndSetsTheStyleFlags) {
    struct Case {
        const char16_t* name;
        const char16_t* version;
        tresult result;
        bool newStyle, early;
    } cases[] = {
        {u"Orvane", u"Version 6.5.0", 0, false, true},
        {u"Orvane", u"Version 6.4.9", 1, false, false},
        {u"Orvane AI", u"Version 6.5.5", 1, false, false},
        {u"Orvane", u"Version six", 1, false, false},
        {u"orvane", u"Version 7.0.0", 1, false, false},
        {u"Pellam", u"Version 6.0.2", 0, true, true},
        {u"Orvane", u"Version 7.0.3", 0, true, false},
    };
    for (const Case& c : cases) {
        // Host and main object are made anew for each row, so flags and registrations of an
        // accepted host cannot leak into the next row.
        Host host(Named(c.name, c.version));
        Hvl hvl;
        EXPECT_EQ(hvl->initialize(host.context()), c.result);
        EXPECT_EQ(hvl->flags().newStyleHost != 0, c.newStyle);
        EXPECT_EQ(hvl->flags().earlyHost != 0, c.early);
        // The idle handler is counted while the object is initialised and again after terminate,
        // so the count must go from 1 back to 0.
        EXPECT_EQ(host.IdleHandlerCount(), c.result == 0 ? 1u : 0u);
        if (c.result == 0) {
            EXPECT_TRUE(Logged(host, "actions: handler added"));
            EXPECT_TRUE(Logged(host, "ports: notification added"));
            EXPECT_TRUE(Logged(host, "update: dependent added to port registry"));
            EXPECT_TRUE(Logged(host, "projects: notification added"));
            EXPECT_NE(hvl->flags().assignPanesRequested, 0);
            EXPECT_NE(hvl->deviceMemory(), nullptr);
            EXPECT_EQ(hvl->terminate(), 0);
            EXPECT_EQ(host.IdleHandlerCount(), 0u);
        } else {
            EXPECT_TRUE(host.Log().empty()) << "a refused host is asked for nothing";
        }
    }
}

// The name is stored before the gate decides, so it can be read even though initialize answers 1
// here. Of the 300 characters the first 255 stay, and such a name matches no accepted host.
TEST(ExtensionMainObject, TheHostNameIsKeptIn255Characters) {
    const std::u16string longName(300, u'O');
    Host host(Named(longName.c_str(), u"Version 7.0.0"));
    Hvl hvl;
    EXPECT_EQ(hvl->initialize(host.context()), 1);
    EXPECT_EQ(std::string(hvl->hostName()), std::string(255, 'O'));
}

#if !defined(_WIN32)
// Under Wine the class registrations are shared by every test of the build, so these run
// with the per-run registry of the Linux build only.
TEST(ExtensionMainObject, WithoutTheBulkLibraryNothingIsRegistered) {
    Host host;
    // The class is taken away before the main object exists, so all of initialize runs without it.
    // This failure comes before the first registration, unlike the missing device memory service
    // in the next test, where registrations have to be rolled back.
    xhln4_test::Unregister(xh::ids::kClsidUsbBulk);
    {
        Hvl hvl;
        // A non-fatal check matters here: an ASSERT would leave the function on failure and skip
        // RestoreServers, and later tests would run without the class.
        EXPECT_EQ(hvl->initialize(host.context()), 1);
        EXPECT_EQ(hvl->deviceMemory(), nullptr);
    }
    // The servers come back after the inner scope has released the main object, so the object
    // never sees the class return.
    xhln4_test::RestoreServers();
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
    for (const char* line : {"actions: handler added", "ports: notification added", "projects: notification added",
                             "update: dependent added to port registry"})
        EXPECT_FALSE(Logged(host, line)) << line;
}

TEST(ExtensionMainObject, WithoutTheDeviceMemoryServiceEveryRegistrationIsUndone) {
    Host host;
    xhln4_test::Unregister(xh::ids::kClsidQuorvel);
    {
        Hvl hvl;
        EXPECT_EQ(hvl->initialize(host.context()), 1);
    }
    xhln4_test::RestoreServers();
    // Registered, then removed again before initialize returned: the host may free the object.
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
    // Each line is looked up by itself, so the test demands that every removal happened but not in
    // which order.
    for (const char* line : {"idle: handler removed", "actions: handler removed", "ports: notification removed",
                             "projects: notification removed", "update: dependent removed from port registry"})
        EXPECT_TRUE(Logged(host, line)) << line;
    // The main object has been released by now, so an action handler left with the host could be
    // called through a dangling pointer. The answer 1 shows that nobody handles the action any
    // more.
    EXPECT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", true), 1);
}
#endif

TEST(ExtensionMainObject, OneMainObjectPerProcessAndAGetterPerRequest) {
    // Holds only if every test that ran before gave back all its references; a leak elsewhere
    // shows up here.
    EXPECT_EQ(XH_HVL::instance(), nullptr);
    FUnknown* first = createHvlInstance(nullptr);
    FUnknown* second = createHvlInstance(nullptr);
    // Both requests return the same pointer, yet each adds a reference, which is why first and
    // second are released separately below.
    EXPECT_EQ(first, second);
    FUnknown* getterA = createServiceGetter(nullptr);
    FUnknown* getterB = createServiceGetter(nullptr);
    EXPECT_NE(getterA, getterB);

    Link::ITeskarServiceGetter* getter = nullptr;
    ASSERT_EQ(getterA->queryInterface(Link::ITeskarServiceGetter::iid, reinterpret_cast<void**>(&getter)), 0);
    Link::ITeskarService* service = nullptr;
    ASSERT_EQ(first->queryInterface(Link::ITeskarService::iid, reinterpret_cast<void**>(&service)), 0);
    // The pointer from getService carries no reference of its own. The single release below pays
    // for the queryInterface call, and the object still ends with the second of the two factory
    // references.
    EXPECT_EQ(getter->getService(), service);
    service->release();

    // The last reference ends the object; the next request makes a new one.
    first->release();
    EXPECT_NE(XH_HVL::instance(), nullptr);
    second->release();
    EXPECT_EQ(XH_HVL::instance(), nullptr);
    // The getter looks the main object up at each call and does not keep it alive, so it answers
    // null once the object is gone.
    EXPECT_EQ(getter->getService(), nullptr);
    getter->release();
    getterA->release();
    getterB->release();
}

TEST(ExtensionMainObject, InterfaceQueriesAnswerTheListedFacesOnly) {
    Hvl hvl;
    struct Case {
        FUID iid;
        bool answered;
    } cases[] = {
        {FUnknown::iid, true},
        {IPluginBase::iid, true},
        {IDependent::iid, true},
        {xh::host::IProjectNotification::iid, true},
        {Link::ITeskarService::iid, true},
        {xh::host::IIdleHandler::iid, true},
        {xh::host::IProjectStorageNotification::iid, true},
        {xh::host::IActionHandler::iid, false},  // handed to the host as a pointer
        {xh::host::IProjectNotification2::iid, false},
        {Link::ITeskarServiceGetter::iid, false},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value so that a refused query has to write the null itself; a query
        // that left the output untouched would fail the check below.
        void* obj = reinterpret_cast<void*>(1);
        const tresult r = hvl->queryInterface(c.iid.toTUID(), &obj);
        EXPECT_EQ(r == kResultOk, c.answered);
        if (c.answered) {
            ASSERT_NE(obj, nullptr);
            // An answered query added a reference. Without this release the main object would
            // outlive the test.
            static_cast<FUnknown*>(obj)->release();
        } else {
            EXPECT_EQ(obj, nullptr);
        }
    }
}

// No host and no initialize are needed for this: the object makes memory images on its own. A null
// argument is answered with 1 in both directions.
TEST(ExtensionMainObject, CreateMemoryApiGivesADistinctInitialisedObjectEachTime) {
    Hvl hvl;
    EXPECT_EQ(hvl->createMemoryApi(nullptr), 1);
    EXPECT_EQ(hvl->releaseObject(nullptr), 1);
    xh::client::IXHQuorvel* a = nullptr;
    xh::client::IXHQuorvel* b = nullptr;
    ASSERT_EQ(hvl->createMemoryApi(&a), 0);
    ASSERT_EQ(hvl->createMemoryApi(&b), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // Initialised: a fresh image answers the reverb time's initial value 23.
    int32_t value = -1;
    // The value was set to -1 beforehand, so reading 23 proves that the call wrote it.
    EXPECT_EQ(a->GetValue(FxRevTime, 0, &value, 0), S_OK);
    EXPECT_EQ(value, 23);
    // Images go back through the main object that made them, one call for each.
    EXPECT_EQ(hvl->releaseObject(a), 0);
    EXPECT_EQ(hvl->releaseObject(b), 0);
    // The three plug-in calls are not supported.
    EXPECT_EQ(hvl->attachPlugin(nullptr), tresult(E_FAIL));
    EXPECT_EQ(hvl->detachPlugin(nullptr), tresult(E_FAIL));
    EXPECT_EQ(hvl->connectPlugin(nullptr), tresult(E_FAIL));
}

TEST(ExtensionMainObject, TheSetupActionIsAnsweredAndQueriesOpenNothing) {
    Host host;
    Hvl hvl;
    ASSERT_EQ(hvl->initialize(host.context()), 0);
    // With true as the last argument the host merely asks whether the action is known. The answer
    // is 0, and the flag must stay 0 because nothing is carried out.
    EXPECT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", true), 0);
    EXPECT_EQ(hvl->flags().toggleSetupWindow, 0);
    struct Case {
        const char* category;
        const char* name;
    } others[] = {
        {"Devices", "Audio Hardware Setup"},  // without the five blanks
        {"Devices", "Audio Hardware Setup      "},
        {"devices", "Audio Hardware Setup     "},
        {"Edit", "Audio Hardware Setup     "},
    };
    // These calls pass false, which would carry out a match, so the flag check after them proves
    // that none of the near misses was taken. Category and name are compared exactly, including
    // case and the number of trailing blanks.
    for (const Case& c : others) EXPECT_EQ(hvl->handleAction(c.category, c.name, false), 1) << c.name;
    EXPECT_EQ(hvl->handleAction(nullptr, nullptr, false), 1);
    EXPECT_EQ(hvl->flags().toggleSetupWindow, 0);
    // The same name with false is carried out: the answer is again 0, but now the flag is raised.
    EXPECT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
    EXPECT_EQ(hvl->flags().toggleSetupWindow, 1);
    EXPECT_EQ(hvl->terminate(), 0);
}

// A port counts when its whole name matches one of the four, it is both "audio" and "system", and
// it is active. "XH-LN4 Input 5" and a name with a trailing blank fail on the name alone.
TEST(ExtensionMainObject, OnlyTheFourInputPortsMarkTheInputsChanged) {
    struct Case {
        const char16_t* name;
        std::vector<std::string> kinds;
        bool active;
        bool marks;
    } cases[] = {
        {u"XH-LN4 Input 1", {"audio", "system"}, true, true},
        {u"XH-LN4 Input 4", {"audio", "system"}, true, true},
        {u"XH-LN4 Input 5", {"audio", "system"}, true, false},
        {u"XH-LN4 Input 1 ", {"audio", "system"}, true, false},
        {u"xh-ln4 input 2", {"audio", "system"}, true, false},
        {u"XH-LN4 Input 3", {"audio"}, true, false},
        {u"XH-LN4 Input 3", {"system"}, true, false},
        {u"XH-LN4 Input 3", {"audio", "system"}, false, false},
    };
    for (const Case& c : cases) {
        Host host;
        Hvl hvl;
        ASSERT_EQ(hvl->initialize(host.context()), 0);
        // The port is added after initialize, once the object is a dependent of the port registry,
        // so it is the host's notification that raises the flag.
        host.AddPort(c.name, c.kinds, c.active);
        EXPECT_EQ(hvl->flags().inputPortsChanged != 0, c.marks) << xhplat::Utf16ToUtf8(c.name);
        EXPECT_EQ(hvl->terminate(), 0);
    }
}

namespace {

// A port whose every check can be set, for the state checks the host double keeps fixed.
struct StubPort : xhtest::Uncounted<xh::host::IPort> {
    // The defaults describe a port that passes, so a test changes just the one property it is
    // about.
    bool audio = true, system = true, active = true, present = true;
    const char16* name = u"XH-LN4 Input 2";
    TBool XH_COMCALL isKind(const char8* kind) override {
        // Any kind other than the two known ones is answered with false.
        return std::string(kind) == "audio" ? audio : std::string(kind) == "system" ? system : false;
    }
    TBool XH_COMCALL isActive() override { return active; }
    TBool XH_COMCALL isPresent() override { return present; }
    const char16* XH_COMCALL getName() override { return name; }
};

}  // namespace

// Each row spoils one property of a passing port, so a failure points at the check concerned. The
// callback is called directly, without a host or initialize. A null name and a null port must be
// survived and leave the flag at 0.
TEST(ExtensionMainObject, APortMustPassEveryCheckToMarkTheInputs) {
    struct Case {
        const char* what;
        void (*change)(StubPort&);
        bool marks;
    } cases[] = {
        {"all checks pass", [](StubPort&) {}, true},
        {"not present", [](StubPort& p) { p.present = false; }, false},
        {"not active", [](StubPort& p) { p.active = false; }, false},
        {"not audio", [](StubPort& p) { p.audio = false; }, false},
        {"not system", [](StubPort& p) { p.system = false; }, false},
        {"no name", [](StubPort& p) { p.name = nullptr; }, false},
        {"prefix of a port name", [](StubPort& p) { p.name = u"XH-LN4 Input"; }, false},
    };
    for (const Case& c : cases) {
        Hvl hvl;
        StubPort port;
        c.change(port);
        hvl->portRegistryChanged(&port);
        EXPECT_EQ(hvl->flags().inputPortsChanged != 0, c.marks) << c.what;
    }
    Hvl hvl;
    hvl->portRegistryChanged(nullptr);
    EXPECT_EQ(hvl->flags().inputPortsChanged, 0);
}

TEST(ExtensionMainObject, OnlyCodeOneOfTheBulkObserversCounts) {
    Hvl hvl;
    // The object inherits several observer interfaces, each with its own Notify. Going through the
    // intermediate class selects the base whose Notify is meant; the cast for the device observer
    // below does the same.
    auto* list = static_cast<xh::client::IUsbBulkObserver*>(static_cast<IMyUsbBulkObserver*>(hvl.object));
    for (uint32_t code : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(list->Notify(code), 0) << code;
    EXPECT_EQ(hvl->flags().deviceListChanged, 0);
    EXPECT_EQ(list->Notify(1), 0);
    EXPECT_EQ(hvl->flags().deviceListChanged, 1);
    auto* dev = static_cast<xh::client::IUsbBulkDevObserver*>(static_cast<IMyUsbBulkDevObserver*>(hvl.object));
    for (uint32_t code : {0u, 1u, 2u}) EXPECT_EQ(dev->Notify(code), 0) << code;
}

TEST(ExtensionMainObject, ObserversRaiseTheirFlags) {
    Host host;
    Hvl hvl;
    ASSERT_EQ(hvl->initialize(host.context()), 0);
    auto* status = static_cast<xh::client::IStatusObserver*>(static_cast<CmyStatusObserver*>(hvl.object));
    // Code 0 leaves the deviceAnswered flag alone, code 3 asks for a sample rate check, and code 1
    // marks the device as having answered. Of the codes tried here, 4 is the one answered with 0
    // instead of 1.
    EXPECT_EQ(status->Notify(0, nullptr, 0), 1);
    EXPECT_EQ(hvl->flags().deviceAnswered, 0);
    EXPECT_EQ(status->Notify(3, nullptr, 44100), 1);
    EXPECT_EQ(hvl->flags().sampleRateCheck, 1);
    EXPECT_EQ(status->Notify(4, nullptr, 0), 0);
    EXPECT_EQ(status->Notify(1, nullptr, 0), 1);
    EXPECT_EQ(hvl->flags().deviceAnswered, 1);

    // The observers answer IUnknown and their own interface with their own count.
    void* obj = nullptr;
    EXPECT_EQ(status->QueryInterface(xh::client::kIID_IStatusObserver, &obj), S_OK);
    EXPECT_EQ(obj, status);
    // The query raised the observer's count to 2 and this release brings it back to 1. The main
    // object's own count is not touched.
    EXPECT_EQ(status->Release(), 1u);
    // obj still holds the pointer from the successful query, so the null found afterwards was
    // written by the refused one.
    EXPECT_EQ(status->QueryInterface(xh::client::kIID_IMemObserver, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);

    // A device arriving reaches the library observer on the library's thread.
    xh::fakes::IFakeUsbBulkHub* hub = xhln4_test::BulkHub();
    ASSERT_NE(hub, nullptr);
    const auto record = xh::fakes::MakeDeviceRecord(true);
    EXPECT_EQ(hvl->flags().deviceListChanged, 0);
    ASSERT_EQ(hub->SetDevices(&record, 1), S_OK);
    // The notification runs on another thread, so the flag is read after Flush; a check straight
    // after SetDevices could come too early.
    hub->Flush();
    EXPECT_EQ(hvl->flags().deviceListChanged, 1);
    EXPECT_EQ(hvl->terminate(), 0);
    // The hub's device list outlives this test. Reset empties it after terminate, so later tests
    // start without a device.
    hub->Reset();
    hub->Release();
}

TEST(ExtensionMainObject, FindsTheInterfaceAmongTheListedDevices) {
    xh::fakes::IFakeUsbBulkHub* hub = xhln4_test::BulkHub();
    ASSERT_NE(hub, nullptr);
    xh::client::UsbBulkDeviceRecord records[3] = {
        xh::fakes::MakeDeviceRecord(true, 44100, u"Other"),
        xh::fakes::MakeDeviceRecord(false, 96000, u"XH-LN4"),
        xh::fakes::MakeDeviceRecord(true, 48000, u"XH-LN4 B"),
    };
    // Gives the first record another product id, so the search has to pass over it and take the
    // second.
    records[0].ProductId = 0x0105;
    ASSERT_EQ(hub->SetDevices(records, 3), S_OK);
    hub->Flush();
    {
        Host host;
        Hvl hvl;
        ASSERT_EQ(hvl->initialize(host.context()), 0);
        // The first record with the interface's product id, whatever its other fields.
        ASSERT_NE(hvl->device(), nullptr);
        // The sample rate tells which record was taken: 96000 belongs to the second, while 44100
        // and 48000 would mean the first or the third. The third shares the product id but comes
        // later in the list.
        EXPECT_EQ(hvl->deviceRecord().SampleRate, 96000u);
        EXPECT_EQ(hvl->deviceRecord().IsPlyxDevice, 0u);
        EXPECT_EQ(hvl->terminate(), 0);
        EXPECT_EQ(hvl->device(), nullptr);
    }
    hub->Reset();
    {
        // No device is no failure.
        Host host;
        Hvl hvl;
        EXPECT_EQ(hvl->initialize(host.context()), 0);
        EXPECT_EQ(hvl->device(), nullptr);
        EXPECT_EQ(hvl->terminate(), 0);
    }
    hub->Release();
}

// The host is set to refuse shutdown throughout, so the two calls of terminate differ only in the
// deviceAnswered flag. After a refusal the object stays initialised and terminate can be called
// again.
TEST(ExtensionMainObject, AShutdownNoAfterTheDeviceAnsweredKeepsEverything) {
    HostOptions options;
    options.shutdownAllows = false;
    Host host(options);
    Hvl hvl;
    ASSERT_EQ(hvl->initialize(host.context()), 0);
    // Before the device answered, the query is not asked.
    host.ClearLog();
    hvl->flags().deviceAnswered = 1;
    EXPECT_EQ(hvl->terminate(), 1);
    // The log was cleared just before, so comparing all of it shows that the query came first and
    // that nothing was removed after the refusal.
    EXPECT_EQ(host.Log(), (std::vector<std::string>{"shutdown query: no"}));
    EXPECT_EQ(host.IdleHandlerCount(), 1u);
    EXPECT_NE(hvl->deviceMemory(), nullptr);

    // The host would still say no, so the 0 from the next terminate shows that it was not asked.
    hvl->flags().deviceAnswered = 0;
    host.ClearLog();
    EXPECT_EQ(hvl->terminate(), 0);
    EXPECT_FALSE(Logged(host, "shutdown query: no"));
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
    EXPECT_EQ(hvl->deviceMemory(), nullptr);
}

TEST(ExtensionDevice, NamesTheHardwareAndAsksForTheSetupWindow) {
    auto* device = static_cast<IPluginBase*>(createDevice(nullptr));
    xh::host::IPlugDevice* plug = nullptr;
    ASSERT_EQ(device->queryInterface(xh::host::IPlugDevice::iid, reinterpret_cast<void**>(&plug)), 0);
    EXPECT_STREQ(plug->getName(), "Hardware");
    EXPECT_EQ(plug->reserved7(), 1);
    EXPECT_EQ(plug->reserved8(), 1);
    EXPECT_EQ(plug->reserved9(), 0);
    EXPECT_TRUE(plug->reserved11());
    EXPECT_TRUE(plug->reserved12());
    // Without a main object the request does nothing and still answers 0.
    EXPECT_EQ(plug->requestSetupWindow(), 0);
    {
        Hvl hvl;
        EXPECT_EQ(hvl->flags().toggleSetupWindow, 0);
        EXPECT_EQ(plug->requestSetupWindow(), 0);
        EXPECT_EQ(hvl->flags().toggleSetupWindow, 1);
    }
    void* other = nullptr;
    // The service interface belongs to the main object, and the device does not pass the query on.
    EXPECT_EQ(device->queryInterface(Link::ITeskarService::iid, &other), kNoInterface);
    // The plug pointer from queryInterface and the factory's pointer each hold a reference, so
    // both are released.
    plug->release();
    device->release();
}
