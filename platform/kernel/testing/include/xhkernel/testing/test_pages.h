// Whole pages with a chosen access, for the tests of caller-memory checks (the kernel layer's
// and the driver's): read-write, read-only, or none at all (a guard page).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::km::test {

class TestPages {
public:
    enum class Access { ReadWrite, ReadOnly, None };
    // `count` pages, all with `access`.
    explicit TestPages(size_t count, Access access = Access::ReadWrite);
    // Pages that hold `bytes`.
    static size_t countFor(size_t bytes) { return (bytes + size() - 1) / size(); }
    ~TestPages();
    TestPages(const TestPages&) = delete;
    TestPages& operator=(const TestPages&) = delete;

    uint8_t* page(size_t index) const { return base_ + index * size(); }
    void protect(size_t index, Access access);
    static size_t size();

private:
    uint8_t* base_ = nullptr;
    size_t count_ = 0;
};

}  // namespace xh::km::test
