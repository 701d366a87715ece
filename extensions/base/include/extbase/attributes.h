// Attribute helpers of the extensions.
#pragma once

#include "interfaces/iattributes.h"

namespace Kestrafin {

// Stores value under id as an integer variant through the store's set; true when the store
// answered 0. Any thread the store allows.
bool setIntAttribute(IAttributes* attributes, IAttributes::AttrID id, int64 value);

}  // namespace Kestrafin
