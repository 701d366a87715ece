#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "xhplat/devio.h"
#include "xhplat/sync.h"

using namespace xhplat;

TEST(DeviceIo, StatusMappingMatchesWindows) {
    struct Case { uint32_t status; uint32_t error; };
    const Case cases[] = {
        {0x80000005, ERROR_MORE_DATA},        {0xC000000D, ERROR_INVALID_PARAMETER},
        {0xC0000184, ERROR_BAD_COMMAND},      {0xC0000023, ERROR_INSUFFICIENT_BUFFER},
        {0xC0000010, ERROR_INVALID_FUNCTION}, {0x80000011, ERROR_BUSY},
        {0xC000009D, ERROR_DEVICE_NOT_CONNECTED}, {0xC0000120, ERROR_OPERATION_ABORTED},
        {0xDEAD0001, ERROR_MR_MID_NOT_FOUND},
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
            if (outSize < 24) return {kStatusBufferOverflow, 24};
            std::memset(out, 0xAB, 24);
            return {kStatusSuccess, 24};
        }
        if (code == 2 && inSize == sizeof(Handle)) {
            Handle event;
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
    EXPECT_EQ(WaitOne(event, 0), kWaitObject0);
    HandleClose(event);

    r = DeviceIoctl(dev, 99, nullptr, 0, nullptr, 0);
    EXPECT_EQ(r.error, ERROR_INVALID_FUNCTION);
    uint32_t error = 0;
    EXPECT_EQ(DeviceOpen(u"\\\\?\\other", &error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(DeviceClose(dev));
    EXPECT_EQ(driver.opened, 0);
    EXPECT_EQ(DeviceIoctl(nullptr, 1, nullptr, 0, nullptr, 0).error, ERROR_INVALID_HANDLE);
    SetDeviceIoProvider(nullptr);
}

#endif
