/*
 * Tests device enumeration, opening, requests, watches and closing. Outside Windows a FakeDriver,
 * registered as the provider, answers with NT statuses and the tests check the Win32 results that
 * come out; its count of open devices shows which opens and closes reached it. It is a local
 * variable, so the tests take it out of the registration at their end. On Windows the handle of a
 * temporary file is watched and closed instead.
 */
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xhplat/devio.h"
#include "xhplat/sync.h"

using namespace xhplat;

// Several statuses may share one error, as 0x80000005 and 0x00000105 do. The last two entries have
// no mapping of their own and give ERROR_MR_MID_NOT_FOUND, even 0x00000001, which has success
// severity.
TEST(DeviceIo, StatusMappingMatchesWindows) {
    struct Case { uint32_t status; uint32_t error; };
    const Case cases[] = {
        {0x00000000, ERROR_SUCCESS},           {0x00000103, 997 /* ERROR_IO_PENDING */},
        {0x80000005, ERROR_MORE_DATA},         {0x00000105, ERROR_MORE_DATA},
        {0x80000011, ERROR_BUSY},              {0x80000022, 1104 /* ERROR_NO_DATA_DETECTED */},
        {0xC0000005, 998 /* ERROR_NOACCESS */}, {0xC0000008, ERROR_INVALID_HANDLE},
        {0xC000000D, ERROR_INVALID_PARAMETER}, {0xC0000010, ERROR_INVALID_FUNCTION},
        {0xC0000023, ERROR_INSUFFICIENT_BUFFER}, {0xC0000024, ERROR_INVALID_HANDLE},
        {0xC0000034, ERROR_FILE_NOT_FOUND},    {0xC000003A, ERROR_PATH_NOT_FOUND},
        {0xC000009D, ERROR_DEVICE_NOT_CONNECTED}, {0xC00000C0, 55 /* ERROR_DEV_NOT_EXIST */},
        {0xC0000120, ERROR_OPERATION_ABORTED}, {0xC0000184, ERROR_BAD_COMMAND},
        {0xC00002B6, ERROR_DEVICE_REMOVED},    {0xDEAD0001, ERROR_MR_MID_NOT_FOUND},
        {0x00000001, ERROR_MR_MID_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(NtStatusToWin32Error(c.status), c.error) << std::hex << c.status;
}

TEST(DeviceIo, NoDeviceWithoutADriver) {
    const GUID control = ToGuid(xh::ids::kDeviceInterfaceControl);
    EXPECT_TRUE(EnumerateDeviceInterfaces(control).empty());
    uint32_t error = 0;
    EXPECT_EQ(DeviceOpen(u"\\\\?\\usb#vid_2f3a&pid_0104#none#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\ctl", &error), nullptr);
    EXPECT_NE(error, ERROR_SUCCESS);
    void* buffer = IoBufferAllocate(10000);
    ASSERT_NE(buffer, nullptr);
    // Buffers start on a 4096-byte boundary. 10000 is no multiple of that, so byte 9999 lies in a
    // third, partly used page and must be zero as well.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 4096, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(buffer)[9999], 0);
    IoBufferFree(buffer, 10000);
}

#if !defined(_WIN32)

namespace {

// A driver with one device: code 1 answers a list that needs 24 bytes, code 2 signals the
// event whose handle it is given, anything else is an invalid request.
class FakeDriver : public IDeviceIoProvider {
public:
    std::vector<std::u16string> Enumerate(const GUID& cls) override {
        if (cls == ToGuid(xh::ids::kDeviceInterfaceControl)) return {kPath};
        return {};
    }
    uint32_t Open(std::u16string_view path, void** context) override {
        if (path != kPath) return 0xC0000034;
        *context = this;
        ++opened;
        return kStatusSuccess;
    }
    IoCompletion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize) override {
        EXPECT_EQ(context, this);
        if (code == 1) {
            // Writes nothing, but reports the 24 bytes needed so that the caller can come back
            // with a large enough buffer.
            if (outSize < 24) return {kStatusBufferOverflow, 24};
            std::memset(out, 0xAB, 24);
            return {kStatusSuccess, 24};
        }
        if (code == 3) return {0x00000105, 4};  // an information status still succeeds
        if (code == 2 && inSize == sizeof(Handle)) {
            Handle event;
            // The input bytes are the handle's value itself, copied out because the pointer is
            // untyped. Input of another size falls through to the invalid request.
            std::memcpy(&event, in, sizeof event);
            Handle kept = HandleDuplicate(event);  // the driver's own reference
            EventSet(kept);
            HandleClose(kept);
            return {kStatusSuccess, 0};
        }
        return {0xC0000010, 0};
    }
    void Close(void*) override { --opened; }

    static constexpr char16_t kPath[] = u"\\\\?\\usb#vid_2f3a&pid_0104#1#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\ctl";
    int opened = 0;
};

}  // namespace

TEST(DeviceIo, ProviderServesRequestsWithWin32Results) {
    FakeDriver driver;
    SetDeviceIoProvider(&driver);
    const auto paths = EnumerateDeviceInterfaces(ToGuid(xh::ids::kDeviceInterfaceControl));
    ASSERT_EQ(paths.size(), 1u);
    DeviceHandle dev = DeviceOpen(paths[0]);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(driver.opened, 1);

    // The usual pair of calls: the first, without a buffer, fails but still returns the size, and
    // the second fetches the data.
    IoResult r = DeviceIoctl(dev, 1, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_MORE_DATA);
    EXPECT_EQ(r.bytesReturned, 24u);
    uint8_t list[24] = {};
    r = DeviceIoctl(dev, 1, nullptr, 0, list, sizeof list);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 24u);
    EXPECT_EQ(list[23], 0xAB);

    Handle event = EventCreate(false, false);
    r = DeviceIoctl(dev, 2, &event, sizeof event, nullptr, 0);
    EXPECT_TRUE(r.ok);
    // A wait of 0 is enough, since the driver sets the event before its request returns. It also
    // shows that closing the driver's duplicate left this handle usable.
    EXPECT_EQ(WaitOne(event, 0), kWaitObject0);
    HandleClose(event);

    // Success follows the severity of the status, not the mapped error: 0x00000105 maps to
    // ERROR_MORE_DATA in the table above, yet the request is ok here.
    r = DeviceIoctl(dev, 3, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 4u);
    r = DeviceIoctl(dev, 99, nullptr, 0, nullptr, 0);
    EXPECT_EQ(r.error, ERROR_INVALID_FUNCTION);
    uint32_t error = 0;
    EXPECT_EQ(DeviceOpen(u"\\\\?\\other", &error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(DeviceClose(dev));
    EXPECT_EQ(driver.opened, 0);
    SetDeviceIoProvider(nullptr);
}

TEST(DeviceIo, JunkDeviceHandlesAreRefused) {
    FakeDriver driver;
    SetDeviceIoProvider(&driver);
    DeviceHandle dev = DeviceOpen(FakeDriver::kPath);
    ASSERT_NE(dev, nullptr);
    DeviceHandle closed = DeviceOpen(FakeDriver::kPath);
    ASSERT_TRUE(DeviceClose(closed));
    Handle event = EventCreate(false, false);  // a live handle, but of another kind
    int local = 0;
    // Covers null, a closed handle, a live handle of another kind, a stack address, an arbitrary
    // number and an address 4 bytes into the live handle. Reading through the pointer to find out
    // its kind could crash, as nothing need be mapped at 0x12345678.
    const DeviceHandle junk[] = {nullptr, closed, event, &local,
                                 reinterpret_cast<DeviceHandle>(uintptr_t{0x12345678}),
                                 reinterpret_cast<DeviceHandle>(reinterpret_cast<uintptr_t>(dev) + 4)};
    for (DeviceHandle h : junk) {
        const IoResult r = DeviceIoctl(h, 1, nullptr, 0, nullptr, 0);
        EXPECT_FALSE(r.ok) << h;
        EXPECT_EQ(r.error, ERROR_INVALID_HANDLE) << h;
        EXPECT_FALSE(DeviceClose(h)) << h;
    }
    // Two opens less one real close leave 1, so none of the refused closes reached the driver.
    EXPECT_EQ(driver.opened, 1);
    // The refused DeviceClose must not have closed the event either.
    EXPECT_EQ(HandleGetKind(event), HandleKind::Event);
    HandleClose(event);
    EXPECT_TRUE(DeviceClose(dev));
    SetDeviceIoProvider(nullptr);
}

TEST(DeviceIo, HandlesOfARemovedProviderFailButClose) {
    FakeDriver driver;
    SetDeviceIoProvider(&driver);
    DeviceHandle dev = DeviceOpen(FakeDriver::kPath);
    ASSERT_NE(dev, nullptr);
    RemoveDeviceIoProvider(&driver);
    EXPECT_TRUE(EnumerateDeviceInterfaces(ToGuid(xh::ids::kDeviceInterfaceControl)).empty());
    // The handle itself is still open, so the error is ERROR_DEVICE_REMOVED and not
    // ERROR_INVALID_HANDLE. It still has to be closed, and that works just once.
    const IoResult r = DeviceIoctl(dev, 1, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_DEVICE_REMOVED);
    EXPECT_TRUE(DeviceClose(dev));
    EXPECT_EQ(driver.opened, 1);  // the provider is not called once removed
    EXPECT_FALSE(DeviceClose(dev));

    // Removing a provider that is not the registered one leaves the registered one alone.
    FakeDriver other;
    SetDeviceIoProvider(&other);
    RemoveDeviceIoProvider(&driver);
    EXPECT_EQ(EnumerateDeviceInterfaces(ToGuid(xh::ids::kDeviceInterfaceControl)).size(), 1u);
    SetDeviceIoProvider(nullptr);
}

// Handles closed while other threads' requests, power queries and watches use them: each call
// reaches the driver or is refused as a closed handle, and none touches what a close has freed
// (the sanitizer build tells).
TEST(DeviceIo, AHandleClosesUnderCallsOfOtherThreads) {
    FakeDriver driver;
    SetDeviceIoProvider(&driver);
    constexpr int kRounds = 400;
    constexpr int kCallers = 3;
    constexpr long kCallsPerRound = 8;  // per caller, before the handle is closed under them
    std::atomic<DeviceHandle> current{nullptr};
    std::atomic<bool> done{false};
    std::atomic<long> calls{0};
    std::atomic<long> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        // The loop variable is captured by value because it changes while the threads start. The
        // rest is captured by reference, which holds because the threads are joined before the
        // test returns.
        callers.emplace_back([&, c] {
            auto noticeFn = [](void*, DeviceNotice) {};
            // Starting at c gives each caller a different first operation; after that each one
            // goes round all three.
            for (long i = c; !done.load(); ++i) {
                // The handle may be closed at any moment after this load, which is the race being
                // tested.
                const DeviceHandle h = current.load();
                if (!h) {
                    std::this_thread::yield();
                    continue;
                }
                if (i % 3 == 0) {
                    const IoResult r = DeviceIoctl(h, 3, nullptr, 0, nullptr, 0);
                    // Just two outcomes are right: the driver's answer with 4 bytes, or a refusal
                    // as an invalid handle.
                    if (!(r.ok && r.bytesReturned == 4) && !(!r.ok && r.error == ERROR_INVALID_HANDLE)) ++wrong;
                } else if (i % 3 == 1) {
                    bool working = false;
                    if (DeviceGetPowerState(h, &working)) ++wrong;  // this driver never knows
                } else if (DeviceWatch(h, noticeFn, nullptr)) {
                    ++wrong;  // nor watches
                }
                ++calls;
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        const DeviceHandle h = DeviceOpen(FakeDriver::kPath);
        ASSERT_NE(h, nullptr);
        // Read before the handle is published. The wait below is for 3 * 8 = 24 further calls from
        // all callers together, so one thread may make more of them than another.
        const long start = calls.load();
        current = h;
        while (calls.load() < start + kCallers * kCallsPerRound) std::this_thread::yield();
        EXPECT_TRUE(DeviceClose(h));  // the callers still use it
    }
    // The last closed handle stays in `current`, so until they see this flag the callers go on
    // being refused.
    done = true;
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(driver.opened, 0);
    SetDeviceIoProvider(nullptr);
}

#endif

#if defined(_WIN32)

#include <windows.h>

// The system's handle notifications, where it has them (Wine may not): a watch on an open
// handle that is closed again, from this thread, returns at once and calls nothing; the
// handle is closed once; junk is refused.
TEST(DeviceIo, WatchedHandleClosesWithoutACall) {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t file[MAX_PATH];
    // With 0 as its third argument this call also creates the file, which OPEN_EXISTING below
    // relies on.
    ASSERT_NE(GetTempFileNameW(folder, L"xhw", 0, file), 0u);
    // Static, so the lambda can reach it without a capture; one with a capture would not convert
    // to a plain function pointer.
    static std::atomic<int> calls{0};
    auto fn = [](void*, DeviceNotice) { ++calls; };
    // The second round opens the file again, and the system may give out the same handle value: a
    // watch left from the first round would show here.
    for (int round = 0; round < 2; ++round) {
        HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Kept rather than asserted, since the system may lack these notifications; the second
        // watch has to give the same answer.
        const bool watched = DeviceWatch(h, fn, nullptr);
        // A second watch replaces the first; it is not refused where the first was taken.
        EXPECT_EQ(DeviceWatch(h, fn, &calls), watched);
        EXPECT_TRUE(DeviceClose(h));
        EXPECT_FALSE(DeviceClose(h));
    }
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(DeviceWatch(nullptr, fn, nullptr));
    EXPECT_FALSE(DeviceWatch(INVALID_HANDLE_VALUE, fn, nullptr));
    DeleteFileW(file);
}

#endif
