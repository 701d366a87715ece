// Load notification of a shared object: the module's base address stands for the instance
// handle and is stored in both globals.
#include <dlfcn.h>

#include "base/source/pluginfactory.h"

namespace {

__attribute__((constructor)) void moduleAttach() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleAttach), &info) != 0) {
        Kestrafin::ghInst = info.dli_fbase;
        Kestrafin::hInstance = info.dli_fbase;
    }
}

}  // namespace
