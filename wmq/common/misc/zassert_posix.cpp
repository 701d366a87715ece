#include <cstdio>

#include "misc/zassert.h"
#include "xhplat/text.h"

namespace wmq::detail {

// No message box here: the report goes to standard error and the caller continues.
void ShowAssert(const std::u16string& text) {
    std::fprintf(stderr, "%s\n", xhplat::Utf16ToUtf8(text).c_str());
}

}  // namespace wmq::detail
