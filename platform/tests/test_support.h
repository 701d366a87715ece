// Shared by the platform tests: a private registry store (posix) and a unique key name.
#pragma once

#include <string>

#include "xhplat/text.h"

namespace xhplat_test {

// "Software\XhPlatTest\<pid>-<name>": a key no other test binary touches.
std::u16string TestKeyPath(const char* name);

// Folder of this test run's own files (temporary, removed at exit on posix).
std::string ScratchDir();

}  // namespace xhplat_test
