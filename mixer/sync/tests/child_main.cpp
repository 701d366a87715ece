// The other process of the cross-process tests.
//   wait NAME MS READY      creates auto-reset event NAME, sets event READY, waits up to MS:
//                           exit 0 when woken, 1 when not
//   create-set NAME MANUAL  creates event NAME with manual reset MANUAL (0/1) and sets it
// Anything else: the usage on standard error, exit 64.
#include <cstdint>
#include <string>

#include "nxsync/nx_event.h"
#include "xh/tool_args.h"

int main(int argc, char** argv) {
    using namespace nxsync;
    const xh::tool::Reporter report{"nxsync_test_child",
                                    "usage: nxsync_test_child wait NAME MS READY\n"
                                    "       nxsync_test_child create-set NAME MANUAL\n"};
    if (const auto code = report.takeNoOptions(argc, argv)) return *code;
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "wait" && argc == 5) {
        uint32_t ms = 0;
        if (!xh::tool::ParseNumber(argv[3], ms)) return report.badUsage("bad MS");
        CNXEvent event, ready;
        if (!event.create(argv[2], false) || !ready.open(argv[4])) return 3;
        ready.set();
        return event.waitSignaled(ms) ? 0 : 1;
    }
    if (role == "create-set" && argc == 4) {
        CNXEvent event;
        if (!event.create(argv[2], std::string(argv[3]) == "1")) return 3;
        return event.set() ? 0 : 4;
    }
    return report.badUsage("unknown role or wrong number of arguments");
}
