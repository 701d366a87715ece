// What a client of the device memory service compiles against: IXHQuorvel, IModelService,
// the observer interfaces, the record layouts and write flags, and the class id of Quorvel.
#pragma once

#include "xh/ids.h"
#include "xhclient/quorvel.h"
#include "xhplat/com.h"

namespace xh::client {

// The creatable class of the service's in-process server.
constexpr CLSID kCLSID_Quorvel = xhplat::ToGuid(ids::kClsidQuorvel);

// The layouts that cross the module boundary, on every target.
static_assert(sizeof(ValueRecord) == 12 && sizeof(MemoryRecord) == 12);
static_assert(offsetof(ValueRecord, channel) == 2 && offsetof(ValueRecord, unused) == 8);
static_assert(offsetof(MemoryRecord, index) == 2 && offsetof(MemoryRecord, spare) == 10);
static_assert(sizeof(char16_t) == 2 && sizeof(bool) == 1);

}  // namespace xh::client
