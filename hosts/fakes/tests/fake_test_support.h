// Test environment of the fake servers: a scratch registry (off Windows), COM, and both fakes
// registered as in-process servers of their class ids.
#pragma once

#include "xhfakes/fakes.h"
#include "xhplat/testing/com_ref.h"

namespace xh::fakes::test {

// Creates `clsid` by class id asking for T's interface; null on failure.
template <class T>
T* Create(const GUID& clsid, const IID& iid) {
    void* object = nullptr;
    return xhplat::CreateInstance(clsid, nullptr, iid, &object) == S_OK ? static_cast<T*>(object)
                                                                        : nullptr;
}

using xhplat_testing::Ref;

}  // namespace xh::fakes::test
