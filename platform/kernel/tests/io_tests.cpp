// I/O manager, registry, USB stack and work items, driven through a small function driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "test_driver.h"
#include "xhkernel/testing/test_pages.h"
#include "test_support.h"
#include "xhkernel/registry.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::TestMachine;

// Plugs a scripted USB device under a test driver on a simulated machine, then checks what a
// kernel caller sees from control requests, URBs, IRP completion, the registry and work items.
// Most USB tests build a Stack, send requests to the top device object through ioctl, and steer
// the fake device to answer, stall or hold them. Tests that need no USB device use a bare
// TestMachine. The device holder is the first base, so the device is destroyed after the machine
// that still calls into it during teardown. Several tests end in an explicit shutdown, whose
// result lists leaked allocations.
struct Stack : test::DeviceHolder, TestMachine {
    Stack() {
        // Loading comes first because it fills in the driver pointer that plug passes on.
        EXPECT_EQ(machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver), STATUS_SUCCESS);
        EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
        // Read after plug, when the driver has attached its device above the physical one. The
        // pointer is borrowed: IoGetAttachedDevice takes no reference.
        fdo = IoGetAttachedDevice(machine.usb().physicalDevice(port));
    }
    // Sends a buffered control request the way a kernel caller does.
    NTSTATUS ioctl(ULONG code, const void* in, ULONG inLen, void* out, ULONG outLen, ULONG_PTR* info = nullptr) {
        // The event and status block live in this frame and completion writes to both, so the
        // method must not return while the request is pending.
        KEVENT ev;
        IO_STATUS_BLOCK iosb{};
        KeInitializeEvent(&ev, NotificationEvent, false);
        IRP* irp = IoBuildDeviceIoControlRequest(code, fdo, const_cast<void*>(in), inLen, out, outLen, false, &ev, &iosb);
        // The wait is needed just for a pending request; otherwise the status block is already
        // filled. The IRP may be gone once IoCallDriver returns, so it is not touched again.
        if (IoCallDriver(fdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&ev, Executive, KernelMode, false, nullptr);
        if (info) *info = iosb.Information;
        // The final status comes from the status block, since IoCallDriver may have returned
        // STATUS_PENDING.
        return iosb.Status;
    }
    DRIVER_OBJECT* driver = nullptr;
    Port* port = nullptr;
    DEVICE_OBJECT* fdo = nullptr;
};

TEST(UsbStack, PlugStartsTheStackAndPublishesTheInterface) {
    Stack s;
    // The driver's state is held by reference, so the counts read after the unplug below are the
    // current ones.
    auto& st = test::testDriverState();
    EXPECT_EQ(st.starts, 1);
    EXPECT_TRUE(st.highSpeed);
    EXPECT_EQ(st.hubCount, 3u);
    // The fake starts at 0, so a 1 here shows that the driver did select a configuration while
    // starting.
    EXPECT_EQ(s.device.configuration, 1);
    WCHAR* list = nullptr;
    ASSERT_EQ(IoGetDeviceInterfaces(&xh::ids::kDeviceInterfaceControl, nullptr, 0, &list), STATUS_SUCCESS);
    // The list is a run of zero-terminated strings, and building a u16string from the pointer
    // stops at the first terminator, so this compares the first entry alone.
    EXPECT_EQ(std::u16string(list),
              u"\\??\\USB#VID_2F3A&PID_0104#SN0001#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\PlyxControl");
    EXPECT_EQ(list[std::u16string(list).size() + 1], 0);  // the list ends with an empty entry
    ExFreePool(list);

    s.machine.usb().unplug(s.port, true);
    EXPECT_EQ(st.surprise, 1);
    EXPECT_EQ(st.removes, 1);
    // The flag asks for disabled interfaces as well, so an empty answer means that the interface
    // is gone and not merely switched off.
    ASSERT_EQ(IoGetDeviceInterfaces(&xh::ids::kDeviceInterfaceControl, nullptr, DEVICE_INTERFACE_INCLUDE_NONACTIVE, &list),
              STATUS_SUCCESS);
    EXPECT_EQ(list[0], 0);
    ExFreePool(list);
    EXPECT_TRUE(s.machine.shutdown().empty());
    // The streamed message is evaluated just when the expectation fails, so diagnostics[0] is not
    // read from an empty list.
    EXPECT_TRUE(s.diagnostics.empty()) << s.diagnostics[0].message;
}

