/*
 * Owns the storage of delay buffers whose lengths are powers of two. Reallocation and destruction
 * both go through FreeDspBuffer, so a buffer is either empty or filled with zeros when it is
 * handed out. A shared atomic counter can force the next allocations to fail.
 */
#include "ampsim/dsp/dsp_buffer.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace ampsim {

namespace {

// The largest power of two an int32_t holds, so the doubling in AllocateDspBuffer cannot overflow.
constexpr int32_t kMaxDspBufferSize = int32_t{1} << 30;

std::atomic<int> gInjectedFailures{0};

bool TakeInjectedFailure() {
    int n = gInjectedFailures.load();
    while (n > 0) {
        // A failed exchange reloads n, so the loop tests the current count again.
        if (gInjectedFailures.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

DspBuffer::~DspBuffer() { FreeDspBuffer(this); }

void InjectDspBufferAllocationFailures(int count) { gInjectedFailures.store(count); }

int AllocateDspBuffer(int32_t n, DspBuffer* buffer) {
    if (!buffer) return 1;
    // Freeing before the size check means a rejected request also leaves the buffer empty.
    FreeDspBuffer(buffer);
    if (n < 1 || n > kMaxDspBufferSize) return 1;
    // The next power of two (n itself when it is one); exact in integers.
    int32_t size = 1;
    while (size < n) size <<= 1;
    if (TakeInjectedFailure()) return 1;
    double* data = new (std::nothrow) double[static_cast<size_t>(size)]();
    if (!data) return 1;
    buffer->data = data;
    buffer->size = size;
    buffer->position = 0;
    return 0;
}

int FreeDspBuffer(DspBuffer* buffer) {
    if (!buffer) return 1;
    delete[] buffer->data;
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->position = 0;
    return 0;
}

void ClearDspBuffer(DspBuffer* buffer) {
    if (!buffer || !buffer->data) return;
    std::fill(buffer->data, buffer->data + buffer->size, 0.0);
    buffer->position = 0;
}

}  // namespace ampsim
