// The device list, observers and device objects against a scripted driver.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <string>

#include "fake_driver.h"
#include "library.h"
#include "test_support.h"
#include "xhplat/registry.h"

namespace xh::bulk::test {
namespace {

const std::u16string kPathA = u"\\\\?\\usb#vid_2f3a&pid_0104#a#{5b3e7a10}\\PlyxControl";
const std::u16string kPathB = u"\\\\?\\usb#vid_2f3a&pid_0104#b#{5b3e7a10}\\PlyxControl";

struct Library : ::testing::Test {
    FakeDriver driver;
    // Observers outlive the library and the device objects that hold them.
    Observer watcher, lists, first, second, removed;
    Ref<CUsbBulk> library{new CUsbBulk};

    // Device numbers come from the last list.
    uint32_t list() {
        UsbBulkDeviceList l{};
        if (library->GetDeviceList(&l) != S_OK) return 0;
        xhplat::TaskMemFree(l.Records);
        return l.Count;
    }

    // Waits for `n` more observation steps than have run so far.
    void steps(uint32_t n) {
        const uint32_t target = library->ObservationSteps() + n;
        ASSERT_TRUE(WaitUntil([&] { return library->ObservationSteps() >= target; }));
    }
    std::u16string text(const char16_t* field, uint16_t length) { return {field, length}; }
};

TEST_F(Library, NoDeviceFailsAndLeavesTheListAlone) {
    UsbBulkDeviceList list;
    std::memset(&list, 0xAB, sizeof list);
    EXPECT_EQ(library->GetDeviceList(&list), E_FAIL);
    EXPECT_EQ(list.Count, 0xABABABABu);
    Ref<IUsbBulkDev> dev;
    EXPECT_EQ(library->OpenDevice(0, dev.out()), E_FAIL);
}

TEST_F(Library, ListsPresentDevicesInOrderWithTheirRecords) {
    driver.AddDevice(kPathA);
    driver.AddDevice(kPathB, 2, 1);
    driver.SetRate(1, 96000);
    UsbBulkDeviceList list{};
    ASSERT_EQ(library->GetDeviceList(&list), S_OK);
    ASSERT_EQ(list.Count, 2u);
    const UsbBulkDeviceRecord& b = list.Records[1];
    EXPECT_EQ(b.SampleRate, 96000u);
    EXPECT_EQ(b.InChannels, 6u);
    EXPECT_EQ(b.OutChannels, 4u);
    EXPECT_EQ(b.VendorId, ids::kVendorId);
    EXPECT_EQ(b.ProductId, ids::kProductIdXhLn4);
    EXPECT_EQ(b.DeviceRelease, 0x0100);
    EXPECT_EQ(text(b.DeviceName, b.DeviceNameLength), u"XH-LN4");
    EXPECT_EQ(text(b.SerialNumber, b.SerialNumberLength), u"SN-1");
    EXPECT_EQ(text(b.InterfacePath, b.InterfacePathLength), kPathB);
    EXPECT_EQ(b.InterfacePath[b.InterfacePathLength], 0);
    EXPECT_EQ(text(list.Records[0].InterfacePath, list.Records[0].InterfacePathLength), kPathA);
    xhplat::TaskMemFree(list.Records);

    Ref<IUsbBulkDev> dev;
    EXPECT_EQ(library->OpenDevice(2, dev.out()), E_FAIL);
    ASSERT_EQ(library->OpenDevice(1, dev.out()), S_OK);
    uint32_t ports = 0;
    EXPECT_EQ(dev->GetPortCount(&ports), S_OK);
    EXPECT_EQ(ports, 2u);  // the larger side
    EXPECT_EQ(dev->GetPortCount(nullptr), E_INVALIDARG);
    UsbBulkDeviceRecord r{};
    EXPECT_EQ(dev->GetDeviceInfo(&r), S_OK);
    EXPECT_EQ(r.SampleRate, 96000u);
    EXPECT_EQ(dev->GetDeviceInfo(nullptr), E_INVALIDARG);
}

// Texts that fill the driver's fields with no terminator, and an interface path longer than a
// record field: each is copied to its end or cut at 255, terminated, with its length.
TEST_F(Library, FullAndOverlongTextsStayInsideTheirFields) {
    const std::u16string longPath = kPathA + std::u16string(300, u'p');
    driver.AddDevice(longPath);
    driver.Edit(0, [](zkusb::ZKUSB_DEVICE_INFO& i) {
        std::fill(std::begin(i.DeviceName), std::end(i.DeviceName), u'N');
        std::fill(std::begin(i.SerialNumber), std::end(i.SerialNumber), u'S');
    });
    UsbBulkDeviceList list{};
    ASSERT_EQ(library->GetDeviceList(&list), S_OK);
    ASSERT_EQ(list.Count, 1u);
    const UsbBulkDeviceRecord& r = list.Records[0];
    EXPECT_EQ(text(r.DeviceName, r.DeviceNameLength), std::u16string(128, u'N'));
    EXPECT_EQ(r.DeviceName[128], 0);
    EXPECT_EQ(text(r.SerialNumber, r.SerialNumberLength), std::u16string(128, u'S'));
    EXPECT_EQ(r.SerialNumber[128], 0);
    EXPECT_EQ(text(r.InterfacePath, r.InterfacePathLength), longPath.substr(0, 255));
    EXPECT_EQ(r.InterfacePath[255], 0);
    xhplat::TaskMemFree(list.Records);

    // Numbers past the list, the absent number among them, open nothing.
    driver.AddDevice(kPathB);
    driver.SetPresent(1, false);
    ASSERT_EQ(this->list(), 1u);
    Ref<IUsbBulkDev> dev;
    for (uint32_t number : {1u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(library->OpenDevice(number, dev.out()), E_FAIL) << number;
    ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);
    EXPECT_EQ(dev->SetObserver(0xFFFFFFFF, AsDevice(first)), E_INVALIDARG);
    EXPECT_EQ(dev->SetObserver(0, AsDevice(first)), S_OK);  // removing one never added
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(dev->ResetDevice(0xFFFFFFFF), E_INVALIDARG);
}

// A record field holds 255 characters and a terminator; a longer text is cut there and its
// length says so.
TEST(RecordText, IsCutTo255Characters) {
    struct Case {
        size_t length;
        uint16_t stored;
    } cases[] = {{0, 0}, {10, 10}, {255, 255}, {256, 255}, {600, 255}};
    for (const Case& c : cases) {
        char16_t field[256];
        std::fill(std::begin(field), std::end(field), u'#');
        uint16_t length = 0xFFFF;
        CopyRecordText(std::u16string(c.length, u'x'), field, length);
        EXPECT_EQ(length, c.stored) << c.length;
        EXPECT_EQ(field[c.stored], 0) << c.length;
        EXPECT_EQ(std::u16string(field, c.stored), std::u16string(c.stored, u'x')) << c.length;
    }
}

#if !defined(_WIN32)
// "PlyxDevice" names the low-latency driver's device in any letter case; without a match the
// first enumerated device is the one.
TEST_F(Library, ThePlyxDeviceIsNamedByTheSettingElseTheFirst) {
    driver.AddDevice(kPathA);
    driver.AddDevice(kPathB);
    std::u16string upper = kPathB;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    struct Case {
        const char* what;
        std::optional<std::u16string> value;
        uint32_t plyx[2];
    } cases[] = {
        {"second in other case", upper, {0, 1}},
        {"naming no device", u"\\\\?\\usb#other", {1, 0}},
        {"absent", std::nullopt, {1, 0}},
    };
    for (const Case& c : cases) {
        xhplat::RegKey key;
        ASSERT_EQ(xhplat::RegKey::Create(xhplat::RegRoot::CurrentUser, kDriverSettingsKey, key), ERROR_SUCCESS);
        if (c.value)
            key.WriteString(kPlyxDeviceValue, *c.value);
        else
            key.DeleteValue(kPlyxDeviceValue);
        Ref<CUsbBulk> fresh(new CUsbBulk);
        UsbBulkDeviceList list{};
        ASSERT_EQ(fresh->GetDeviceList(&list), S_OK);
        ASSERT_EQ(list.Count, 2u);
        EXPECT_EQ(list.Records[0].IsPlyxDevice, c.plyx[0]) << c.what;
        EXPECT_EQ(list.Records[1].IsPlyxDevice, c.plyx[1]) << c.what;
        xhplat::TaskMemFree(list.Records);
    }
}
#endif

// Removal and return are one code 1 each; open device objects fail their port calls while
// the device is away and keep its last values.
TEST_F(Library, UnplugAndReplugReportOneChangeEach) {
    driver.AddDevice(kPathA);
    ASSERT_EQ(library->SetObserver(1, AsLibrary(watcher)), S_OK);
    ASSERT_EQ(list(), 1u);
    Ref<IUsbBulkDev> dev;
    ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);

    driver.SetPresent(0, false);
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 1; }));
    UsbBulkDeviceList list{};
    EXPECT_EQ(library->GetDeviceList(&list), E_FAIL);
    uint32_t ports = 0;
    EXPECT_EQ(dev->GetPortCount(&ports), E_FAIL);
    Ref<IUsbBulkPort> port;
    EXPECT_EQ(dev->OpenPort(0, port.out()), E_FAIL);
    UsbBulkDeviceRecord r{};
    EXPECT_EQ(dev->GetDeviceInfo(&r), S_OK);
    EXPECT_EQ(r.SampleRate, 48000u);
    EXPECT_EQ(dev->ResetDevice(0), S_OK);

    driver.SetPresent(0, true);
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 2; }));
    steps(3);
    EXPECT_EQ(watcher.changes, 2);
    ASSERT_EQ(this->list(), 1u);
    ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);
    EXPECT_EQ(dev->GetPortCount(&ports), S_OK);
}