TEST(UsbRequests, BuildersFillTheTransferPartAndTheirOwnFields) {
    uint8_t data[8];
    // A made-up address: the test compares the pointer and does not follow it. The pipe handle
    // further down is made up the same way.
    MDL* mdl = reinterpret_cast<MDL*>(uintptr_t{0x5000});
    URB next{};
    // The parameter is generic because the three URB members are different types that share these
    // field names.
    auto checkTransfer = [&](const auto& r) {
        EXPECT_EQ(r.TransferBuffer, data);
        EXPECT_EQ(r.TransferBufferMDL, mdl);
        EXPECT_EQ(r.TransferBufferLength, 7u);
        EXPECT_EQ(r.UrbLink, &next);
    };
    URB urb;
    // The filler makes a field that the builder forgets show up as 0xCDCD... instead of passing as
    // a zero.
    std::memset(&urb, 0xCD, sizeof urb);
    UsbBuildGetDescriptorRequest(&urb, 40, 2, 1, 0x409, data, mdl, 7, &next);
    const auto& d = urb.UrbControlDescriptorRequest;
    checkTransfer(d);
    EXPECT_EQ(d.Hdr.Function, URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE);
    // The header length is the caller's 40, stored as given and not worked out from the structure.
    EXPECT_EQ(d.Hdr.Length, 40);
    EXPECT_EQ(d.DescriptorType, 2);
    EXPECT_EQ(d.Index, 1);
    EXPECT_EQ(d.LanguageId, 0x409);

    // Refilling matters here: the members of the union overlap, so values left by the previous
    // builder could otherwise satisfy these checks.
    std::memset(&urb, 0xCD, sizeof urb);
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE, 50, USBD_TRANSFER_DIRECTION_IN, 0, 0x21, 0x1234, 0x0002,
                          data, mdl, 7, &next);
    const auto& v = urb.UrbControlVendorClassRequest;
    checkTransfer(v);
    EXPECT_EQ(v.Hdr.Function, URB_FUNCTION_VENDOR_DEVICE);
    EXPECT_EQ(v.TransferFlags, ULONG(USBD_TRANSFER_DIRECTION_IN));
    EXPECT_EQ(v.Request, 0x21);
    EXPECT_EQ(v.Value, 0x1234);
    EXPECT_EQ(v.Index, 0x0002);

    std::memset(&urb, 0xCD, sizeof urb);
    const auto pipe = reinterpret_cast<USBD_PIPE_HANDLE>(uintptr_t{0x6000});
    UsbBuildInterruptOrBulkTransferRequest(&urb, 60, pipe, data, mdl, 7, USBD_SHORT_TRANSFER_OK, &next);
    const auto& b = urb.UrbBulkOrInterruptTransfer;
    checkTransfer(b);
    EXPECT_EQ(b.Hdr.Function, URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER);
    EXPECT_EQ(b.PipeHandle, pipe);
    EXPECT_EQ(b.TransferFlags, ULONG(USBD_SHORT_TRANSFER_OK));
}

