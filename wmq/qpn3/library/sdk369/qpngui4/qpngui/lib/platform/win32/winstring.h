// The Windows platform string: a UTF-16 copy of a kit text, kept for drawing and measuring.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "../iplatformstring.h"

namespace QPNGUI {

class WinString : public IPlatformString {
public:
  // Null leaves the string without a buffer.
  explicit WinString(UTF8StringPtr utf8);

  // Null empties the text and keeps the buffer. The buffer grows to the text's UTF-16 size
  // plus 2 bytes, never below 256 bytes, and never shrinks.
  void setUTF8String(UTF8StringPtr utf8);
  // Null until a text was set.
  const WCHAR* getWideString() const { return buffer.get(); }
  // Bytes.
  int32_t getCapacity() const { return capacity; }

private:
  std::unique_ptr<WCHAR[]> buffer;
  int32_t capacity{0};
};

}  // namespace QPNGUI