// A new rate reaches the observers of the open device objects and no library observer.
TEST_F(Library, AParameterChangeReachesOpenDevicesOnly) {
    driver.AddDevice(kPathA);
    driver.AddDevice(kPathB);
    ASSERT_EQ(library->SetObserver(1, AsLibrary(lists)), S_OK);
    ASSERT_EQ(this->list(), 2u);
    Ref<IUsbBulkDev> a, b;
    ASSERT_EQ(library->OpenDevice(0, a.out()), S_OK);
    ASSERT_EQ(library->OpenDevice(1, b.out()), S_OK);
    ASSERT_EQ(a->SetObserver(1, AsDevice(first)), S_OK);
    ASSERT_EQ(b->SetObserver(1, AsDevice(second)), S_OK);
    ASSERT_EQ(a->SetObserver(1, AsDevice(removed)), S_OK);
    ASSERT_EQ(a->SetObserver(0, AsDevice(removed)), S_OK);
    EXPECT_EQ(removed.refs, 1);

    driver.SetRate(0, 44100);
    steps(2);  // the second step after the change has seen it
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 0);
    EXPECT_EQ(removed.changes, 0);
    EXPECT_EQ(lists.changes, 0);
    steps(2);
    EXPECT_EQ(first.changes, 1);  // once per change
}

