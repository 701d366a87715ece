// The query of an object that offers one interface, for the host-side objects of the
// extensions and of the test host.
#pragma once

#include "interfaces/funknown.h"

namespace Kestrafin::Qpn {

// I and FUnknown answer the object, add-referenced; any other id, or none, answers null with
// kNoInterface; no place for the answer is kInvalidArgument.
template <class I, class Self>
tresult answerOne(Self* self, const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iid && (FUID::fromTUID(iid) == I::iid || FUID::fromTUID(iid) == FUnknown::iid)) {
        self->addRef();
        *obj = static_cast<I*>(self);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace Kestrafin::Qpn
