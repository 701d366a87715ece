// What each fuzz target defines: the entry function libFuzzer calls with one input, and the
// valid inputs to start from (built the way the tests build their fixtures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<FuzzBytes> XhFuzzSeeds();

// Reads an input front to back; past the end every read gives zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
    size_t left() const { return size_ - pos_; }
    // The next n bytes (fewer at the end), as an exactly sized copy so that an over-read
    // leaves the allocation.
    FuzzBytes Take(size_t n) {
        n = n < left() ? n : left();
        FuzzBytes out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }
    FuzzBytes Rest() { return Take(left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Appends bytes to a seed.
inline void Append(FuzzBytes& seed, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    seed.insert(seed.end(), p, p + n);
}
inline void AppendText(FuzzBytes& seed, const std::string& text) { Append(seed, text.data(), text.size()); }

// One seed a text, its bytes without the terminator.
inline std::vector<FuzzBytes> TextSeeds(std::initializer_list<const char*> texts) {
    std::vector<FuzzBytes> seeds;
    for (const char* text : texts) {
        FuzzBytes seed;
        AppendText(seed, text);
        seeds.push_back(seed);
    }
    return seeds;
}
