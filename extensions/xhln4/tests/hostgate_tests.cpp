/*
 * Checks, in two tables, how a host's version text becomes three numbers and how those numbers,
 * together with the host's name, decide on acceptance. The second table sends each text through
 * the parser on its way to the gate, so a parsing mistake can show up in both tests. Each failure
 * message carries the row's input.
 */
#include <gtest/gtest.h>

#include "hostgate.h"

using namespace Kestrafin::Xhln4;

// Numbers are read from left to right after the literal, and the first one that cannot be read
// leaves itself and the rest at -1. "Version 6,5,0" yields 6, then meets a comma where a dot is
// needed, so minor and patch stay -1. A second blank before the number does no harm.
TEST(HostGate, VersionTextReadsThreeNumbersAndStopsAtTheFirstMiss) {
    struct Case {
        const char* text;
        int major, minor, patch;
    } cases[] = {
        {"Version 6.5.0", 6, 5, 0},
        {"Version 10.12.345", 10, 12, 345},
        {"Version  7.0", 7, 0, -1},
        {"Version x.1.2", -1, -1, -1},
        {"version 6.5.0", -1, -1, -1},  // the literal is case-sensitive
        {"6.5.0", -1, -1, -1},
        {"Version 6,5,0", 6, -1, -1},
        {"", -1, -1, -1},
    };
    for (const Case& c : cases) {
        const HostVersion v = parseHostVersion(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }
}

// Major counts before minor: "Orvane Elements" 6.9.9 fails its 7.0 minimum in spite of the high
// minor number. A refused host gets neither flag. For an accepted one the flags are independent:
// "Orvane" 7.0.2 sets both and 6.5.5 sets neither.
TEST(HostGate, AcceptsTheTableHostsFromTheirMinimumAndSetsTheStyleFlags) {
    struct Case {
        const char* name;
        const char* version;
        bool accepted, newStyle, early;
    } cases[] = {
        // Minimum 6.5 for "Orvane"; the patch number does not gate.
        {"Orvane", "Version 6.5.0", true, false, true},
        {"Orvane", "Version 6.4.9", false, false, false},
        {"Orvane", "Version 6.5.5", true, false, false},  // early below 6.5.5 only
        {"Orvane", "Version 6.9.0", true, false, false},
        {"Orvane", "Version 7.0.2", true, true, true},    // 7.0.0 to 7.0.2 are early
        {"Orvane", "Version 7.0.3", true, true, false},
        {"Orvane", "Version 7.1.0", true, true, false},
        {"Orvane Artist", "Version 6.5.1", true, false, true},
        {"Orvane Elements", "Version 6.9.9", false, false, false},  // minimum 7.0
        {"Orvane Elements", "Version 7.0.0", true, true, true},
        {"Orvane AI", "Version 6.5.5", false, false, false},
        {"Orvane AI", "Version 8.0.0", true, true, false},
        // "Pellam": minimum 5.5, new style from 6, early below 5.5.6 and 6.0.0 to 6.0.2.
        {"Pellam", "Version 5.4.9", false, false, false},
        {"Pellam", "Version 5.5.5", true, false, true},
        {"Pellam", "Version 5.5.6", true, false, false},
        {"Pellam", "Version 6.0.2", true, true, true},
        {"Pellam", "Version 6.0.3", true, true, false},
        {"Pellam", "Version 7.0.1", true, true, false},
        // Exact, case-sensitive names; unreadable versions stay -1 and fail every minimum.
        {"orvane", "Version 7.0.0", false, false, false},
        {"Orvane ", "Version 7.0.0", false, false, false},
        {"Cubit", "Version 9.0.0", false, false, false},
        {"Orvane", "Build 7", false, false, false},
    };
    for (const Case& c : cases) {
        const GateResult r = checkHost(c.name, parseHostVersion(c.version));
        EXPECT_EQ(r.accepted, c.accepted) << c.name << " " << c.version;
        EXPECT_EQ(r.newStyleHost, c.newStyle) << c.name << " " << c.version;
        EXPECT_EQ(r.earlyHost, c.early) << c.name << " " << c.version;
    }
}
