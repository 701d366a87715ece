/*
 * Decides from a host's name and version text whether the extension may run there, and derives two
 * flags about the host's generation. The version is parsed first, with unread parts left at -1,
 * and the check then compares it with a table of minimum versions. A refused host gets a result
 * with all flags false.
 */
#include "hostgate.h"

#include <charconv>

namespace Kestrafin::Xhln4 {

namespace {

struct AcceptedHost {
    std::string_view name;
    int minMajor;
    int minMinor;
};

constexpr AcceptedHost kAcceptedHosts[] = {
    {"Orvane", 6, 5}, {"Orvane Artist", 6, 5}, {"Orvane Elements", 7, 0}, {"Orvane AI", 7, 0}, {"Pellam", 5, 5},
};

constexpr std::string_view kPellam = "Pellam";

// A decimal number as scanf's %d reads it: optional blanks and sign, then digits.
bool readNumber(std::string_view& text, int& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but rejects a plus, so the plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // No digits or an overflowing number leaves both value and text untouched.
    if (ec != std::errc()) return false;
    value = v;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

bool readLiteral(std::string_view& text, std::string_view literal) {
    if (!text.starts_with(literal)) return false;
    text.remove_prefix(literal.size());
    return true;
}

// a.b.c below x.y.z
bool older(const HostVersion& v, int major, int minor, int patch) {
    if (v.major != major) return v.major < major;
    if (v.minor != minor) return v.minor < minor;
    return v.patch < patch;
}

bool inPatchRange(const HostVersion& v, int major, int minor, int lastPatch) {
    // The lower bound keeps an unread patch, -1, out of the range.
    return v.major == major && v.minor == minor && v.patch >= 0 && v.patch <= lastPatch;
}

}  // namespace

HostVersion parseHostVersion(std::string_view text) {
    HostVersion v;
    // Each step runs only if the one before it succeeded: "Version 7.0" gives 7, 0, -1. Text after
    // the third number is ignored.
    if (!readLiteral(text, "Version") || !readNumber(text, v.major)) return v;
    if (!readLiteral(text, ".") || !readNumber(text, v.minor)) return v;
    if (!readLiteral(text, ".") || !readNumber(text, v.patch)) return v;
    return v;
}

GateResult checkHost(std::string_view name, const HostVersion& v) {
    GateResult r;
    const AcceptedHost* host = nullptr;
    for (const AcceptedHost& h : kAcceptedHosts)
        if (h.name == name) {
            host = &h;
            break;
        }
    if (!host) return r;
    // A higher major passes whatever its minor: with a minimum of 6.5, 7.0 is accepted and 6.4
    // refused. An unread major of -1 always fails.
    if (!(v.major > host->minMajor || (v.major == host->minMajor && v.minor >= host->minMinor))) return r;
    r.accepted = true;
    const bool pellam = name == kPellam;
    r.newStyleHost = pellam ? v.major >= 6 : v.major >= 7;
    // Two spans count as early. For names other than Pellam, 6.5.4 and 7.0.2 are early, 6.5.5 and
    // 7.0.3 are not. With the patch unread, 6.5 is early because -1 is below 5, but 7.0 is not.
    r.earlyHost = pellam ? older(v, 5, 5, 6) || inPatchRange(v, 6, 0, 2)
                         : older(v, 6, 5, 5) || inPatchRange(v, 7, 0, 2);
    return r;
}

}  // namespace Kestrafin::Xhln4
