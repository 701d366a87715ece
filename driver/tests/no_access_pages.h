// Pages of the test process that are mapped without any access (a guard page, PROT_NONE):
// caller memory that the driver must refuse through the kernel layer's checks, not touch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::driver::test {

class NoAccessPages {
public:
    explicit NoAccessPages(size_t bytes);
    ~NoAccessPages();
    NoAccessPages(const NoAccessPages&) = delete;
    NoAccessPages& operator=(const NoAccessPages&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The kernel layer refuses a probe of the pages (its check of a caller's memory sees access,
// not only mapping).
bool KernelLayerRefuses(const NoAccessPages& pages);

}  // namespace xh::driver::test