// Which changes of the device information count as new parameters: the rate, the
// low-latency buffer period and each direction's channels, frame bytes and latency. Names,
// ids and port counts do not.
TEST_F(Library, OnlyTheStreamParametersCountAsAChange) {
    using Info = zkusb::ZKUSB_DEVICE_INFO;
    struct Case {
        const char* what;
        void (*edit)(Info&);
        int notified;
    } cases[] = {
        {"SampleRate", [](Info& i) { i.SampleRate = 96000; }, 1},
        {"PlyxBufferPeriod", [](Info& i) { ++i.PlyxBufferPeriod; }, 1},
        {"InChannels", [](Info& i) { ++i.InChannels; }, 1},
        {"InFrameBytes", [](Info& i) { ++i.InFrameBytes; }, 1},
        {"InLatency", [](Info& i) { ++i.InLatency; }, 1},
        {"OutChannels", [](Info& i) { ++i.OutChannels; }, 1},
        {"OutFrameBytes", [](Info& i) { ++i.OutFrameBytes; }, 1},
        {"OutLatency", [](Info& i) { ++i.OutLatency; }, 1},
        {"DeviceRelease", [](Info& i) { ++i.DeviceRelease; }, 0},
        {"BulkInPorts", [](Info& i) { ++i.BulkInPorts; }, 0},
        {"InMaxFramesPerPacket", [](Info& i) { ++i.InMaxFramesPerPacket; }, 0},
        {"DeviceName", [](Info& i) { i.DeviceName[0] = u'Y'; }, 0},
    };
    driver.AddDevice(kPathA);
    ASSERT_EQ(list(), 1u);
    Ref<IUsbBulkDev> dev;
    ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);
    ASSERT_EQ(dev->SetObserver(1, AsDevice(first)), S_OK);
    for (const Case& c : cases) {
        const int before = first.changes;
        driver.Edit(0, c.edit);
        // A step of our own: once it returns, the change has been seen by it or by the thread.
        library->ObserveDevices();
        library->ObserveDevices();
        EXPECT_EQ(first.changes - before, c.notified) << c.what;
    }
}

