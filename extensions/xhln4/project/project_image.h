// The device image kept with a host project under the attribute "XHLN4": the scene chunk,
// which of the eight windows were open and the set-up page, and the reading of the stored
// attributes a project brings back (outside input: any host, any file).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "interfaces/iattributes.h"

namespace Kestrafin::Xhln4 {

inline constexpr int kProjectWindows = 8;

// Stored device image of a project.
struct ProjectImage {
    void* data = nullptr;  // COM task allocator
    uint32 size = 0;
    std::array<uint8_t, kProjectWindows> windows{};
    int32 page = 0;
};

inline constexpr char8 kProjectAttribute[] = "XHLN4";
inline constexpr char8 kSceneKey[] = "Quorvel";
inline constexpr char8 kWindowCountKey[] = "WindowState-Size";
inline constexpr char8 kPageKey[] = "WindowHWSetupTab";
// "WindowState-<i>".
std::string WindowKey(int i);

// The image the stored attributes hold: the scene's bytes (a copy the image owns; none when
// they cannot be read), the open flags of the windows the count covers and the page.
ProjectImage ReadProjectImage(Kestrafin::IAttributes* stored);

}  // namespace Kestrafin::Xhln4
