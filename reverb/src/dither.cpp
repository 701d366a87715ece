/*
 * Supplies tiny noise values and hands each audio block its own stretch of the sequence. One
 * atomic step counter, shared by the whole process, stands for both a position and a noise phase,
 * which are its remainders by the two table sizes. DitherSource::Reserve moves the counter past a
 * block in one go, so a block touches shared state once and not per frame. Several reverbs running
 * at the same time therefore draw successive stretches of one sequence.
 */
#include "xhreverb/dither.h"

#include <atomic>

namespace xhreverb {

namespace {

// 127 * 128 = 16256 steps. The two sizes share no factor, so each pair of position and phase comes
// up exactly once before the sequence repeats.
constexpr uint32_t kDitherCycle = kDitherPositions * kDitherPhases;

// Steps taken since load, modulo the common cycle of position and phase.
std::atomic<uint32_t> g_ditherStep{0};

}  // namespace

// A permutation of 127 of the values 0..127: where each position starts in the noise table.
const uint8_t kDitherIndex[kDitherPositions] = {
    4,   109, 87,  58,  7,   105, 14,  30,  59,  88,  51,  65,  92,  53,  60,  101,
    125, 45,  57,  13,  0,   25,  115, 28,  110, 5,   2,   79,  66,  73,  48,  70,
    84,  96,  126, 119, 46,  112, 111, 40,  63,  94,  33,  68,  120, 122, 34,  31,
    113, 117, 116, 82,  77,  78,  80,  86,  56,  107, 69,  6,   9,   8,   19,  118,
    21,  76,  121, 127, 43,  124, 20,  27,  67,  74,  26,  98,  17,  15,  61,  55,
    52,  29,  123, 12,  3,   47,  81,  104, 10,  1,   24,  39,  114, 91,  75,  23,
    22,  71,  97,  85,  50,  103, 49,  44,  32,  37,  18,  106, 108, 54,  93,  64,
    42,  62,  90,  11,  99,  41,  36,  100, 38,  35,  72,  89,  102, 95,  83};

// 68 positive and 60 negative values below 4.6e-13, summing to almost nothing.
const float kDitherNoise[kDitherPhases] = {
    3.2842704e-13f,  1.1968738e-13f,  -2.0920326e-13f, -8.058032e-14f,  4.2880215e-13f,  -1.835848e-13f,
    1.1605605e-13f,  1.0549893e-13f,  2.8064402e-13f,  -3.771959e-13f,  2.335077e-13f,   2.5169295e-13f,
    1.4768637e-13f,  -1.1430041e-13f, 1.9998297e-13f,  2.0327097e-13f,  1.2145122e-13f,  1.3694193e-13f,
    1.2260528e-13f,  -3.2100223e-13f, -7.398877e-14f,  1.4754298e-13f,  3.015767e-13f,   -4.6202933e-14f,
    7.295144e-15f,   -3.2759814e-13f, 2.765005e-13f,   3.709556e-14f,   -4.2345202e-13f, -4.1512236e-13f,
    3.59065e-13f,    -3.9507446e-13f, 6.963586e-14f,   -3.5881804e-13f, -2.121288e-13f,  -1.1510764e-13f,
    2.985401e-14f,   -1.827235e-13f,  -5.904588e-14f,  4.3596344e-13f,  -1.438233e-13f,  -2.2661908e-13f,
    -4.4547758e-13f, 2.454238e-13f,   -2.7987045e-13f, 3.837168e-13f,   4.056633e-13f,   3.5139112e-13f,
    9.4951194e-14f,  4.4217627e-13f,  3.694717e-13f,   2.6842412e-13f,  8.881273e-14f,   7.435866e-14f,
    7.368429e-14f,   -2.2273761e-13f, -4.3224614e-13f, -2.629419e-13f,  -1.5294124e-13f, 9.14023e-14f,
    2.6707597e-13f,  4.0925374e-13f,  2.3429113e-13f,  2.381931e-13f,   1.0713687e-13f,  -3.725209e-13f,
    3.7821078e-13f,  1.1290721e-13f,  4.119494e-13f,   9.9695236e-14f,  -1.6314748e-13f, -9.0921316e-14f,
    -2.101129e-13f,  -1.7260748e-13f, -7.307623e-14f,  1.2626463e-13f,  4.4563504e-13f,  -5.3048586e-14f,
    -2.1630588e-13f, 1.3391144e-14f,  -1.0088414e-13f, -2.925492e-13f,  -2.656415e-13f,  -1.0284074e-13f,
    5.3031056e-14f,  -2.165108e-13f,  -1.4649358e-13f, -3.2570116e-13f, 2.700721e-13f,   8.1128856e-14f,
    4.431727e-13f,   4.1951517e-13f,  1.8560499e-13f,  2.5266017e-13f,  -9.015633e-14f,  -1.7278351e-13f,
    -4.2871075e-13f, -2.4371512e-13f, -2.1043968e-13f, 4.1511656e-13f,  -1.6483405e-13f, 1.0528105e-13f,
    -2.401801e-13f,  2.5420703e-13f,  4.3072083e-13f,  -3.013959e-13f,  1.5987165e-13f,  -3.4672121e-13f,
    2.5540683e-13f,  -4.0695182e-13f, -3.9322937e-13f, 2.3158225e-13f,  1.2612672e-13f,  5.8442936e-14f,
    -3.9203127e-13f, -3.6691714e-13f, -3.3328036e-13f, -9.5706205e-14f, 1.0653132e-13f,  -3.9198834e-13f,
    5.1704663e-14f,  2.0387134e-13f,  -3.428184e-13f,  -2.9749638e-13f, 4.2551103e-14f,  -3.0866645e-13f,
    3.32084e-13f,    -2.922998e-13f};

// Both remainders come from a single load, so they belong to the same step even while another
// thread reserves. Step 16255 gives 126 and 127, and the step after it gives 0 and 0.
DitherCounters CurrentDitherCounters() {
    const uint32_t step = g_ditherStep.load(std::memory_order_relaxed);
    return {step % kDitherPositions, step % kDitherPhases};
}

// Affects later reservations only: a source that Reserve has already returned was built from plain
// numbers and keeps its start.
void ResetDitherCounters() { g_ditherStep.store(0, std::memory_order_relaxed); }

DitherSource DitherSource::Reserve(uint32_t frames) {
    // Two steps per frame, one for each channel. 64 frames take 128 steps, which from zero leads
    // to position 1 and phase 0. The doubling is done in 64 bits because a 32-bit wrap would
    // change the remainder.
    const auto steps = static_cast<uint32_t>((2 * static_cast<uint64_t>(frames)) % kDitherCycle);
    uint32_t start = g_ditherStep.load(std::memory_order_relaxed);
    // A failed exchange reloads start, so the next try builds on the other thread's result and the
    // stretches follow one another. Relaxed order is enough, as the counter publishes no other
    // data.
    while (!g_ditherStep.compare_exchange_weak(start, (start + steps) % kDitherCycle, std::memory_order_relaxed)) {
    }
    return DitherSource(start % kDitherPositions, start % kDitherPhases);
}

}  // namespace xhreverb
