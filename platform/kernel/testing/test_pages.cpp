/*
 * Maps one contiguous run of zeroed pages, through VirtualAlloc on Windows and mmap elsewhere. The
 * constructor maps them writable, then narrows them one by one through protect, which callers can
 * also use later on a single page. If the mapping fails, the base stays null and the destructor
 * releases nothing.
 */
#include "xhkernel/testing/test_pages.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace xh::km::test {

#if defined(_WIN32)

size_t TestPages::size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

TestPages::TestPages(size_t count, Access access) : count_(count) {
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, count * size(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ && access != Access::ReadWrite)
        for (size_t i = 0; i < count; ++i) protect(i, access);
}

TestPages::~TestPages() {
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

void TestPages::protect(size_t index, Access access) {
    const DWORD mode = access == Access::ReadWrite ? PAGE_READWRITE
                       : access == Access::ReadOnly ? PAGE_READONLY
                                                    : PAGE_NOACCESS;
    // VirtualProtect fails without a place to store the old access.
    DWORD old = 0;
    VirtualProtect(page(index), size(), mode, &old);
}

#else

size_t TestPages::size() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

TestPages::TestPages(size_t count, Access access) : count_(count) {
    void* p = ::mmap(nullptr, count * size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null, while the later checks test for null.
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (base_ && access != Access::ReadWrite)
        for (size_t i = 0; i < count; ++i) protect(i, access);
}

TestPages::~TestPages() {
    // Unmapping needs the full length: 3 pages of 4096 bytes give 12288.
    if (base_) ::munmap(base_, count_ * size());
}

void TestPages::protect(size_t index, Access access) {
    const int mode = access == Access::ReadWrite ? PROT_READ | PROT_WRITE
                     : access == Access::ReadOnly ? PROT_READ
                                                  : PROT_NONE;
    ::mprotect(page(index), size(), mode);
}

#endif

}  // namespace xh::km::test
