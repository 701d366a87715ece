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
// 3 the shared objects could not be created (why on standard error), 64 a command line it cannot take (the usage on
// standard error); --help prints the usage.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "nxsync/nx_switcher.h"
#include "xh/tool_args.h"
#include "xhplat/sync.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

namespace {

using namespace nxsync;

const xh::tool::Reporter kReport{"xh_device_taker",
                                 "usage: xh_device_taker [--event NAME] [--mutex NAME] [--wait-ms N] "
                                 "[--hold-ms N|forever]\n"
                                 "                       [--held-event NAME] [--abandon]\n"};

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

// Empty when the command line was taken; else the exit code of the answer already given.
std::optional<int> Parse(int argc, char** argv, Options& o) {
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--abandon") {
            o.abandon = true;
            continue;
        }
        if (arg != "--event" && arg != "--mutex" && arg != "--held-event" && arg != "--wait-ms" &&
            arg != "--hold-ms")
            return kReport.badUsage("unknown argument " + std::string(arg));
        if (i + 1 >= argc) return kReport.badUsage(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (arg == "--event") o.eventName = value;
        else if (arg == "--mutex") o.mutexName = value;
        else if (arg == "--held-event") o.heldEvent = value;
        else if (arg == "--wait-ms") {
            const auto ms = Milliseconds(value);
            if (!ms) return kReport.badUsage("bad --wait-ms " + std::string(value));
            o.waitMs = *ms;
        } else {  // --hold-ms
            o.holdMs = value == "forever" ? std::nullopt : Milliseconds(value);
            if (value != "forever" && !o.holdMs) return kReport.badUsage("bad --hold-ms " + std::string(value));
        }
    }
    if (o.eventName.empty() || o.mutexName.empty()) return kReport.badUsage("empty event or mutex name");
    return std::nullopt;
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
    if (const auto code = Parse(argc, argv, o)) return *code;
    CNXEvent request;
    CNXMutex mutex;
    for (const std::string* name : {&o.eventName, &o.mutexName, &o.heldEvent}) {
        if (xhplat::Utf8ToUtf16(*name).size() > xhplat::kMaxObjectName) {
            std::fprintf(stderr, "xh_device_taker: the name %.40s... is too long (at most %u characters)\n",
                         name->c_str(), unsigned(xhplat::kMaxObjectName));
            return 3;
        }
    }
    if (!request.create(o.eventName.c_str(), false)) {
        std::fprintf(stderr, "xh_device_taker: the event %s could not be created\n", o.eventName.c_str());
        return 3;
    }
    if (!mutex.create(o.mutexName.c_str())) {
        std::fprintf(stderr, "xh_device_taker: the mutex %s could not be created\n", o.mutexName.c_str());
        return 3;
    }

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
