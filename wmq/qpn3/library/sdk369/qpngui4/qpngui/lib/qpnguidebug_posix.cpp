/*
 * Writes debug text to standard error as UTF-8, adding no newline.
 */
#include <cstdio>
#include <string>

#include "xhplat/text.h"

namespace QPNGUI {

void writeDefaultDebugOutput(const std::u16string& text) {
  std::string utf8 = xhplat::Utf16ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace QPNGUI
