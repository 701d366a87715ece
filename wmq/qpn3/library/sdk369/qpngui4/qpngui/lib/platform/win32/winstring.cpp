/*
 * Keeps a UTF-16 copy of a UTF-8 text in a buffer that grows when needed and is otherwise reused.
 */
#include "winstring.h"

#include <algorithm>
#include <climits>

namespace QPNGUI {

namespace {
constexpr int32_t kMinimumCapacity = 256;
}

WinString::WinString(UTF8StringPtr utf8) {
  if (utf8)
    setUTF8String(utf8);
}

void WinString::setUTF8String(UTF8StringPtr utf8) {
  if (!utf8) {
    if (buffer)
      buffer[0] = 0;
    return;
  }
  // Characters including the terminator; 0 when the text does not convert.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  // Keeps the byte count below from overflowing an int.
  if (count > INT_MAX / 2 - 1) {
    if (buffer)
      buffer[0] = 0;
    return;
  }
  // Need and capacity are in bytes: "Ab" counts 3, needs 8 and gets the minimum of 256, which is
  // 128 characters.
  const int32_t need = count * 2 + 2;
  if (capacity < need) {
    const int32_t newCapacity = std::max(need, kMinimumCapacity);
    buffer.reset(new WCHAR[static_cast<size_t>(newCapacity) / sizeof(WCHAR)]);
    capacity = newCapacity;
  }
  if (count <= 0 || MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer.get(), capacity / 2) == 0)
    buffer[0] = 0;
}

}  // namespace QPNGUI
