/*
 * Forwards the platform layer's COM calls to the Windows COM library. The three memory functions
 * share the COM task allocator, so a block from one of them must be resized or freed through the
 * others.
 */
#include "../com_internal.h"

namespace xhplat {

void* TaskMemAlloc(size_t size) { return CoTaskMemAlloc(size); }
void* TaskMemRealloc(void* block, size_t size) { return CoTaskMemRealloc(block, size); }
void TaskMemFree(void* block) { CoTaskMemFree(block); }

HRESULT ComInitialize(bool multiThreaded) {
    return CoInitializeEx(nullptr, multiThreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
}

void ComUninitialize() { CoUninitialize(); }

HRESULT CreateRegisteredInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, iid, object);
}

void FreeUnusedLibraries() { CoFreeUnusedLibrariesEx(0, 0); }

}  // namespace xhplat
