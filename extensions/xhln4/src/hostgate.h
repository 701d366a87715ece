// The start-up gate: which workstation hosts the extension runs in, and the two host flags.
#pragma once

#include <string_view>

namespace Kestrafin::Xhln4 {

struct HostVersion {
    int major = -1;
    int minor = -1;
    int patch = -1;
};

// Reads "Version %d.%d.%d"; a number that cannot be read stays -1, and so do those after it.
HostVersion parseHostVersion(std::string_view text);

struct GateResult {
    bool accepted = false;
    bool newStyleHost = false;  // the host's newer mixer style
    bool earlyHost = false;     // an early release of its line (project storage)
};

// Exact, case-sensitive name against the table of accepted hosts and their minimum
// major.minor; the patch number only selects earlyHost.
GateResult checkHost(std::string_view name, const HostVersion& version);

}  // namespace Kestrafin::Xhln4
