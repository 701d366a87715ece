// Status codes of the kernel layer: NTSTATUS values with their success, warning and error
// classes, the USB stack's USBD status codes, and the mapping to Win32 error numbers that
// the user-mode bridge reports.
#pragma once

#include <cstdint>

#include <xhplat/ntstatus.h>

namespace xh::km {

using NTSTATUS = int32_t;
using USBD_STATUS = int32_t;

// Takes the code unsigned because values from 0x80000000 up do not fit int32_t, and keeps the bit
// pattern: 0xC0000001 becomes -1073741823. That negative sign is what the success tests rely on.
// The USBD codes below go through it too, since both status types are the same int32_t.
constexpr NTSTATUS ntStatus(uint32_t v) { return static_cast<NTSTATUS>(v); }

// Class of a status: bits 30-31 (0 success, 1 information, 2 warning, 3 error).
constexpr bool NT_SUCCESS(NTSTATUS s) { return s >= 0; }
// The cast to unsigned must come before the shift; shifting a negative int32_t right would copy
// the sign bit down and never give 2 or 3. A status of this class is still positive, so it passes
// NT_SUCCESS as well.
constexpr bool NT_INFORMATION(NTSTATUS s) { return (static_cast<uint32_t>(s) >> 30) == 1; }
// Warnings are negative and so fail NT_SUCCESS, though data may have been returned: 0x80000005 >>
// 30 is 2. Callers that can use cut data must test for STATUS_BUFFER_OVERFLOW before giving up.
constexpr bool NT_WARNING(NTSTATUS s) { return (static_cast<uint32_t>(s) >> 30) == 2; }
// Narrower than !NT_SUCCESS, because a warning such as STATUS_DEVICE_BUSY fails both tests.
constexpr bool NT_ERROR(NTSTATUS s) { return (static_cast<uint32_t>(s) >> 30) == 3; }

// Success codes.
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// Same value as STATUS_SUCCESS, so the two cannot both be case labels in one switch.
inline constexpr NTSTATUS STATUS_WAIT_0 = 0;
inline constexpr NTSTATUS STATUS_ABANDONED_WAIT_0 = 0x80;
inline constexpr NTSTATUS STATUS_ALERTED = 0x101;
// Positive, so NT_SUCCESS accepts a wait that ran out; compare with this value explicitly.
// STATUS_IO_TIMEOUT is the code of the error class.
inline constexpr NTSTATUS STATUS_TIMEOUT = 0x102;
// Also passes NT_SUCCESS although the work is not finished. UsbBus::plug returns it when the port
// exists but its stack must wait for an earlier removal.
inline constexpr NTSTATUS STATUS_PENDING = 0x103;
inline constexpr NTSTATUS STATUS_MORE_ENTRIES = 0x105;

// Warning codes.
inline constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = ntStatus(0x80000005);
inline constexpr NTSTATUS STATUS_DEVICE_BUSY = ntStatus(0x80000011);
// Negative, unlike STATUS_MORE_ENTRIES, so an enumeration loop that runs while NT_SUCCESS holds
// stops here; the end of the list has to be told apart from a real error.
inline constexpr NTSTATUS STATUS_NO_MORE_ENTRIES = ntStatus(0x8000001A);
inline constexpr NTSTATUS STATUS_NO_DATA_DETECTED = ntStatus(0x80000022);

// Error codes.
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = ntStatus(0xC0000001);
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = ntStatus(0xC0000002);
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = ntStatus(0xC0000004);
inline constexpr NTSTATUS STATUS_ACCESS_VIOLATION = ntStatus(0xC0000005);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = ntStatus(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = ntStatus(0xC000000D);
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = ntStatus(0xC000000E);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = ntStatus(0xC0000010);
// Has the error bits but reports no failure: a completion routine returns it to halt completion of
// the IRP and keep hold of it.
inline constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = ntStatus(0xC0000016);
inline constexpr NTSTATUS STATUS_NO_MEMORY = ntStatus(0xC0000017);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = ntStatus(0xC0000022);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = ntStatus(0xC0000023);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = ntStatus(0xC0000024);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = ntStatus(0xC0000033);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = ntStatus(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = ntStatus(0xC0000035);
inline constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = ntStatus(0xC000003A);
inline constexpr NTSTATUS STATUS_DELETE_PENDING = ntStatus(0xC0000056);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = ntStatus(0xC000009A);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_CONNECTED = ntStatus(0xC000009D);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_READY = ntStatus(0xC00000A3);
inline constexpr NTSTATUS STATUS_IO_TIMEOUT = ntStatus(0xC00000B5);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = ntStatus(0xC00000BB);
inline constexpr NTSTATUS STATUS_DEVICE_DOES_NOT_EXIST = ntStatus(0xC00000C0);
inline constexpr NTSTATUS STATUS_INVALID_USER_BUFFER = ntStatus(0xC00000E8);
inline constexpr NTSTATUS STATUS_CANCELLED = ntStatus(0xC0000120);
inline constexpr NTSTATUS STATUS_DEVICE_CONFIGURATION_ERROR = ntStatus(0xC0000182);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = ntStatus(0xC0000184);
inline constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = ntStatus(0xC0000185);
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = ntStatus(0xC0000206);
inline constexpr NTSTATUS STATUS_NOT_FOUND = ntStatus(0xC0000225);
inline constexpr NTSTATUS STATUS_NO_MATCH = ntStatus(0xC0000272);
inline constexpr NTSTATUS STATUS_REINITIALIZATION_NEEDED = ntStatus(0xC0000287);
inline constexpr NTSTATUS STATUS_DEVICE_REMOVED = ntStatus(0xC00002B6);

// USB stack status codes carried in URB headers. Bits 30-31 are the state: 0 success,
// 1 pending, 2 and 3 error (3 = the endpoint is halted).
inline constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0;
// Fits int32_t as it stands, so it needs no ntStatus call.
inline constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
inline constexpr USBD_STATUS USBD_STATUS_CRC = ntStatus(0xC0000001);
// Same bits as STATUS_INFO_LENGTH_MISMATCH, and several neighbours collide with NTSTATUS codes in
// the same way. The compiler cannot tell the two aliases apart, so convert with
// usbdStatusToNtStatus before storing one as an IRP status.
inline constexpr USBD_STATUS USBD_STATUS_STALL_PID = ntStatus(0xC0000004);
inline constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = ntStatus(0xC0000005);
inline constexpr USBD_STATUS USBD_STATUS_DATA_OVERRUN = ntStatus(0xC0000008);
inline constexpr USBD_STATUS USBD_STATUS_DATA_UNDERRUN = ntStatus(0xC0000009);
inline constexpr USBD_STATUS USBD_STATUS_XACT_ERROR = ntStatus(0xC0000011);
inline constexpr USBD_STATUS USBD_STATUS_BABBLE_DETECTED = ntStatus(0xC0000012);
inline constexpr USBD_STATUS USBD_STATUS_CANCELED = ntStatus(0xC0010000);
inline constexpr USBD_STATUS USBD_STATUS_ISO_TD_ERROR = ntStatus(0xC0030000);
inline constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = ntStatus(0xC0007000);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = ntStatus(0x80000200);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = ntStatus(0x80000300);
inline constexpr USBD_STATUS USBD_STATUS_ERROR_BUSY = ntStatus(0x80000400);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = ntStatus(0x80000600);

// True for USBD_STATUS_PENDING too, as 0x40000000 is positive; rule out pending first when asking
// whether a URB has finished.
constexpr bool USBD_SUCCESS(USBD_STATUS s) { return s >= 0; }
constexpr bool USBD_PENDING(USBD_STATUS s) { return (static_cast<uint32_t>(s) >> 30) == 1; }
// Shifts by 31, not 30, so only the top bit counts and states 2 and 3 both match. It is the exact
// opposite of USBD_SUCCESS.
constexpr bool USBD_ERROR(USBD_STATUS s) { return (static_cast<uint32_t>(s) >> 31) == 1; }
// A subset of USBD_ERROR: 0xC0000004 >> 30 is 3, while USBD_STATUS_INVALID_PARAMETER, 0x80000300,
// gives 2 and is an error without a halt.
constexpr bool USBD_HALTED(USBD_STATUS s) { return (static_cast<uint32_t>(s) >> 30) == 3; }

// The IRP status a completed URB carries for its USBD status.
NTSTATUS usbdStatusToNtStatus(USBD_STATUS s);

// Win32 error numbers the bridge reports (the values of the Windows API).
namespace win32 {
// Zero is the only success value here and failures are small positive numbers, so the sign tests
// above do not work on them: NT_SUCCESS would accept 5, ERROR_ACCESS_DENIED.
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_BAD_UNIT = 20;
inline constexpr uint32_t ERROR_NOT_READY = 21;
inline constexpr uint32_t ERROR_BAD_COMMAND = 22;
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_DEV_NOT_EXIST = 55;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_BUSY = 170;
// In the Windows API this means part of the data was delivered and more remains, whereas
// ERROR_INSUFFICIENT_BUFFER means the buffer was too small for the call.
inline constexpr uint32_t ERROR_MORE_DATA = 234;
inline constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr uint32_t ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr uint32_t ERROR_OPERATION_ABORTED = 995;
// For overlapped I/O this says the request was started and will complete later, so it must not be
// handled as a failure.
inline constexpr uint32_t ERROR_IO_PENDING = 997;
inline constexpr uint32_t ERROR_NOACCESS = 998;
inline constexpr uint32_t ERROR_NO_DATA_DETECTED = 1104;
inline constexpr uint32_t ERROR_IO_DEVICE = 1117;
inline constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr uint32_t ERROR_NO_MATCH = 1169;
inline constexpr uint32_t ERROR_NOT_FOUND = 1168;
inline constexpr uint32_t ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr uint32_t ERROR_INVALID_USER_BUFFER = 1784;
}  // namespace win32

// The Win32 error a failed or warning status turns into at the user-mode boundary (the
// user-mode platform layer's conversion, which the bridge's callers get).
inline uint32_t ntStatusToWin32Error(NTSTATUS s) { return xhplat::NtStatusToWin32Error(static_cast<uint32_t>(s)); }

}  // namespace xh::km
