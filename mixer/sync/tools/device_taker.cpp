// xh_device_taker: takes the device from the mixer the way the host extension does, so the
// mixer's side of the hand-over can be tried against another process.
//
//   xh_device_taker [--event NAME] [--mutex NAME] [--wait-ms N] [--hold-ms N|forever]
//                   [--held-event NAME] [--abandon]
//
// Sets the request event, waits up to --wait-ms (3000) for the mutex, resets the event once
// it holds it, sets --held-event (an existing named event) if given, uses the device for
// --hold-ms (forever: until the process is ended), then releases the mutex. With --abandon it
// ends without releasing, as a killed process would.
// Exit code: 0 held and released, 1 not held (the wait timed out; the event stays set),
// 4 the wait reported an abandoned mutex (not counted as held), 5 ended holding (--abandon),
// 2 bad arguments, 3 the shared objects could not be created.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "nxsync/nx_switcher.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

namespace {

using namespace nxsync;

struct Options {
    std::string eventName = xh::ids::kDeviceSwitchEventName;
    std::string mutexName = xh::ids::kDeviceSwitchMutexName;
    uint32_t waitMs = kTakerWaitMs;
    std::optional<uint32_t> holdMs;  // none: forever
    std::string heldEvent;
    bool abandon = false;
};

std::optional<uint32_t> Milliseconds(std::string_view text) {
    const auto v = xhplat::ParseUInt(text);
    if (!v || *v >= kInfinite) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--abandon") {
            o.abandon = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string_view value = argv[++i];
        if (arg == "--event") o.eventName = value;
        else if (arg == "--mutex") o.mutexName = value;
        else if (arg == "--held-event") o.heldEvent = value;
        else if (arg == "--wait-ms") {
            const auto ms = Milliseconds(value);
            if (!ms) return false;
            o.waitMs = *ms;
        } else if (arg == "--hold-ms") {
            if (value == "forever") {
                o.holdMs.reset();
            } else {
                o.holdMs = Milliseconds(value);
                if (!o.holdMs) return false;
            }
        } else {
            return false;
        }
    }
    return !o.eventName.empty() && !o.mutexName.empty();
}

void Hold(const Options& o) {
    if (!o.holdMs) {
        for (;;) xhplat::SleepMs(60000);
    }
    xhplat::SleepMs(*o.holdMs);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fputs("usage: xh_device_taker [--event NAME] [--mutex NAME] [--wait-ms N] "
                   "[--hold-ms N|forever] [--held-event NAME] [--abandon]\n",
                   stderr);
        return 2;
    }
    CNXEvent request;
    CNXMutex mutex;
    if (!request.create(o.eventName.c_str(), false) || !mutex.create(o.mutexName.c_str())) return 3;

    request.set();
    const uint32_t result = mutex.wait(o.waitMs);
    const bool held = result == kWaitSignaled;  // only a plain grant counts
    if (held) {
        request.reset();
        if (!o.heldEvent.empty()) {
            CNXEvent said;
            if (said.open(o.heldEvent.c_str())) said.set();
        }
    }
    Hold(o);
    if (o.abandon && held) std::_Exit(5);
    if (held) mutex.release();
    if (held) return 0;
    return result == kWaitAbandoned ? 4 : 1;
}
