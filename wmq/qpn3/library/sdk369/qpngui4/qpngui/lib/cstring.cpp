/*
 * Keeps UTF-8 text together with a lazily created platform string, under the rule that a cached
 * object always matches the current text. Operations that change the text drop the cache, while
 * copies and moves carry it along with the text it belongs to.
 */
#include "cstring.h"

#include "platform/iplatformstring.h"

namespace QPNGUI {

UTF8String::UTF8String(UTF8StringPtr str) : text(str ? str : "") {}
UTF8String::UTF8String(const std::string& str) : text(str) {}
// A moved-from std::string has unspecified content, so the clear makes the source reliably empty.
UTF8String::UTF8String(std::string&& str) noexcept : text(std::move(str)) { str.clear(); }
UTF8String::UTF8String(const UTF8String& other) = default;
UTF8String::UTF8String(UTF8String&& other) noexcept
    : text(std::move(other.text)), platformString(std::move(other.platformString)) {}
UTF8String::~UTF8String() = default;

UTF8String& UTF8String::operator=(const UTF8String& other) {
  if (this != &other) {
    text = other.text;
    platformString = other.platformString;
  }
  return *this;
}

UTF8String& UTF8String::operator=(UTF8String&& other) noexcept {
  if (this != &other) {
    text = std::move(other.text);
    platformString = std::move(other.platformString);
  }
  return *this;
}

// Drops the cache without comparing texts, unlike assign().
UTF8String& UTF8String::operator=(std::string&& str) noexcept {
  text = std::move(str);
  platformString = nullptr;
  return *this;
}

UTF8String& UTF8String::assign(const std::string& str) {
  if (text != str) {
    text = str;
    platformString = nullptr;
  }
  return *this;
}

UTF8String& UTF8String::assign(UTF8StringPtr str) {
  if (!str) {
    clear();
    return *this;
  }
  if (text != str) {
    text = str;
    platformString = nullptr;
  }
  return *this;
}

UTF8String& UTF8String::append(const std::string& str) {
  if (!str.empty()) {
    text += str;
    platformString = nullptr;
  }
  return *this;
}

UTF8String& UTF8String::append(UTF8StringPtr str) {
  if (str && *str) {
    text += str;
    platformString = nullptr;
  }
  return *this;
}

UTF8String UTF8String::operator+(const std::string& str) const {
  if (str.empty())
    return *this;
  return UTF8String(text + str);
}

UTF8String UTF8String::operator+(UTF8StringPtr str) const { return *this + std::string(str ? str : ""); }

void UTF8String::clear() {
  text.clear();
  platformString = nullptr;
}

// The string keeps its own reference to the object, so callers should not hold on to the raw
// pointer across a change of the text. A null result is not remembered: the next call tries again.
IPlatformString* UTF8String::getPlatformString() const {
  if (!platformString)
    platformString = IPlatformString::createWithUTF8String(text.c_str());
  return platformString;
}

// Includes the zero-width characters 0x200B and 0xFEFF, which Unicode itself does not class as
// white space.
bool isUnicodeSpace(uint32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace QPNGUI
