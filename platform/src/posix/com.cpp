/*
 * Implements the COM allocator on the C heap and COM initialization as a per-thread counter, with
 * no registered servers to create from.
 */
#include <cstdlib>

#include "../com_internal.h"

namespace xhplat {

namespace {
thread_local int tComInitCount = 0;
}

// Size 0 becomes 1, so that null means only a failed allocation.
void* TaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* TaskMemRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void TaskMemFree(void* block) { std::free(block); }

HRESULT ComInitialize(bool) { return tComInitCount++ == 0 ? S_OK : S_FALSE; }

void ComUninitialize() {
    if (tComInitCount > 0) --tComInitCount;
}

}  // namespace xhplat

namespace xhplat {

HRESULT CreateRegisteredInstance(REFCLSID, IUnknown*, REFIID, void**) { return REGDB_E_CLASSNOTREG; }
void FreeUnusedLibraries() {}

}  // namespace xhplat
