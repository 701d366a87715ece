// The mixer's side of the device hand-over in a process of its own, for the tests.
//   give EVENT MUTEX HELD    runs the mixer's switcher; sets the existing event HELD each time
//                            it owns the device; ends after owning it a second time (exit 0)
//                            or after 10 s (exit 1)
//   silent MUTEX HELD MS     holds the mutex without ever answering, sets HELD, ends after MS
//   dies MUTEX HELD MS       holds the mutex, sets HELD and after MS ends without releasing
//                            it, as a killed mixer would (exit 5)
// Anything else: the usage on standard error, exit 64.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "nxsync/nx_switcher.h"
#include "xh/tool_args.h"
#include "xhplat/thread.h"

namespace {

const xh::tool::Reporter kReport{"xhln4_mixer_side",
                                 "usage: xhln4_mixer_side give EVENT MUTEX HELD\n"
                                 "       xhln4_mixer_side silent MUTEX HELD MS\n"
                                 "       xhln4_mixer_side dies MUTEX HELD MS\n"};

class Handler : public nxsync::CNXSwitcherHandler {
public:
    Handler(const char* held, std::atomic<int>& acquired) : acquired_(acquired) { held_.open(held); }
    void beforeLock() override {}
    void onAcquired() override {
        ++acquired_;
        held_.set();
    }
    void onRequested() override {}
    void onReleased() override {}

private:
    nxsync::CNXEvent held_;
    std::atomic<int>& acquired_;
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = kReport.takeNoOptions(argc, argv)) return *code;
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "give" && argc == 5) {
        std::atomic<int> acquired{0};
        // The mixer's own times: with a shorter pause it could take the mutex back before a
        // loaded taker wakes to its release.
        nxsync::CNXSwitcherLow low(argv[2], argv[3], nxsync::NXSwitchTimes{});
        if (!low.start(new Handler(argv[4], acquired))) return 3;
        for (int t = 0; t < 10000 && acquired < 2; t += 5) xhplat::SleepMs(5);
        low.stop();
        return acquired >= 2 ? 0 : 1;
    }
    if ((role == "silent" || role == "dies") && argc == 5) {
        uint32_t ms = 0;
        if (!xh::tool::ParseNumber(argv[4], ms)) return kReport.badUsage("bad MS");
        nxsync::CNXMutex mutex;
        nxsync::CNXEvent held;
        if (!mutex.create(argv[2]) || mutex.wait(0) != nxsync::kWaitSignaled || !held.open(argv[3])) return 3;
        held.set();
        xhplat::SleepMs(ms);
        if (role == "dies") std::_Exit(5);
        mutex.release();
        return 0;
    }
    return kReport.badUsage("unknown role or wrong number of arguments");
}
