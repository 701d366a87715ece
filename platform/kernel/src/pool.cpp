/*
 * Hands out 16-byte-aligned heap blocks under a byte limit and remembers the size and tag of each
 * until it is freed. A request passes the IRQL check, then the planned failures, then the limit,
 * and enters blocks_ once the heap has supplied the memory. bytes_ is charged before the heap is
 * asked and given back if that fails or when the block is freed. The Ex and Mm functions at the
 * end lead to the current machine's pool.
 */
#include "pool.h"

#include <cstring>
#include <map>
#include <new>

#include "scheduler.h"

namespace xh::km {

namespace {
constexpr std::align_val_t kAlign{16};
}

Pool::~Pool() {
    // Memory from the aligned operator new must go back through the delete that takes the same
    // alignment.
    for (auto& [p, b] : blocks_) ::operator delete(p, kAlign);
}

void* Pool::allocate(size_t size, uint32_t tag, POOL_TYPE type, bool zero) {
    if (type == PagedPool) {
        auto* self = Scheduler::self();
        if (self && self->irql >= DISPATCH_LEVEL)
            machine_.report(DiagnosticKind::IrqlMisuse, "paged pool allocation at DISPATCH_LEVEL", tag);
    }
    {
        std::lock_guard<std::mutex> g(m_);
        for (auto it = injections_.begin(); it != injections_.end(); ++it) {
            if (it->tag != 0 && it->tag != tag) continue;
            // Each matching entry counts this request, and the first to reach zero fails it and is
            // removed. An entry with 3 lets two requests through and fails the third; entries
            // after it do not see the failed request.
            if (--it->remaining == 0) {
                injections_.erase(it);
                return nullptr;
            }
        }
    }
    {
        // The pool has a size, as the system's has: a request beyond what is left fails
        // like any other allocation, it does not end the process.
        std::lock_guard<std::mutex> g(m_);
        // Subtracting from the limit avoids an overflow in bytes_ + size, and the first test keeps
        // the subtraction from wrapping. With a limit of 100 and 80 in use, a request for 30 fails
        // because 80 > 70.
        if (size > limit_ || bytes_ > limit_ - size) return nullptr;
        bytes_ += size;
    }
    // A request for 0 bytes still gets a block of its own, though it is charged as 0.
    void* p = ::operator new(size ? size : 1, kAlign, std::nothrow);
    if (!p) {
        std::lock_guard<std::mutex> g(m_);
        bytes_ -= size;
        return nullptr;
    }
    if (zero) std::memset(p, 0, size);
    else std::memset(p, 0xCD, size);  // uninitialised memory is not silently zero
    std::lock_guard<std::mutex> g(m_);
    blocks_[p] = Block{size, tag, ++serial_};
    return p;
}

// A null pointer is ignored and an unknown one is reported and left alone. A wrong tag is
// reported, but the block is freed all the same.
void Pool::free(void* p, uint32_t tag) {
    if (!p) return;
    Block b;
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = blocks_.find(p);
        if (it == blocks_.end()) {
            machine_.report(DiagnosticKind::PoolMisuse, "free of a block the pool did not allocate", tag);
            return;
        }
        b = it->second;
        if (tag != 0 && b.tag != tag)
            machine_.report(DiagnosticKind::PoolMisuse,
                            "free with tag \"" + poolTagText(tag) + "\" of a \"" + poolTagText(b.tag) + "\" block",
                            b.tag);
        blocks_.erase(it);
        bytes_ -= b.size;
    }
    // This has to come before the delete, after which another thread may be given the same
    // address.
    machine_.scheduler().forgetRange(p, b.size);
    ::operator delete(p, kAlign);
}

void Pool::failAllocation(uint64_t n, uint32_t tag) {
    // The countdown decrements before it tests, so 0 would wrap around to a huge count.
    if (n == 0) return;
    std::lock_guard<std::mutex> g(m_);
    injections_.push_back(Injection{n, tag});
}

size_t Pool::outstanding(uint32_t tag) const {
    std::lock_guard<std::mutex> g(m_);
    if (tag == 0) return blocks_.size();
    size_t n = 0;
    for (auto& [p, b] : blocks_) n += b.tag == tag;
    return n;
}

size_t Pool::sizeOf(const void* p) const {
    std::lock_guard<std::mutex> g(m_);
    auto it = blocks_.find(const_cast<void*>(p));
    return it == blocks_.end() ? 0 : it->second.size;
}

std::vector<PoolLeak> Pool::leaks() const {
    std::lock_guard<std::mutex> g(m_);
    std::map<uint32_t, PoolLeak> byTag;
    for (auto& [p, b] : blocks_) {
        // A new map entry starts with zero totals, and the map's order sorts the result by tag
        // value.
        auto& l = byTag[b.tag];
        l.tag = b.tag;
        l.tagText = poolTagText(b.tag);
        ++l.blocks;
        l.bytes += b.size;
    }
    std::vector<PoolLeak> out;
    for (auto& [t, l] : byTag) out.push_back(l);
    return out;
}

// --- kernel API ----------------------------------------------------------------------------

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T size, ULONG tag) {
    return Machine::current().pool().allocate(size, tag, type, false);
}

PVOID ExAllocatePoolZero(POOL_TYPE type, SIZE_T size, ULONG tag) {
    return Machine::current().pool().allocate(size, tag, type, true);
}

PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T size, ULONG tag) {
    POOL_TYPE type = (flags & POOL_FLAG_PAGED) ? PagedPool : NonPagedPoolNx;
    // Memory is zeroed unless the flag asks otherwise, the reverse of ExAllocatePoolWithTag.
    return Machine::current().pool().allocate(size, tag, type, !(flags & POOL_FLAG_UNINITIALIZED));
}

void ExFreePoolWithTag(PVOID p, ULONG tag) { Machine::current().pool().free(p, tag); }
void ExFreePool(PVOID p) { Machine::current().pool().free(p, 0); }

PVOID MmAllocateContiguousMemory(SIZE_T size, PHYSICAL_ADDRESS) {
    return Machine::current().pool().allocate(size, poolTag("Cont"), NonPagedPool, false);
}
void MmFreeContiguousMemory(PVOID p) { Machine::current().pool().free(p, poolTag("Cont")); }
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID p) {
    // The virtual address itself serves as the physical one.
    return largeInteger(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)));
}

}  // namespace xh::km
