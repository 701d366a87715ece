// Names a bitmap resource of the module by integer id or by name.
#pragma once

#include <cstdint>

#include "qpnguifwd.h"

namespace QPNGUI {

struct CResourceDescription {
  enum Type : int32_t { kIntegerType = 0, kStringType = 1, kUnknownType = 2 };

  Type type{kUnknownType};
  union {
    uint32_t id;
    UTF8StringPtr name;  // not copied: the caller keeps the text alive
  } u{};

  constexpr CResourceDescription() = default;
  constexpr CResourceDescription(uint32_t id) : type(kIntegerType) { u.id = id; }
  constexpr CResourceDescription(UTF8StringPtr name) : type(kStringType) { u.name = name; }
};

}  // namespace QPNGUI
