// Win32 error codes used across the platform layer (same names and values as Windows').
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <winerror.h>
#else
// Gives non-Windows builds the error names that winerror.h supplies on Windows, so shared code can
// compare and return the same codes on either platform. The names stay at global scope because
// winerror.h defines them as macros, and a namespace-qualified use would not compile there.
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_BAD_COMMAND = 22;
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;
inline constexpr uint32_t ERROR_BUSY = 170;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_MORE_DATA = 234;
// Marks the normal end of a RegKey::EnumKey or EnumValue loop that counts its index up from 0, so
// callers should tell it apart from a real failure.
inline constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
// As the fallback of NtStatusToWin32Error, this means the driver's status had no known conversion.
inline constexpr uint32_t ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr uint32_t ERROR_NOT_OWNER = 288;
inline constexpr uint32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr uint32_t ERROR_BADDB = 1009;
inline constexpr uint32_t ERROR_BADKEY = 1010;
inline constexpr uint32_t ERROR_KEY_DELETED = 1018;
// CreateSubKey's isVolatile defaults to false, so leaving it out under a volatile key leads here.
inline constexpr uint32_t ERROR_CHILD_MUST_BE_VOLATILE = 1021;
inline constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr uint32_t ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr uint32_t ERROR_DEVICE_REMOVED = 1617;
inline constexpr uint32_t ERROR_DEVICE_REINITIALIZATION_NEEDED = 1164;
#endif
