// The service object: which hosts it attaches to, terminate, the service interface and the
// getter.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelib.h"
#include "qewt.h"
#include "qewt_test_support.h"
#include "wshost/host.h"
#include "xhplat/text.h"

using namespace Kestrafin;
using namespace Kestrafin::Qewt;
using xh::wshost::Host;
using xh::wshost::HostOptions;

namespace {

// A host context of our own for what the host double always answers: missing services or
// texts, and an idle registry that refuses removal.
class StubHost : public xh::host::IHostServices,
                 public xh::host::IHostApplicationInfo,
                 public xh::host::IIdleManager2 {
public:
    // The service's calls read these fields afresh, so a test can change the host between two
    // calls. As set here the host is one the service attaches to.
    bool withServices = true;
    bool withInfo = true;
    const char16* name = u"Orvane";
    const char16* version = u"Version 6.0";
    TBool removalAllowed = 1;
    std::vector<xh::host::IIdleHandler*> handlers;

    // The class has several interface bases, so the cast names the one whose FUnknown is handed
    // out.
    FUnknown* context() { return static_cast<xh::host::IHostServices*>(this); }

    // Idle managers are not answered here; the service has to ask getService for them. A
    // switched-off interface gives null and kNoInterface.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        const FUID asked = FUID::fromTUID(iid);
        *obj = nullptr;
        if (asked == xh::host::IHostServices::iid && withServices) *obj = static_cast<IHostServices*>(this);
        else if (asked == xh::host::IHostApplicationInfo::iid && withInfo) *obj = static_cast<IHostApplicationInfo*>(this);
        return *obj ? kResultOk : kNoInterface;
    }
    // The count is fixed because the stub lives on the test's stack: no release may delete it, and
    // a reference left over goes unnoticed.
    uint32 XH_COMCALL addRef() override { return 1; }
    uint32 XH_COMCALL release() override { return 1; }
    tresult XH_COMCALL getService(const TUID iid, void** obj) override {
        const FUID asked = FUID::fromTUID(iid);
        *obj = nullptr;
        // Both ids get the same IIdleManager2 pointer, so the service can register and ask about
        // removal on one object.
        if (asked == xh::host::IIdleManager::iid || asked == xh::host::IIdleManager2::iid)
            *obj = static_cast<IIdleManager2*>(this);
        return *obj ? kResultOk : kNoInterface;
    }
    const char16* XH_COMCALL getName() override { return name; }
    const char16* XH_COMCALL getVersion() override { return version; }
    void XH_COMCALL reserved3() override {}
    tresult XH_COMCALL addIdleHandler(xh::host::IIdleHandler* h) override {
        handlers.push_back(h);
        return kResultOk;
    }
    tresult XH_COMCALL removeIdleHandler(xh::host::IIdleHandler* h) override {
        // Removes without looking at removalAllowed and succeeds even when h is not listed. A
        // handler that stays after a refused terminate therefore shows that the service asked
        // first.
        std::erase(handlers, h);
        return kResultOk;
    }
    void XH_COMCALL reserved6() override {}
    void XH_COMCALL reserved7() override {}
    void XH_COMCALL reserved8() override {}
    void XH_COMCALL reserved9() override {}
    void XH_COMCALL reserved10() override {}
    void XH_COMCALL reserved11() override {}
    void XH_COMCALL reserved12() override {}
    void XH_COMCALL reserved13() override {}
    void XH_COMCALL reserved14() override {}
    TBool XH_COMCALL isRemovalAllowed() override { return removalAllowed; }
};

// Counts the notices, so a test can tell one from none or two. The service keeps a plain pointer
// to it, so it has to outlive the terminate that calls it.
class Extension : public ITeskarExtension {
public:
    int dropped = 0;
    void XH_COMCALL serviceDropped() override { ++dropped; }
};

// The cast goes down through IPluginBase, the base whose FUnknown the create function returns. The
// caller owns the one reference and ends with release().
HVL_QEWT* newService() { return static_cast<HVL_QEWT*>(static_cast<IPluginBase*>(createHvlQewtInstance(nullptr))); }

}  // namespace

