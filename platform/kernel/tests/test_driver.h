// A small function driver over the fake USB device, shaped like the real driver's frame:
// private control interface "PlyxControl", buffered and neither-method control codes, a
// synchronous vendor request with a time-out, a pending bulk read, event references.
#pragma once

#include <string>
#include <vector>

#include "fake_usb.h"
#include "xhkernel/io.h"

namespace xh::km::test {

inline constexpr ULONG kIoctlList = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr ULONG kIoctlVendor = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr ULONG kIoctlSignal = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr ULONG kIoctlBulkRead = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x803, METHOD_BUFFERED, FILE_ANY_ACCESS);
// A periodic timer whose DPC sets a caller's event: in {uint64 event handle, uint32 period ms}.
inline constexpr ULONG kIoctlTick = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x804, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr ULONG kIoctlStopTick = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x805, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr ULONG kIoctlMap = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x807, METHOD_NEITHER, FILE_ANY_ACCESS);
// Waits on a caller's event: in {uint64 "waiting" event handle, set first, uint64 event handle,
// uint32 time-out ms}; out: the wait's NTSTATUS (4 bytes).
inline constexpr ULONG kIoctlWaitEvent = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x808, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The caller's blocks as the low-latency mapping takes them: the input probed for reading, the
// output for writing (raw pointers); out[0] = in[0] + 1.
inline constexpr ULONG kIoctlProbe = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x809, METHOD_NEITHER, FILE_ANY_ACCESS);
inline constexpr uint32_t kListBytes = 12;

struct TestDriverState {
    bool highSpeed = false;
    ULONG hubCount = 0;
    int starts = 0;
    int removes = 0;
    int surprise = 0;
    int creates = 0;
    int closes = 0;
    bool lastCaller32 = false;
    // Requests in the order they arrived: "create", "ioctl", "cleanup", "close", "surprise",
    // "remove", and "read done" when a pending read completes.
    std::vector<std::string> events;
    // The file's context as a completing read found it (reads the file object after cleanup).
    uintptr_t readFileContext = 0;
};
TestDriverState& testDriverState();

NTSTATUS TestDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath);

}  // namespace xh::km::test
