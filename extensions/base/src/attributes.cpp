/*
 * Stores one integer in a host's attribute list through a temporary variant and reports success as
 * a bool.
 */
#include "extbase/attributes.h"

namespace Kestrafin {

bool setIntAttribute(IAttributes* attributes, IAttributes::AttrID id, int64 value) {
    if (!attributes) return false;
    FVariant variant(value);
    const tresult result = attributes->set(id, variant);
    variant.empty();
    return result == kResultOk;
}

}  // namespace Kestrafin