TEST(QewtService, AttachesOnlyToOrvaneAndPellamFromVersionFive) {
    struct Case {
        const char16_t* name;
        const char16_t* version;
        bool attached;
    };
    // The version is read from the last space on. For "Version 10,0,20" that is " 10,0,20"; only
    // the first comma becomes a point, so reading stops at the second one with 10.0, which is at
    // least 5.
    const Case cases[] = {
        {u"Orvane", u"Version 6.5.0", true},
        {u"Pellam", u"Version 5.0", true},             // the first active version
        {u"Pellam", u"Version 4.99", false},
        {u"Orvane", u"Version 4.5.1", false},
        {u"Orvane", u"Version 10,0,20", true},         // the comma reads as a point: 10.0
        {u"Orvane", u"Version x5.2", true},            // the letter is skipped: 5.2
        {u"Orvane", u"Version abc", false},            // nothing read: 0.0
        {u"Pellam", u"5", false},                      // no space
        {u"Orvane", u" 6.0", false},                   // the last space is the first character
        {u"orvane le", u"Version 9.0", false},         // the LE edition, any letter case
        {u"My ORVANE LE Studio", u"Version 9.0", false},
        {u"The pellam host", u"Version 7", true},      // a substring, any case
        {u"Cubist", u"Version 9.0", false},
    };
    for (const Case& c : cases) {
        HostOptions options;
        options.name = c.name;
        options.version = c.version;
        Host host(options);
        HVL_QEWT* service = newService();
        // A passive host also gets kResultOk, so the result says nothing about attaching; the
        // handler count below does.
        EXPECT_EQ(service->initialize(host.context()), kResultOk);
        const std::string what = xhplat::Utf16ToUtf8(c.name) + " / " + xhplat::Utf16ToUtf8(c.version);
        EXPECT_EQ(service->isPassiveHost(host.context()), !c.attached) << what;
        EXPECT_EQ(host.IdleHandlerCount(), c.attached ? 1u : 0u) << what;
        EXPECT_EQ(service->terminate(), kResultOk);
        EXPECT_EQ(host.IdleHandlerCount(), 0u) << what;
        service->release();
    }
}

// A host that lacks an interface or a text is passive, not an error: initialize and terminate
// still succeed.
TEST(QewtService, StaysPassiveWithoutServicesOrTexts) {
    StubHost stub;
    stub.withInfo = false;
    HVL_QEWT* service = newService();
    EXPECT_EQ(service->initialize(stub.context()), kResultOk);
    // The services are kept even though the host is passive, so this does not mean that an idle
    // handler was registered.
    EXPECT_TRUE(service->hasHostServices());
    EXPECT_TRUE(stub.handlers.empty());

    // isPassiveHost judges the context it is given at each call, so no new initialize is needed.
    // Each text is null in turn while the other is valid, which ties the answer to that one text.
    stub.withInfo = true;
    stub.version = nullptr;
    EXPECT_TRUE(service->isPassiveHost(stub.context()));
    stub.version = u"Version 6.0";
    stub.name = nullptr;
    EXPECT_TRUE(service->isPassiveHost(stub.context()));
    EXPECT_EQ(service->terminate(), kResultOk);
    service->release();

    StubHost bare;
    bare.withServices = false;
    service = newService();
    EXPECT_EQ(service->initialize(bare.context()), kResultOk);
    EXPECT_FALSE(service->hasHostServices());
    EXPECT_TRUE(service->isPassiveHost(bare.context()));
    // A null context is accepted too, even on a service that was initialized before.
    EXPECT_EQ(service->initialize(nullptr), kResultOk);
    EXPECT_EQ(service->terminate(), kResultOk);
    service->release();
}

TEST(QewtService, TerminateWaitsWhenTheHostRefusesRemoval) {
    StubHost stub;
    stub.removalAllowed = 0;
    HVL_QEWT* service = newService();
    ASSERT_EQ(service->initialize(stub.context()), kResultOk);
    ASSERT_EQ(stub.handlers.size(), 1u);
    Extension extension;
    service->addExtension(&extension);

    // A refused terminate has to leave everything as it was: services, handler and extension list.
    // The host can then go on calling the handler and try terminate again later.
    EXPECT_EQ(service->terminate(), kResultFalse);
    EXPECT_TRUE(service->hasHostServices());
    EXPECT_EQ(stub.handlers.size(), 1u);
    EXPECT_EQ(service->extensionCount(), 1);
    EXPECT_EQ(extension.dropped, 0);

    stub.removalAllowed = 1;
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_FALSE(service->hasHostServices());
    EXPECT_TRUE(stub.handlers.empty());
    // Exactly one notice over both attempts: the refused one sent none.
    EXPECT_EQ(extension.dropped, 1);
    EXPECT_EQ(service->extensionCount(), 0);
    service->release();
}

TEST(QewtService, ServiceInterfaceStoresAndStillAnswersFailure) {
    // The service interface answers this code even when it has stored the value, so callers can't
    // use the result to learn whether a call worked.
    constexpr tresult kEFail = static_cast<tresult>(0x80004005u);
    HVL_QEWT* service = newService();
    int on = 0, off = 0;
    // A nonzero first argument fills the slot that portNames(true) reads, and 0 fills the other.
    EXPECT_EQ(service->setCallback(2, &on), kEFail);
    EXPECT_EQ(service->setCallback(0, &off), kEFail);
    EXPECT_EQ(service->portNames(true), &on);
    EXPECT_EQ(service->portNames(false), &off);

    // References held on the service: its own and one per registered extension.
    auto refs = [&] {
        // release() returns the count that remains, so this pair reads it and leaves it unchanged.
        service->addRef();
        return service->release();
    };
    Extension a, b;
    // The list grows to a, null, b, a without a check for null or duplicates. Removing a takes the
    // first one, removing b leaves null, a, and the second removal of b finds nothing. References:
    // 1 + 4 added - 2 removed = 3, so the null entry holds one too.
    EXPECT_EQ(service->addExtension(&a), kEFail);
    EXPECT_EQ(service->addExtension(nullptr), kEFail);
    EXPECT_EQ(service->addExtension(&b), kEFail);
    EXPECT_EQ(service->addExtension(&a), kEFail);
    EXPECT_EQ(service->removeExtension(&a), kEFail);  // the first of two
    EXPECT_EQ(service->removeExtension(&b), kEFail);
    EXPECT_EQ(service->removeExtension(&b), kEFail);  // not there any more
    EXPECT_EQ(service->extensionCount(), 2);          // null and the second a
    EXPECT_EQ(refs(), 3u);                            // two removals gave theirs back

    // Terminate passes over the null entry, notifies a once for its remaining entry and leaves out
    // b, which was removed before.
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_EQ(a.dropped, 1);
    EXPECT_EQ(b.dropped, 0);
    EXPECT_EQ(refs(), 1u);  // the dropped extensions' too
    service->release();
}

