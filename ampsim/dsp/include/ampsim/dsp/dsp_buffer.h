// Delay lines of the amp engines: power-of-two buffers of doubles indexed by mask.
//
// AllocateDspBuffer and FreeDspBuffer run on the set-up thread (SetSampleRate), never on the
// audio thread. ReadDelay, WriteDelay and StepDelay are per-sample and allocation-free; on a
// buffer whose allocation failed (null data) they read 0 and write nothing, so an engine that
// missed the failure never writes through a null pointer.
#pragma once

#include <cstdint>

namespace ampsim {

struct DspBuffer {
    double* data = nullptr;
    int32_t size = 0;  // a power of two, or 0 when empty
    int32_t position = 0;

    DspBuffer() = default;
    DspBuffer(const DspBuffer&) = delete;
    DspBuffer& operator=(const DspBuffer&) = delete;
    ~DspBuffer();
};

// Releases the previous storage, then allocates n rounded up to a power of two doubles set
// to 0 and sets the position to 0. Returns 0, or 1 when the allocation fails (or n is not
// in 1..2^30 or the record is null), leaving the buffer empty.
int AllocateDspBuffer(int32_t n, DspBuffer* buffer);
// Returns 0, or 1 for a null record.
int FreeDspBuffer(DspBuffer* buffer);
void ClearDspBuffer(DspBuffer* buffer);

// Whether the buffer holds storage; an engine passes audio through while it does not.
inline bool IsDspBufferReady(const DspBuffer& b) { return b.data != nullptr; }

inline void WriteDelay(int32_t offset, DspBuffer& b, double v) {
    if (b.data) b.data[(offset + b.position) & (b.size - 1)] = v;
}

inline double ReadDelay(int32_t offset, const DspBuffer& b) {
    return b.data ? b.data[(offset + b.position) & (b.size - 1)] : 0.0;
}

// Once per sample after all reads and writes: a value written at offset w is read back t
// samples later at offset w + t.
inline void StepDelay(DspBuffer& b) {
    if (b.size > 0) b.position = (b.position - 1) & (b.size - 1);
}

// Fault injection for tests: the next `count` allocations fail.
void InjectDspBufferAllocationFailures(int count);

}  // namespace ampsim
