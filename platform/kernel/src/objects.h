// Internal: object bodies the layer defines itself.
#pragma once

#include "xhkernel/ob.h"

namespace xh::km {
namespace detail {
struct ThreadRec;
}

struct KTHREAD {
    DISPATCHER_HEADER Header;
    detail::ThreadRec* rec;
    NTSTATUS exitStatus;
};

void finishThreadObject(KTHREAD* t);
void releaseThreadObject(KTHREAD* t);

}  // namespace xh::km
