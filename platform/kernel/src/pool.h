// Internal: the tagged pool with leak accounting and allocation-failure injection.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "xhkernel/machine.h"

namespace xh::km {

class Pool {
public:
    Pool(Machine& machine, size_t limit) : machine_(machine), limit_(limit) {}
    ~Pool();
    void* allocate(size_t size, uint32_t tag, POOL_TYPE type, bool zero);
    // tag 0 frees a block of any tag.
    void free(void* p, uint32_t tag);
    void failAllocation(uint64_t n, uint32_t tag);
    size_t outstanding(uint32_t tag) const;
    std::vector<PoolLeak> leaks() const;
    size_t sizeOf(const void* p) const;

private:
    struct Block {
        size_t size;
        uint32_t tag;
        uint64_t serial;
    };
    struct Injection {
        uint64_t remaining;
        uint32_t tag;
    };
    Machine& machine_;
    mutable std::mutex m_;
    std::unordered_map<void*, Block> blocks_;
    std::vector<Injection> injections_;
    uint64_t serial_ = 0;
    size_t limit_;
    size_t bytes_ = 0;
};

}  // namespace xh::km