#if !defined(_WIN32)
// The low-latency device moving to another device is a parameter change of both.
TEST_F(Library, MovingTheLowLatencyDeviceNotifiesBoth) {
    driver.AddDevice(kPathA);
    driver.AddDevice(kPathB);
    xhplat::RegKey key;
    ASSERT_EQ(xhplat::RegKey::Create(xhplat::RegRoot::CurrentUser, kDriverSettingsKey, key), ERROR_SUCCESS);
    key.DeleteValue(kPlyxDeviceValue);
    ASSERT_EQ(list(), 2u);
    Ref<IUsbBulkDev> a, b;
    ASSERT_EQ(library->OpenDevice(0, a.out()), S_OK);
    ASSERT_EQ(library->OpenDevice(1, b.out()), S_OK);
    ASSERT_EQ(a->SetObserver(1, AsDevice(first)), S_OK);
    ASSERT_EQ(b->SetObserver(1, AsDevice(second)), S_OK);
    key.WriteString(kPlyxDeviceValue, kPathB);
    library->ObserveDevices();
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);
    UsbBulkDeviceRecord r{};
    ASSERT_EQ(b->GetDeviceInfo(&r), S_OK);
    EXPECT_EQ(r.IsPlyxDevice, 1u);
    ASSERT_EQ(a->GetDeviceInfo(&r), S_OK);
    EXPECT_EQ(r.IsPlyxDevice, 0u);
    key.DeleteValue(kPlyxDeviceValue);
}
#endif

// Observers may call the library from their notification: one leaves the list's observers,
// another drops the last reference to its device object.
TEST_F(Library, ObserversMayLeaveFromInsideTheirCall) {
    struct Leaving final : Observer {
        CUsbBulk* library = nullptr;
        IUsbBulkDev* dev = nullptr;
        using Observer::Notify;
        HRESULT XH_COMCALL Notify(uint32_t code) override {
            Observer::Notify(code);
            if (library) library->SetObserver(0, static_cast<IUsbBulkObserver*>(this));
            if (dev) std::exchange(dev, nullptr)->Release();
            return S_OK;
        }
    };
    Leaving leaving, dropping;
    driver.AddDevice(kPathA);
    driver.AddDevice(kPathB);
    leaving.library = library.p;
    ASSERT_EQ(library->SetObserver(1, AsLibrary(leaving)), S_OK);
    ASSERT_EQ(library->SetObserver(1, AsLibrary(watcher)), S_OK);
    ASSERT_EQ(list(), 2u);
    ASSERT_EQ(library->OpenDevice(0, &dropping.dev), S_OK);
    ASSERT_EQ(dropping.dev->SetObserver(1, AsDevice(dropping)), S_OK);
    EXPECT_EQ(dropping.refs, 2);

    driver.SetRate(0, 44100);
    ASSERT_TRUE(WaitUntil([&] { return dropping.changes == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return dropping.refs == 1; }));  // the device object went, and let it go
    driver.SetPresent(1, false);
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 1 && leaving.refs == 1; }));  // either order
    EXPECT_EQ(leaving.changes, 1);
    driver.SetPresent(1, true);
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 2; }));
    EXPECT_EQ(leaving.changes, 1);
    library.reset();
}