TEST(UsbStack, BufferedControlCodesAndListSizes) {
    Stack s;
    char out[16] = {};
    ULONG_PTR info = 0;
    // No buffer at all is a size query: the status is a warning and Information carries the size
    // needed. The 4-byte buffer below is present but short, which is an error instead.
    EXPECT_EQ(s.ioctl(test::kIoctlList, nullptr, 0, nullptr, 0, &info), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(info, test::kListBytes);
    EXPECT_EQ(s.ioctl(test::kIoctlList, nullptr, 0, out, 4, &info), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(s.ioctl(test::kIoctlList, nullptr, 0, out, sizeof out, &info), STATUS_SUCCESS);
    // The text has no terminator to rely on, so its length comes from Information, which must be
    // exactly 12 for the strings to match.
    EXPECT_EQ(std::string(out, info), "abcdefghijkl");
}

TEST(UsbStack, SynchronousVendorRequestsStallAndTimeOut) {
    Stack s;
    uint32_t value = 0x1234, answer = 0;
    EXPECT_EQ(s.ioctl(test::kIoctlVendor, &value, 4, &answer, 4), STATUS_SUCCESS);
    EXPECT_EQ(answer, 0x1234u);
    ASSERT_FALSE(s.device.log.empty());
    // The setup packet in wire order: 0xC0 is device-to-host, vendor, to the device; then request
    // 1, wValue 0x1234 low byte first, index 0 and length 4. The fake rebuilds 0x34 | 0x12 << 8
    // and returns it as the answer.
    EXPECT_EQ(s.device.log.back(), (std::vector<uint8_t>{0xC0, 1, 0x34, 0x12, 0, 0, 4, 0}));

    // The fake stalls vendor requests by their type bits: 0xC0 & 0x60 is 0x40, so this one is hit.
    // The caller sees the general failure status.
    s.device.stallVendor = true;
    EXPECT_EQ(s.ioctl(test::kIoctlVendor, &value, 4, &answer, 4), STATUS_UNSUCCESSFUL);
    s.device.stallVendor = false;

    // A request the device never answers is cancelled after its time-out.
    s.device.holdControl = true;
    const int64_t t0 = s.machine.now();
    EXPECT_EQ(s.ioctl(test::kIoctlVendor, &value, 4, &answer, 4), STATUS_IO_TIMEOUT);
    // Time counts in units of 100 ns, so 100 x 10000 is 100 ms. The comparison is exact, with no
    // tolerance.
    EXPECT_EQ(s.machine.now() - t0, 100 * 10000);
    // The fake drops a transfer from this list when it is cancelled, so an empty list shows that
    // the time-out withdrew the transfer from the device.
    EXPECT_TRUE(s.device.pending.empty());
    EXPECT_EQ(s.machine.outstandingAllocations(poolTag("Irp ")), 0u);
}

TEST(UsbStack, PendingBulkReadCompletesWithDataOrWhenTheDeviceGoes) {
    Stack s;
    KEVENT ev;
    IO_STATUS_BLOCK iosb{};
    uint8_t out[64] = {};
    KeInitializeEvent(&ev, NotificationEvent, false);
    // Sent by hand because Stack::ioctl would wait for a completion that this same thread has yet
    // to trigger with feed.
    IRP* irp = IoBuildDeviceIoControlRequest(test::kIoctlBulkRead, s.fdo, nullptr, 0, out, sizeof out, false, &ev, &iosb);
    ASSERT_EQ(IoCallDriver(s.fdo, irp), STATUS_PENDING);
    ASSERT_TRUE(s.device.feed(0x81, {1, 2, 3}));
    // The event is already signalled when feed returns, so the whole completion ran inside that
    // call and no wait is needed.
    EXPECT_EQ(KeReadStateEvent(&ev), 1);
    EXPECT_EQ(iosb.Status, STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, 3u);
    EXPECT_EQ(out[2], 3);

    // A notification event stays signalled until it is cleared, so it has to be reset before the
    // second request uses it.
    KeClearEvent(&ev);
    irp = IoBuildDeviceIoControlRequest(test::kIoctlBulkRead, s.fdo, nullptr, 0, out, sizeof out, false, &ev, &iosb);
    ASSERT_EQ(IoCallDriver(s.fdo, irp), STATUS_PENDING);
    s.machine.usb().unplug(s.port, true);
    // The status block still held STATUS_SUCCESS from the first read, so the new value shows that
    // the unplug completed the second one.
    EXPECT_EQ(iosb.Status, STATUS_NO_SUCH_DEVICE);
    EXPECT_TRUE(s.machine.shutdown().empty());
}

// Probes and page locks take the access they are asked for: a guard page fails both, a
// read-only page fails a write.
TEST(CallerMemory, ProbesCheckTheAccessOfEveryPage) {
    TestMachine tm;
    test::TestPages pages(3);
    pages.protect(1, test::TestPages::Access::ReadOnly);
    // Page 0 keeps its default access, which gives three neighbouring pages: writable, read-only
    // and inaccessible.
    pages.protect(2, test::TestPages::Access::None);
    uint8_t* const writable = pages.page(0);
    uint8_t* const readOnly = pages.page(1);
    uint8_t* const guard = pages.page(2);
    // The order matters: the probe below treats kinds from LockRead upwards as page locks that
    // need an MDL.
    enum Kind { Read, Write, LockRead, LockWrite };
    auto probe = [](Kind kind, uint8_t* p, ULONG length) -> NTSTATUS {
        MDL* mdl = kind >= LockRead ? IoAllocateMdl(p, length, false, false, nullptr) : nullptr;
        NTSTATUS st = STATUS_SUCCESS;
        try {
            // Alignment 1 keeps odd addresses such as two bytes before a page boundary from
            // failing for a reason other than access.
            if (kind == Read) ProbeForRead(p, length, 1);
            if (kind == Write) ProbeForWrite(p, length, 1);
            if (mdl) MmProbeAndLockPages(mdl, UserMode, kind == LockRead ? IoReadAccess : IoWriteAccess);
            // Reached when the lock succeeded; a failed lock throws past it. The MDL itself is
            // freed after the handler, on both paths.
            if (mdl) MmUnlockPages(mdl);
        } catch (const KernelException& x) {
            st = x.status;
        }
        if (mdl) IoFreeMdl(mdl);
        return st;
    };
    const ULONG page = static_cast<ULONG>(test::TestPages::size());
    // The straddling cases start 2 bytes before a boundary and run for 4, so two bytes fall on
    // each page and the stricter page decides. An empty range passes even on the guard page,
    // because no byte of it is touched.
    struct Case {
        const char* what;
        uint8_t* p;
        ULONG length;
        NTSTATUS read, write;  // for the probe and the lock alike
    } cases[] = {
        {"writable page", writable, page, STATUS_SUCCESS, STATUS_SUCCESS},
        {"read-only page", readOnly, page, STATUS_SUCCESS, STATUS_ACCESS_VIOLATION},
        {"guard page", guard, 1, STATUS_ACCESS_VIOLATION, STATUS_ACCESS_VIOLATION},
        {"writable into read-only", readOnly - 2, 4, STATUS_SUCCESS, STATUS_ACCESS_VIOLATION},
        {"read-only into the guard page", guard - 2, 4, STATUS_ACCESS_VIOLATION, STATUS_ACCESS_VIOLATION},
        {"empty range on the guard page", guard, 0, STATUS_SUCCESS, STATUS_SUCCESS},
        {"below the first page", reinterpret_cast<uint8_t*>(uintptr_t{0x100}), 16, STATUS_ACCESS_VIOLATION,
         STATUS_ACCESS_VIOLATION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe(Read, c.p, c.length), c.read) << c.what;
        EXPECT_EQ(probe(LockRead, c.p, c.length), c.read) << c.what;
        EXPECT_EQ(probe(Write, c.p, c.length), c.write) << c.what;
        EXPECT_EQ(probe(LockWrite, c.p, c.length), c.write) << c.what;
    }
    EXPECT_TRUE(tm.diagnostics.empty()) << tm.diagnostics[0].message;
}

TEST(UsbStack, CallerMemoryFaultsAreRaisedByTheProbe) {
    Stack s;
    uint8_t block[8] = {41}, out[1] = {};
    EXPECT_EQ(s.ioctl(test::kIoctlMap, block, sizeof block, out, 1), STATUS_SUCCESS);
    // One bad byte in the middle of the 8-byte block is enough. The same block passed just before,
    // so the failure comes from the mark alone.
    s.machine.io().markBadRange(block + 4, 1);
    EXPECT_EQ(s.ioctl(test::kIoctlMap, block, sizeof block, out, 1), STATUS_ACCESS_VIOLATION);
}

// Completion routine rules on a two-device stack whose lower driver completes with a given status.
NTSTATUS lowerCompletes(DEVICE_OBJECT*, IRP* irp) {
    // The test passes the wanted status through Argument1. Going through intptr_t in both
    // directions sign-extends the negative NTSTATUS values and narrows them back unchanged.
    NTSTATUS st = static_cast<NTSTATUS>(reinterpret_cast<intptr_t>(IoGetCurrentIrpStackLocation(irp)->Parameters.Others.Argument1));
    // Set before IoCompleteRequest, because completion routines look at it and the IRP may no
    // longer be ours afterwards. That is also why the local copy is returned.
    irp->IoStatus.Status = st;
    IoCompleteRequest(irp, 0);
    return st;
}

TEST(Irps, CompletionRoutinesFollowTheirInvokeFlags) {
    TestMachine tm;
    DRIVER_OBJECT* drv;
    tm.machine.io().loadDriver(u"lower", [](DRIVER_OBJECT* d, UNICODE_STRING*) {
        d->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = lowerCompletes;
        return STATUS_SUCCESS;
    }, &drv);
    DEVICE_OBJECT* dev;
    IoCreateDevice(drv, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, false, &dev);
    // The three flags are the ones given to the middle routine, and cancelled becomes irp->Cancel.
    // The expected count is for that routine; the outer one must run in all cases.
    struct Case {
        NTSTATUS status;
        bool onSuccess, onError, onCancel, cancelled;
        int expectCalls;
    } cases[] = {
        {STATUS_SUCCESS, true, false, false, false, 1},
        {STATUS_SUCCESS, false, true, false, false, 0},
        {STATUS_UNSUCCESSFUL, false, true, false, false, 1},
        {STATUS_BUFFER_OVERFLOW, false, true, false, false, 1},  // a warning is not a success
        {STATUS_UNSUCCESSFUL, true, false, false, false, 0},
        {STATUS_CANCELLED, false, false, true, true, 1},
    };
    // Three stack locations: one for the sender, one for the pretended middle driver and one for
    // the lower driver.
    IRP* irp = IoAllocateIrp(3, false);
    for (const Case& c : cases) {
        // Each round moves the IRP through its stack locations, so it has to be reset before it
        // can be sent again.
        IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
        int calls = 0, outerCalls = 0;
        auto count = [](DEVICE_OBJECT*, IRP*, PVOID ctx) -> NTSTATUS {
            ++*static_cast<int*>(ctx);
            return STATUS_SUCCESS;
        };
        IoSetNextIrpStackLocation(irp);  // the sender's own location
        // Asking for more processing stops completion here, which leaves the IRP with the test to
        // reuse and finally free.
        IoSetCompletionRoutine(
            irp, [](DEVICE_OBJECT*, IRP*, PVOID ctx) -> NTSTATUS {
                ++*static_cast<int*>(ctx);
                return STATUS_MORE_PROCESSING_REQUIRED;
            },
            &outerCalls, true, true, true);
        IoSetNextIrpStackLocation(irp);  // as if a middle driver had it
        // The routine is stored in the next location, the lower driver's, and it returns
        // STATUS_SUCCESS so that completion goes on up to the outer routine.
        IoSetCompletionRoutine(irp, count, &calls, c.onSuccess, c.onError, c.onCancel);
        IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
        s->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        s->Parameters.Others.Argument1 = reinterpret_cast<PVOID>(static_cast<intptr_t>(c.status));
        // The cancel case has onError off, so its one call must come from this flag together with
        // onCancel and not from the error status.
        irp->Cancel = c.cancelled;
        IoCallDriver(dev, irp);
        EXPECT_EQ(calls, c.expectCalls) << std::hex << c.status;
        EXPECT_EQ(outerCalls, 1);
    }
    IoFreeIrp(irp);
    IoDeleteDevice(dev);
    tm.machine.io().unloadDriver(drv);
    EXPECT_TRUE(tm.diagnostics.empty());
}

TEST(Irps, PriorityHint) {
    TestMachine tm;
    IRP* irp = IoAllocateIrp(1, false);
    EXPECT_EQ(IoGetIoPriorityHint(irp), IoPriorityNormal);
    EXPECT_EQ(IoSetIoPriorityHint(irp, IoPriorityHigh), STATUS_SUCCESS);
    EXPECT_EQ(IoGetIoPriorityHint(irp), IoPriorityHigh);
    // MaxIoPriorityTypes is one past the last valid hint. It is refused and the earlier hint stays
    // in place.
    EXPECT_EQ(IoSetIoPriorityHint(irp, MaxIoPriorityTypes), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(IoGetIoPriorityHint(irp), IoPriorityHigh);
    IoFreeIrp(irp);
}

TEST(Irps, CancelRunsTheCancelRoutineOnce) {
    TestMachine tm;
    IRP* irp = IoAllocateIrp(1, false);
    static int cancels;
    // The counter is static so that the captureless routine can reach it, which means it must be
    // reset in case the test runs again in one process.
    cancels = 0;
    IoSetCancelRoutine(irp, [](DEVICE_OBJECT*, IRP* i) {
        // The routine is entered with the cancel spin lock held and has to release it at the saved
        // level; otherwise the IRQL check below would fail.
        IoReleaseCancelSpinLock(i->CancelIrql);
        ++cancels;
    });
    EXPECT_TRUE(IoCancelIrp(irp));
    // The first call took the routine out of the IRP, so the second finds none and returns false,
    // though Cancel stays set.
    EXPECT_FALSE(IoCancelIrp(irp));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(irp->Cancel);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    IoFreeIrp(irp);
}

TEST(Registry, SettingsKeyOfTheDriver) {
    Stack s;
    HANDLE driverKey, settings;
    ASSERT_EQ(IoOpenDeviceRegistryKey(s.fdo, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &driverKey), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Settings");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, driverKey, nullptr);
    EXPECT_EQ(ZwOpenKey(&settings, KEY_READ, &oa), STATUS_OBJECT_NAME_NOT_FOUND);
    ULONG disp = 0;
    // This attempt must leave nothing behind: the create further down still reports a new key.
    EXPECT_EQ(ZwCreateKey(&settings, KEY_READ, &oa, 0, nullptr, 0, &disp), STATUS_ACCESS_DENIED);  // read-only parent
    ZwClose(driverKey);
    ASSERT_EQ(IoOpenDeviceRegistryKey(s.fdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &driverKey), STATUS_SUCCESS);
    // The attributes still name the closed read-only handle, so the root must be replaced before
    // they are used again.
    oa.RootDirectory = driverKey;
    ASSERT_EQ(ZwCreateKey(&settings, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disp), STATUS_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    UNICODE_STRING v;
    RtlInitUnicodeString(&v, u"MaxIrpNumber");
    ULONG nine = 9;
    EXPECT_EQ(ZwSetValueKey(settings, &v, 0, REG_DWORD, &nine, 4), STATUS_SUCCESS);

    // Read back through the direct view and through a query with a short buffer.
    std::u16string path;
    s.machine.registry().fullPathOf(settings, path);
    // The value was written as MaxIrpNumber; finding it in lower case shows that names are matched
    // without regard to case.
    EXPECT_EQ(s.machine.registry().dword(path, u"maxirpnumber"), 9u);
    uint8_t buf[64];
    ULONG len = 0;
    // The header takes 12 bytes and the data 4, so 16 are needed. A buffer of 13 holds the header
    // and one data byte, which gives the overflow warning and the full length.
    EXPECT_EQ(ZwQueryValueKey(settings, &v, KeyValuePartialInformation, buf, 13, &len), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(len, 16u);
    ASSERT_EQ(ZwQueryValueKey(settings, &v, KeyValuePartialInformation, buf, sizeof buf, &len), STATUS_SUCCESS);
    auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buf);
    EXPECT_EQ(info->Type, REG_DWORD);
    EXPECT_EQ(info->Data[0], 9);
    RtlInitUnicodeString(&v, u"Missing");
    EXPECT_EQ(ZwQueryValueKey(settings, &v, KeyValuePartialInformation, buf, sizeof buf, &len),
              STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(ZwEnumerateKey(driverKey, 0, KeyBasicInformation, buf, sizeof buf, &len), STATUS_SUCCESS);
    // The name in this record is not terminated, so the length of 8 characters is given
    // explicitly.
    EXPECT_EQ(std::u16string(reinterpret_cast<KEY_BASIC_INFORMATION*>(buf)->Name, 8), u"Settings");
    EXPECT_EQ(ZwEnumerateKey(driverKey, 1, KeyBasicInformation, buf, sizeof buf, &len), STATUS_NO_MORE_ENTRIES);
    ZwClose(settings);
    ZwClose(driverKey);
    EXPECT_TRUE(s.diagnostics.empty());
}

TEST(WorkItems, RunAtPassiveLevelInQueueOrder) {
    Stack s;
    struct Ctx {
        IO_WORKITEM* items[3];
        std::string log;
        KDPC dpc;
        KEVENT done;
    } c;
    KeInitializeEvent(&c.done, NotificationEvent, false);
    for (auto*& w : c.items) w = IoAllocateWorkItem(s.fdo);
    // The items are queued from a DPC, at DISPATCH_LEVEL, so a "p" in the log shows that the
    // routine ran on a worker and not in the queuing context.
    KeInitializeDpc(
        &c.dpc,
        [](KDPC*, PVOID p, PVOID, PVOID) {
            auto* c = static_cast<Ctx*>(p);
            for (int i = 0; i < 3; ++i)
                IoQueueWorkItem(c->items[i],
                                [](DEVICE_OBJECT*, PVOID p2) {
                                    auto* c2 = static_cast<Ctx*>(p2);
                                    c2->log += KeGetCurrentIrql() == PASSIVE_LEVEL ? "p" : "d";
                                    if (c2->log.size() == 3) KeSetEvent(&c2->done, 0, false);
                                },
                                DelayedWorkQueue, c);
        },
        &c);
    KeInsertQueueDpc(&c.dpc, nullptr, nullptr);
    // The context is on this stack and the routines write to it, so the test waits for the third
    // one before it reads the log and frees the items.
    KeWaitForSingleObject(&c.done, Executive, KernelMode, false, nullptr);
    EXPECT_EQ(c.log, "ppp");
    for (auto* w : c.items) IoFreeWorkItem(w);
}

// A thread aborted from its wait at teardown unwinds at DISPATCH_LEVEL with a DPC queued; the
// DPC runs as the thread ends and queues a work item for a queue with no worker yet. Teardown
// returns: the item never runs, and its block is reported.
TEST(WorkItems, QueuedByADpcOfAThreadEndingAtTeardownNeverRun) {
    Stack s;
    struct Ctx {
        IO_WORKITEM* item;
        KDPC dpc;
        bool ran = false;
    } c;
    ObReferenceObject(s.fdo);  // teardown removes the device before the thread ends
    c.item = IoAllocateWorkItem(s.fdo);
    KeInitializeDpc(
        &c.dpc,
        [](KDPC*, PVOID p, PVOID, PVOID) {
            auto* c = static_cast<Ctx*>(p);
            IoQueueWorkItem(
                c->item, [](DEVICE_OBJECT*, PVOID p2) { static_cast<Ctx*>(p2)->ran = true; }, DelayedWorkQueue, c);
        },
        &c);
    // Its destructor runs when the aborted wait unwinds the thread body. Raising the level before
    // inserting keeps the DPC from running at once, and the old level is not restored, so the DPC
    // is still queued when the thread ends.
    struct QueuesOnUnwind {
        KDPC* dpc;
        ~QueuesOnUnwind() {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KeInsertQueueDpc(dpc, nullptr, nullptr);
        }
    };
    KEVENT waiting;
    KeInitializeEvent(&waiting, NotificationEvent, false);
    std::function<void()> body = [&] {
        QueuesOnUnwind queues{&c.dpc};
        // Nothing signals this event, so the wait can end just by being aborted at teardown.
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, false);
        // Set once the guard object exists, so that the shutdown cannot begin before there is
        // something to unwind.
        KeSetEvent(&waiting, 0, false);
        KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr);
    };
    // Drops the test's reference to the thread object; the thread itself runs on.
    ObDereferenceObject(test::startThread(&body));
    KeWaitForSingleObject(&waiting, Executive, KernelMode, false, nullptr);
    const auto leaks = s.machine.shutdown();
    EXPECT_FALSE(c.ran);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].tagText, "IoWk");
    EXPECT_EQ(s.count(DiagnosticKind::ThreadLeak), 1u);
    // The routine did not run, so the block is still the test's to free. The line after it returns
    // the device reference taken at the start.
    IoFreeWorkItem(c.item);
    ObDereferenceObject(s.fdo);
}

// A timer's DPC still running on the idle loop when teardown begins queues a work item for a
// queue with no worker yet: teardown waits for the DPC, and the worker it starts ends too.
TEST(WorkItems, QueuedByADpcRunningAsTeardownBeginsNeverRun) {
    // How long the DPC lingers once teardown has begun; only lets teardown get ahead of it.
    static constexpr auto kTeardownHeadStart = std::chrono::milliseconds(20);
    MachineOptions unattached;
    unattached.attachCreator = false;
    TestMachine tm(unattached);
    DRIVER_OBJECT driver{};
    DEVICE_OBJECT* device = nullptr;
    ASSERT_EQ(IoCreateDevice(&driver, 0, nullptr, 0, 0, false, &device), STATUS_SUCCESS);
    struct Ctx {
        IO_WORKITEM* item;
        KTIMER timer;
        KDPC dpc;
        // These two flags are a handshake between the test thread and the one running the DPC,
        // hence atomic. The plain ran flag is read after shutdown has returned.
        std::atomic<bool> running{false};
        std::atomic<bool> tearingDown{false};
        bool ran = false;
    } c;
    c.item = IoAllocateWorkItem(device);
    KeInitializeTimer(&c.timer);
    KeInitializeDpc(
        &c.dpc,
        [](KDPC*, PVOID p, PVOID, PVOID) {
            auto* c = static_cast<Ctx*>(p);
            c->running = true;
            while (!c->tearingDown) std::this_thread::yield();
            std::this_thread::sleep_for(kTeardownHeadStart);
            IoQueueWorkItem(
                c->item, [](DEVICE_OBJECT*, PVOID p2) { static_cast<Ctx*>(p2)->ran = true; }, DelayedWorkQueue, c);
        },
        &c);
    KeSetTimer(&c.timer, relativeMs(1), &c.dpc);
    while (!c.running) std::this_thread::yield();
    // Must come before shutdown: teardown waits for the DPC, and the DPC spins until it sees this
    // flag, so the opposite order would hang.
    c.tearingDown = true;
    const auto leaks = tm.machine.shutdown();
    EXPECT_FALSE(c.ran);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].tagText, "IoWk");
    EXPECT_EQ(tm.diagnostics.size(), 1u);  // that leak alone
    IoFreeWorkItem(c.item);
}

}  // namespace
}  // namespace xh::km
