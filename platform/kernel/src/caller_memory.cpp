/*
 * Checks whether a range of this process's memory can be read or written, and copies to or from
 * it, reporting a bad range as false rather than faulting on it. Windows walks the regions
 * VirtualQuery describes and then uses memcpy; elsewhere the system calls for cross-process memory
 * are aimed at the process itself, with /proc/self/maps consulted for write access. On both sides
 * a zero length succeeds whatever the address, while a null or wrapping range fails before any
 * page is looked at.
 */
#include "caller_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#endif

namespace xh::km::detail {

namespace {

// Also true for a range ending exactly at the top of the address space: 16 bytes from UINTPTR_MAX
// - 15 would give an end of 0, and a loop running while p < end would then check nothing.
bool wraps(const void* address, size_t length) {
    return reinterpret_cast<uintptr_t>(address) > UINTPTR_MAX - length;
}

}  // namespace

#if defined(_WIN32)

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
// Each protection here is also in kReadable, so a range that passes as writable is readable too.
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool rangeAllows(const void* address, size_t length, DWORD access) {
    if (length == 0) return true;
    if (!address || wraps(address, length)) return false;
    auto p = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = p + length;
    while (p < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (!VirtualQuery(reinterpret_cast<const void*>(p), &info, sizeof info)) return false;
        // The guard flag is a modifier on top of an access value, so it needs its own test: a
        // guarded read-write page would otherwise pass.
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) || !(info.Protect & access)) return false;
        // Steps from the region's base, not from p, since p may start in its middle.
        p = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

}  // namespace

bool callerRangeReadable(const void* address, size_t length) { return rangeAllows(address, length, kReadable); }
bool callerRangeWritable(void* address, size_t length) { return rangeAllows(address, length, kWritable); }

bool copyFromCaller(void* to, const void* from, size_t length) {
    if (!callerRangeReadable(from, length) || !callerRangeWritable(to, length)) return false;
    if (length) std::memcpy(to, from, length);
    return true;
}

// The direction makes no difference here, as the copy checks both its source and its destination.
bool copyToCaller(void* to, const void* from, size_t length) { return copyFromCaller(to, from, length); }

#else

namespace {

uintptr_t pageSize() {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The system reads one byte of every page for us: a page that is not mapped, or mapped
// without read access (PROT_NONE, a guard page), fails the read instead of the process.
bool pagesReadable(uintptr_t begin, uintptr_t end) {
    constexpr size_t kBatch = 256;
    iovec remote[kBatch];
    char scratch[kBatch];
    const uintptr_t page = pageSize();
    uintptr_t p = begin;
    while (p < end) {
        size_t n = 0;
        for (; n < kBatch && p < end; ++n) {
            remote[n] = {reinterpret_cast<void*>(p), 1};
            // The first probe is at begin itself, later ones at page starts: with 4096-byte pages,
            // 0x1ffe to 0x3001 probes 0x1ffe, 0x2000 and 0x3000.
            p = (p & ~(page - 1)) + page;
        }
        iovec local{scratch, n};
        ssize_t got;
        do {
            got = ::process_vm_readv(::getpid(), &local, 1, remote, n, 0);
        } while (got < 0 && errno == EINTR);
        // Each entry is one byte, so a count below n means some page in the batch could not be
        // read.
        if (got != static_cast<ssize_t>(n)) return false;
    }
    return true;
}

// Returns empty text if the file cannot be opened, which pagesWritable turns into a refusal for
// any non-empty range.
std::string readMaps() {
    std::string text;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// Whether the process's mappings cover [begin, end) with read and write access, without
// touching it ("start-end perms ..." lines in address order).
bool pagesWritable(uintptr_t begin, uintptr_t end) {
    const std::string maps = readMaps();
    uintptr_t p = begin;
    const char* line = maps.data();
    const char* const last = maps.data() + maps.size();
    while (line < last && p < end) {
        const char* eol = std::find(line, last, '\n');
        uintptr_t from = 0, to = 0;
        auto r = std::from_chars(line, eol, from, 16);
        if (r.ec != std::errc() || r.ptr == eol || *r.ptr != '-') return false;
        r = std::from_chars(r.ptr + 1, eol, to, 16);
        if (r.ec != std::errc() || eol - r.ptr < 3) return false;
        const char* perms = r.ptr + 1;
        // p is the first address not yet covered, and mappings wholly below it are skipped. For
        // 0x1800 to 0x2800, a mapping 1000-2000 moves p to 0x2000 and 2000-3000 moves it past the
        // end.
        if (to > p) {
            if (from > p) return false;  // a gap
            if (perms[0] != 'r' || perms[1] != 'w') return false;
            p = to;
        }
        line = eol + 1;
    }
    return p >= end;
}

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
        // A transfer may stop short, so both sides advance by what was moved and the rest is tried
        // again. If a later round fails, the bytes already copied stay in the destination.
        done += static_cast<size_t>(n);
        local.iov_base = static_cast<char*>(local.iov_base) + n;
        local.iov_len -= static_cast<size_t>(n);
        remote.iov_base = static_cast<char*>(remote.iov_base) + n;
        remote.iov_len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool callerRangeReadable(const void* address, size_t length) {
    if (length == 0) return true;
    if (!address || wraps(address, length)) return false;
    const auto begin = reinterpret_cast<uintptr_t>(address);
    return pagesReadable(begin, begin + length);
}

bool callerRangeWritable(void* address, size_t length) {
    if (length == 0) return true;
    if (!address || wraps(address, length)) return false;
    const auto begin = reinterpret_cast<uintptr_t>(address);
    // Both tests are needed: a listed mapping may still have pages that cannot be touched, such as
    // those past the end of a mapped file.
    return pagesWritable(begin, begin + length) && pagesReadable(begin, begin + length);
}

bool copyFromCaller(void* to, const void* from, size_t length) { return copyChecked(to, from, length, true); }
bool copyToCaller(void* to, const void* from, size_t length) { return copyChecked(to, from, length, false); }

#endif

}  // namespace xh::km::detail
