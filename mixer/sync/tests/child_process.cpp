/*
 * Starts helper programs from the folder of the running test binary, so the working directory does
 * not matter, and collects their exit codes. It also makes object names that keep parallel test
 * runs apart.
 */
#include "child_process.h"

#include <atomic>

#include "xhplat/sync.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

namespace nxtest {

// In process 1234 a first call with "ask" gives nxsync-test-1234-ask-1; the atomic counter keeps
// later names distinct across threads.
std::string UniqueName(const char* what) {
    static std::atomic<int> counter{0};
    return "nxsync-test-" + std::to_string(xhplat::CurrentProcessId()) + "-" + what + "-" +
           std::to_string(++counter);
}

bool StartBeside(xhplat::Process& process, const char* fileName, const std::vector<std::string>& args) {
    const std::u16string program =
        xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + xhplat::Utf8ToUtf16(fileName);
    std::vector<std::u16string> wide;
    for (const auto& a : args) wide.push_back(xhplat::Utf8ToUtf16(a));
    return process.Start(program, wide);
}

bool StartTaker(xhplat::Process& process, const std::vector<std::string>& args) {
    return StartBeside(process, XH_DEVICE_TAKER_FILE, args);
}

bool StartChild(xhplat::Process& process, const std::vector<std::string>& args) {
    return StartBeside(process, XH_TEST_CHILD_FILE, args);
}

// The code counts only when the wait reports the process as ended.
uint32_t ExitCode(xhplat::Process& process, uint32_t ms) {
    uint32_t code = 0xFFFF;
    return process.Wait(ms, &code) == xhplat::kWaitObject0 ? code : 0xFFFF;
}

// Division drops the fraction: 1999 microseconds give 1 ms.
uint64_t NowMs() { return xhplat::MonotonicMicros() / 1000; }

}  // namespace nxtest
