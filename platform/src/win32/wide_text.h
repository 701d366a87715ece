// Our UTF-16 texts as the wide strings the Windows calls take.
#pragma once

#include <string>

namespace xhplat {

inline const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace xhplat
