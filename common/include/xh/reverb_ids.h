// Identifiers of the three reverb plug-ins (Hall 0, Room 1, Plate 2): four-character unique
// ids and the class ids of their processor and controller. Chosen once, ours.
#pragma once

#include <cstdint>

namespace xh::ids {

inline constexpr uint32_t kReverbUniqueId[3] = {0x5376486Cu /* SvHl */, 0x5376526Du /* SvRm */,
                                                0x5376506Cu /* SvPl */};
inline constexpr const char* kReverbUniqueIdText[3] = {"SvHl", "SvRm", "SvPl"};
inline constexpr const char* kReverbProcessorId[3] = {"5B3E7A404C214F0B9A612D7E10C45840",
                                                      "5B3E7A414C214F0B9A612D7E10C45841",
                                                      "5B3E7A424C214F0B9A612D7E10C45842"};
inline constexpr const char* kReverbControllerId[3] = {"5B3E7A484C214F0B9A612D7E10C45848",
                                                       "5B3E7A494C214F0B9A612D7E10C45849",
                                                       "5B3E7A4A4C214F0B9A612D7E10C4584A"};

}  // namespace xh::ids
