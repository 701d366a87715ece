// The number in a host's version text, read as the host check reads it.
#pragma once

#include <string_view>

namespace Kestrafin::Qewt {

// The first comma becomes a point; a number is read where one starts, as "%lf" reads it
// (blanks and a sign first), moving on one character at a time; 0.0 when none starts.
double scanVersionNumber(std::string_view text);

}  // namespace Kestrafin::Qewt
