// The other process of the cross-process tests.
//   wait NAME MS READY      creates auto-reset event NAME, sets event READY, waits up to MS:
//                           exit 0 when woken, 1 when not
//   create-set NAME MANUAL  creates event NAME with manual reset MANUAL (0/1) and sets it
#include <cstdlib>
#include <string>

#include "nxsync/nx_event.h"

int main(int argc, char** argv) {
    using namespace nxsync;
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "wait" && argc == 5) {
        CNXEvent event, ready;
        if (!event.create(argv[2], false) || !ready.open(argv[4])) return 3;
        ready.set();
        return event.waitSignaled(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))) ? 0 : 1;
    }
    if (role == "create-set" && argc == 4) {
        CNXEvent event;
        if (!event.create(argv[2], std::string(argv[3]) == "1")) return 3;
        return event.set() ? 0 : 4;
    }
    return 2;
}
