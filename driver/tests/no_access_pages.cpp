/*
 * Maps pages that deny all access and releases them on destruction; the probe helper turns the
 * kernel layer's exception into a bool a test can check.
 */
#include "no_access_pages.h"

// The kernel layer's names first: the system headers bring macros of some.
#include "xhkernel/io.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace xh::driver::test {

NoAccessPages::NoAccessPages(size_t bytes) : size_(bytes) {
#if defined(_WIN32)
    data_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
#else
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null, and the destructor skips only null.
    data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

NoAccessPages::~NoAccessPages() {
    if (!data_) return;
#if defined(_WIN32)
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, size_);
#endif
}

bool KernelLayerRefuses(const NoAccessPages& pages) {
    try {
        // Alignment 1 fits every address, so misalignment cannot cause the refusal.
        km::ProbeForRead(pages.data(), 1, 1);
    } catch (const km::KernelException&) {
        return true;
    }
    return false;
}

}  // namespace xh::driver::test
