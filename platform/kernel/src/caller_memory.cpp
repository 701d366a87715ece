#include "caller_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace xh::km::detail {

namespace {

bool wraps(const void* address, size_t length) {
    return reinterpret_cast<uintptr_t>(address) > UINTPTR_MAX - length;
}

}  // namespace

#if defined(_WIN32)

bool callerRangeMapped(const void* address, size_t length) {
    if (length == 0) return true;
    if (!address || wraps(address, length)) return false;
    auto p = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = p + length;
    while (p < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (!VirtualQuery(reinterpret_cast<const void*>(p), &info, sizeof info)) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD))) return false;
        p = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

bool copyFromCaller(void* to, const void* from, size_t length) {
    if (!callerRangeMapped(from, length) || !callerRangeMapped(to, length)) return false;
    if (length) std::memcpy(to, from, length);
    return true;
}

bool copyToCaller(void* to, const void* from, size_t length) { return copyFromCaller(to, from, length); }

#else

bool callerRangeMapped(const void* address, size_t length) {
    if (length == 0) return true;
    if (!address || wraps(address, length)) return false;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    uintptr_t p = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + length;
    // mincore fails with ENOMEM where a page of the range is not mapped. Chunks keep its
    // result vector small.
    constexpr size_t kPagesPerChunk = 4096;
    unsigned char residency[kPagesPerChunk];
    while (p < end) {
        const uintptr_t chunk = std::min<uintptr_t>(end - p, kPagesPerChunk * page);
        if (::mincore(reinterpret_cast<void*>(p), chunk, residency) != 0) return false;
        p += (chunk + page - 1) & ~(page - 1);
    }
    return true;
}

namespace {
bool copyChecked(void* to, const void* from, size_t length, bool fromCaller) {
    if (length == 0) return true;
    if (!to || !from || wraps(to, length) || wraps(from, length)) return false;
    // The system reads or writes the caller's side: a fault there is an error code, not a crash.
    iovec local{fromCaller ? to : const_cast<void*>(from), length};
    iovec remote{fromCaller ? const_cast<void*>(from) : to, length};
    size_t done = 0;
    while (done < length) {
        const ssize_t n = fromCaller ? ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0)
                                     : ::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
        local.iov_base = static_cast<char*>(local.iov_base) + n;
        local.iov_len -= static_cast<size_t>(n);
        remote.iov_base = static_cast<char*>(remote.iov_base) + n;
        remote.iov_len -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool copyFromCaller(void* to, const void* from, size_t length) {
    return callerRangeMapped(to, length) && copyChecked(to, from, length, true);
}

bool copyToCaller(void* to, const void* from, size_t length) {
    return callerRangeMapped(from, length) && copyChecked(to, from, length, false);
}

#endif

}  // namespace xh::km::detail
