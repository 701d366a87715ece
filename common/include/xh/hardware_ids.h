// Hardware-id fragments of the devices the driver package supports. Each is compared in
// upper case as a substring of a device's hardware ids. Our own product ids come first (ids
// 0x0101 to 0x0141 are ours to assign; 0x0104 is the XH-LN4), the last six of them composite
// devices matched at their first interface; then the chip vendor's four interface fragments.
#pragma once

#include <array>
#include <string_view>

#include "xh/ids.h"

namespace xh::ids {

static_assert(kVendorId == 0x2F3A, "the fragments below spell the vendor id");

inline constexpr std::array<std::string_view, 69> kHardwareIdFragments = {
    "VID_2F3A&PID_0101",
    "VID_2F3A&PID_0102",
    "VID_2F3A&PID_0103",
    "VID_2F3A&PID_0104",
    "VID_2F3A&PID_0105",
    "VID_2F3A&PID_0106",
    "VID_2F3A&PID_0107",
    "VID_2F3A&PID_0108",
    "VID_2F3A&PID_0109",
    "VID_2F3A&PID_010A",
    "VID_2F3A&PID_010B",
    "VID_2F3A&PID_010C",
    "VID_2F3A&PID_010D",
    "VID_2F3A&PID_010E",
    "VID_2F3A&PID_010F",
    "VID_2F3A&PID_0110",
    "VID_2F3A&PID_0111",
    "VID_2F3A&PID_0112",
    "VID_2F3A&PID_0113",
    "VID_2F3A&PID_0114",
    "VID_2F3A&PID_0115",
    "VID_2F3A&PID_0116",
    "VID_2F3A&PID_0117",
    "VID_2F3A&PID_0118",
    "VID_2F3A&PID_0119",
    "VID_2F3A&PID_011A",
    "VID_2F3A&PID_011B",
    "VID_2F3A&PID_011C",
    "VID_2F3A&PID_011D",
    "VID_2F3A&PID_011E",
    "VID_2F3A&PID_011F",
    "VID_2F3A&PID_0120",
    "VID_2F3A&PID_0121",
    "VID_2F3A&PID_0122",
    "VID_2F3A&PID_0123",
    "VID_2F3A&PID_0124",
    "VID_2F3A&PID_0125",
    "VID_2F3A&PID_0126",
    "VID_2F3A&PID_0127",
    "VID_2F3A&PID_0128",
    "VID_2F3A&PID_0129",
    "VID_2F3A&PID_012A",
    "VID_2F3A&PID_012B",
    "VID_2F3A&PID_012C",
    "VID_2F3A&PID_012D",
    "VID_2F3A&PID_012E",
    "VID_2F3A&PID_012F",
    "VID_2F3A&PID_0130",
    "VID_2F3A&PID_0131",
    "VID_2F3A&PID_0132",
    "VID_2F3A&PID_0133",
    "VID_2F3A&PID_0134",
    "VID_2F3A&PID_0135",
    "VID_2F3A&PID_0136",
    "VID_2F3A&PID_0137",
    "VID_2F3A&PID_0138",
    "VID_2F3A&PID_0139",
    "VID_2F3A&PID_013A",
    "VID_2F3A&PID_013B",
    "VID_2F3A&PID_013C&MI_00",
    "VID_2F3A&PID_013D&MI_00",
    "VID_2F3A&PID_013E&MI_00",
    "VID_2F3A&PID_013F&MI_00",
    "VID_2F3A&PID_0140&MI_00",
    "VID_2F3A&PID_0141&MI_00",
    "VID_08BB&PID_2900&MI_00",
    "VID_08BB&PID_2904&MI_00",
    "VID_08BB&PID_29B0&MI_00",
    "VID_08BB&PID_29B6&MI_00",
};

}  // namespace xh::ids