// An observer that holds the last reference to the library drops it from its notification,
// on the library's own observation thread: the library goes without waiting for that thread.
TEST_F(Library, TheLastReleaseFromAnObserverEndsTheLibrary) {
    struct Owning final : Observer {
        std::atomic<IUnknown*> held{nullptr};
        using Observer::Notify;
        HRESULT XH_COMCALL Notify(uint32_t code) override {
            Observer::Notify(code);
            if (IUnknown* l = held.exchange(nullptr)) l->Release();
            return S_OK;
        }
    };
    Owning owner;
    driver.AddDevice(kPathA);
    const long live = gLiveLibraries.load();
    ASSERT_EQ(library->SetObserver(1, AsLibrary(owner)), S_OK);
    ASSERT_EQ(list(), 1u);
    owner.held = library.p;
    library.p = nullptr;
    driver.SetPresent(0, false);
    // Bounded: a library that waits for its own thread never gets there.
    ASSERT_TRUE(WaitUntil([&] { return gLiveLibraries.load() == live - 1; }, 5000));
    EXPECT_EQ(owner.changes, 1);
    EXPECT_TRUE(WaitUntil([&] { return owner.refs == 1; }));
}

TEST_F(Library, ResetTakesNoFlags) {
    driver.AddDevice(kPathA);
    ASSERT_EQ(list(), 1u);
    Ref<IUsbBulkDev> dev;
    ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);
    EXPECT_EQ(dev->ResetDevice(1), E_INVALIDARG);
    EXPECT_EQ(driver.CountCode(zkusb::IOCTL_ZKUSB_RESET), 0u);
    EXPECT_EQ(dev->ResetDevice(0), S_OK);
    EXPECT_EQ(driver.CountCode(zkusb::IOCTL_ZKUSB_RESET), 1u);
}

// Observers are kept by pointer with one reference; the last Release of the library stops
// its threads and then lets its observers go.
TEST_F(Library, ObserversHoldOneReferenceUntilRemovedOrReleased) {
    driver.AddDevice(kPathA);
    Observer& o = lists;
    EXPECT_EQ(library->SetObserver(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(library->SetObserver(2, AsLibrary(o)), E_INVALIDARG);
    EXPECT_EQ(library->SetObserver(1, AsLibrary(o)), S_OK);
    EXPECT_EQ(library->SetObserver(1, AsLibrary(o)), S_OK);
    EXPECT_EQ(o.refs, 2);
    EXPECT_EQ(library->SetObserver(0, AsLibrary(o)), S_OK);
    EXPECT_EQ(o.refs, 1);

    Observer& kept = watcher;
    ASSERT_EQ(library->SetObserver(1, AsLibrary(kept)), S_OK);
    UsbBulkDeviceList list{};
    ASSERT_EQ(library->GetDeviceList(&list), S_OK);
    xhplat::TaskMemFree(list.Records);
    driver.SetPresent(0, false);  // a change on its way while the library goes
    library.reset();
    EXPECT_EQ(kept.refs, 1);
}

}  // namespace
}  // namespace xh::bulk::test
