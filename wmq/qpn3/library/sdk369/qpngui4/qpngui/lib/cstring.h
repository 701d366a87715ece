// The kit's text: UTF-8 characters plus the platform's form of them, made on demand for
// drawing and measuring and dropped whenever the text changes.
#pragma once

#include <cstdint>
#include <string>

#include "qpnguibase.h"

namespace QPNGUI {

class UTF8String {
public:
  UTF8String(UTF8StringPtr str = nullptr);
  UTF8String(const std::string& str);
  UTF8String(std::string&& str) noexcept;
  UTF8String(const UTF8String& other);
  UTF8String(UTF8String&& other) noexcept;
  ~UTF8String();

  UTF8String& operator=(const UTF8String& other);
  UTF8String& operator=(UTF8String&& other) noexcept;
  UTF8String& operator=(std::string&& str) noexcept;
  UTF8String& operator=(const std::string& str) { return assign(str); }
  UTF8String& operator=(UTF8StringPtr str) { return assign(str); }

  // Keeps the cached platform string when the text is unchanged. A null text always empties
  // the string and drops the cache.
  UTF8String& assign(const std::string& str);
  UTF8String& assign(UTF8StringPtr str);
  UTF8String& append(const std::string& str);
  UTF8String& append(UTF8StringPtr str);
  UTF8String& operator+=(const std::string& str) { return append(str); }
  UTF8String& operator+=(UTF8StringPtr str) { return append(str); }
  UTF8String operator+(const std::string& str) const;
  UTF8String operator+(UTF8StringPtr str) const;
  UTF8String operator+(const UTF8String& str) const { return *this + str.getString(); }
  UTF8String& append(const UTF8String& str) { return append(str.getString()); }
  void clear();

  UTF8StringPtr data() const { return text.c_str(); }
  const std::string& getString() const { return text; }
  std::size_t length() const { return text.size(); }
  bool empty() const { return text.empty(); }

  // The cached platform string, made through the platform factory when there is none;
  // null when no platform is installed.
  IPlatformString* getPlatformString() const;
  bool hasPlatformString() const { return static_cast<bool>(platformString); }

  bool operator==(const UTF8String& other) const { return text == other.text; }
  bool operator==(const std::string& str) const { return text == str; }
  bool operator==(UTF8StringPtr str) const { return text == (str ? str : ""); }
  bool operator!=(const UTF8String& other) const { return !(*this == other); }
  bool operator!=(const std::string& str) const { return !(*this == str); }
  bool operator!=(UTF8StringPtr str) const { return !(*this == str); }

private:
  std::string text;
  mutable SharedPointer<IPlatformString> platformString;
};

// Unicode white space as the kit counts it (0x1680, 0x2028 and 0x2029 are not).
bool isUnicodeSpace(uint32_t codePoint);

}  // namespace QPNGUI
