// Shared by the platform tests: a private registry store (posix) and a unique key name.
#pragma once

#include <string>

#include "xhplat/text.h"

namespace xhplat_test {

// "Software\XhPlatTest\<pid>-<name>": a key no other test binary touches.
std::u16string TestKeyPath(const char* name);

// Folder of this test run's own files (temporary, removed at exit on posix).
std::string ScratchDir();

// The replacing file at signals, run in a child that has written no file yet: 0 when every
// case behaved (replacing_file_tests.cpp).
int ReplacingFileSignalCases(const std::string& folder);
#if defined(_WIN32)
// Writes `path` and raises SIGTERM halfway, which ends the run.
int ReplacingFileEndedBySignal(const std::string& path);
#endif

}  // namespace xhplat_test