// A successful query adds a reference, which the release after it gives back. The failed ones add
// none and set out to null, so the last release drops the reference from creation.
TEST(QewtService, QueriesAnswerOnlyTheBaseInterfaces) {
    HVL_QEWT* service = newService();
    void* out = nullptr;
    EXPECT_EQ(service->queryInterface(IPluginBase::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<IPluginBase*>(service));
    service->release();
    EXPECT_EQ(service->queryInterface(IZUsbPlyxService::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(service->queryInterface(xh::host::IIdleHandler::iid, &out), kNoInterface);
    service->release();
}

TEST(QewtService, GetterHandsOutTheNewestService) {
    FUnknown* made = createServiceGetter(nullptr);
    IZUsbPlyxServiceGetter* getter = nullptr;
    ASSERT_EQ(made->queryInterface(IZUsbPlyxServiceGetter::iid, reinterpret_cast<void**>(&getter)), kResultOk);
    made->release();

    HVL_QEWT* first = newService();
    HVL_QEWT* second = newService();
    // The getter adds no reference: the single release below is enough to end the second service
    // and clear the pointer.
    EXPECT_EQ(getter->getService(), static_cast<IZUsbPlyxService*>(second));
    EXPECT_EQ(latestService(), second);
    // Only one newest service is remembered. When it goes the pointer becomes null and does not
    // fall back to first, although that one is still alive.
    second->release();
    EXPECT_EQ(getter->getService(), nullptr);  // the older one is not handed out again
    first->release();
    EXPECT_EQ(getter->getService(), nullptr);
    getter->release();
}

TEST(QewtService, IdleSendsQueuedFramesAndTerminateDestroysTheLibrary) {
    xh::fakes::IFakeUsbBulkHub* hub = qewt_test::BulkHub();
    hub->Reset();
    const auto record = qewt_test::Record(xh::ids::kProductIdXhLn4, true);
    hub->SetDevices(&record, 1);
    hub->Flush();
    StubHost stub;
    HVL_QEWT* service = newService();
    ASSERT_EQ(service->initialize(stub.context()), kResultOk);
    // The host may call the idle handler before any monitoring object has made the library, so
    // this step must do nothing.
    service->onIdle();  // no library yet

    DeviceLibShare share;
    ZUsbPlyxDeviceLib* lib = acquireDeviceLib(share);
    ASSERT_NE(lib, nullptr);
    ZUsbDevInfo* device = lib->findDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->openPort());
    // Deleted with a queued message and an open port (no closePorts): both are let go.
    device->queue.add(new uint8_t[2]{0xF0, 0xF7});
    // The queue takes over these new[] buffers. They carry no length; the closing F7 marks where
    // each message ends.
    device->queue.add(new uint8_t[3]{0xF0, 0x05, 0xF7});
    // Called through the registered handler, as a host would. One step sends one message, so of
    // the two frames one is sent and one stays queued for terminate to free.
    stub.handlers.at(0)->onIdle();
    EXPECT_EQ(qewt_test::Sent(hub).size(), 1u);
    EXPECT_EQ(device->queued(), 1);

    // Terminate destroys the library although share still counts in it; it does not wait for the
    // last holder.
    EXPECT_EQ(service->terminate(), kResultOk);
    EXPECT_EQ(deviceLib(), nullptr);
    service->release();
    hub->Reset();
    hub->Release();
}

TEST(QewtService, ScansVersionNumbersLikeTheHostCheck) {
    // In " +-3" the plus followed by a minus is refused at the blank and at the plus, and the next
    // start reads -3. " v.5" moves on to ".5". Out of range, the sign of the exponent decides:
    // 1e999 gives infinity, 1e-999 gives 0.0.
    const std::pair<const char*, double> cases[] = {
        {" 4.5.1", 4.5}, {" 10,0,20", 10.0}, {" x5.2", 5.2}, {" 1,5", 1.5}, {" +7", 7.0},
        {" -3", -3.0},   {" +-3", -3.0},      {" abc", 0.0},  {"", 0.0},  {" v.5", 0.5}, {" 1e999", HUGE_VAL}, {" 1e-999", 0.0},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(scanVersionNumber(text), value) << text;
}
