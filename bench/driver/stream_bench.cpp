// The streaming thread's sample copies for one request, against memcpy of the same bytes in the
// same program, side by side in every iteration (so a loaded machine slows both alike).
//
// Rows: every format mode (and PCM slot width) for 1, 2, 4, 6, 8, 12, 16 and 32 client
// channels into as many device channels, at 44.1, 96 and 192 kHz, for requests of 1 ms and of
// 4 ms (high speed: 8 packets a millisecond; 5 or 6, 12 and 24 frames a packet). Each packet
// is copied from the input packets into the client's rings and from its rings into the output
// packets, as the streaming thread does it: the request's packets and all their channels in one
// call per direction. Input packets sit in fixed slots one frame larger than the largest packet
// (as in an input request); output packets lie back to back (as in an output request). Rings
// hold two periods of about 1.3 ms, so that the ring's end falls inside most requests.
//
// The reference moves the same number of bytes (the client's samples of each packet, both
// directions) with one memcpy per packet and direction: the smallest unit the thread gets.
// Short requests repeat inside a timed section, so that the clock's own cost stays small.
// "ratio" is copy time / reference time (minimum over the iterations of a repetition), with
// its "target"; "whole" is copy time / one memcpy per direction of the whole request (shown,
// no target). Before timing, each row's rings and output packets are compared with the
// sample-by-sample copy ("bytes"). The program ends with a table of every row's ratio (median
// and minimum over the repetitions) against its target, met or MISSED. Run with
// --benchmark_repetitions=N on a quiet core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/stream/sample_copy.h"
#include "sample_copy_reference.h"

namespace {

using namespace xh::driver;
using Clock = std::chrono::steady_clock;

struct Form {
    const char* name;
    uint32_t mode, subslot, width;
    bool deviceFormat;
    double target;  // copy / memcpy
};

// PCM at most 2x, the DSD forms at most 3x.
const Form kForms[] = {
    {"pcm32", 0, 4, 4, true, 2.0},
    {"pcm24in32", 0, 3, 4, false, 2.0},
    {"pcm16in32", 0, 2, 4, false, 2.0},
    {"dsd-over-pcm", 1, 4, 2, false, 3.0},
    {"dsd-over-pcm-double", 2, 4, 4, false, 3.0},
    {"native-dsd", 3, 4, 4, false, 3.0},
    {"dsd-interface", 256, 4, 4, false, 3.0},
};
const uint32_t kChannels[] = {1, 2, 4, 6, 8, 12, 16, 32};
const uint32_t kRates[] = {44100, 96000, 192000};
const uint32_t kRequestMs[] = {1, 4};
// 32 channels may take this much longer than the target; DSD over PCM at double rate has a
// tighter one with 8 channels.
constexpr double kWideAllowance = 1.25;
constexpr double kDopDoubleEightTarget = 2.7;

struct Row {
    std::string name;
    Form form;
    uint32_t rate, channels, period, requestMs;
    double target;
};

std::vector<Row> rows() {
    std::vector<Row> list;
    for (const Form& f : kForms)
        for (uint32_t rate : kRates)
            for (uint32_t ms : kRequestMs)
                for (uint32_t channels : kChannels) {
                    double target = f.target;
                    if (f.mode == 2 && channels == 8) target = kDopDoubleEightTarget;
                    if (channels == 32) target *= kWideAllowance;
                    const uint32_t period = rate == 192000 ? 256 : rate == 96000 ? 128 : 64;
                    list.push_back({std::string(f.name) + "/" + std::to_string(rate / 1000) + "k/" +
                                        std::to_string(ms) + "ms/" + std::to_string(channels) + "ch",
                                    f, rate, channels, period, ms, target});
                }
    return list;
}

constexpr uint32_t kPacketsPerSecond = 8000;  // high speed

// Frames of each packet of one request.
std::vector<uint32_t> requestPackets(uint32_t rate, uint32_t ms) {
    const uint32_t packets = 8 * ms;
    std::vector<uint32_t> frames(packets);
    for (uint32_t k = 0; k < packets; ++k)
        frames[k] = uint32_t(uint64_t(k + 1) * rate / kPacketsPerSecond - uint64_t(k) * rate / kPacketsPerSecond);
    return frames;
}

std::map<std::string, std::vector<double>> g_ratios;
std::map<std::string, bool> g_same;

void BM_RequestCopies(benchmark::State& state, const Row& row) {
    const Form& form = row.form;
    const uint32_t slots = form.mode == 2 ? 2 : 1;
    SampleLayout l{form.mode, form.subslot, row.channels * slots * form.subslot, form.width, form.deviceFormat,
                   2 * row.period};
    const std::vector<uint32_t> packets = requestPackets(row.rate, row.requestMs);
    uint32_t frames = 0;
    for (uint32_t f : packets) frames += f;
    const size_t sampleBytes = form.width;  // client bytes of a sample: what the copies move
    // Room for the reference's bytes where client samples are wider than device slots.
    const size_t packetBytes = size_t(frames) * std::max<size_t>(l.frameBytes, row.channels * sampleBytes);
    const uint32_t largest = *std::max_element(packets.begin(), packets.end());
    const size_t slotBytes = size_t(largest + 1) * std::max<size_t>(l.frameBytes, row.channels * sampleBytes);
    std::vector<uint8_t> input(std::max(packetBytes, packets.size() * slotBytes), 0x5A), output(packetBytes, 0);
    std::vector<PacketSpan> inSpans, outSpans;
    for (size_t k = 0, at = 0; k < packets.size(); ++k) {
        inSpans.push_back({input.data() + k * slotBytes, packets[k]});
        outSpans.push_back({output.data() + at, packets[k]});
        at += size_t(packets[k]) * l.frameBytes;
    }
    const size_t ringBytes = size_t(l.ringFrames) * l.width;
    std::vector<uint8_t> inRings(row.channels * ringBytes), outRings(inRings.size(), 0x33);
    std::vector<RingChannel> in(row.channels), out(row.channels);
    // The copies' scratch, one for each direction as the stream keeps them.
    const auto scratch = std::make_unique<SampleCopyScratch[]>(2);
    for (uint32_t c = 0; c < row.channels; ++c) {
        in[c] = {c, inRings.data() + c * ringBytes, 0};
        out[c] = {c, outRings.data() + c * ringBytes, 0};
    }
    const size_t requestBytes = size_t(frames) * row.channels * sampleBytes;
    std::vector<uint8_t> flatIn(requestBytes), flatOut(requestBytes, 0x33);
    // Requests per timed section: enough that the clock's own cost is lost in it.
    const uint32_t repeats = std::max<uint32_t>(1, 16 * 1024 / uint32_t(requestBytes));
    {
        // The bytes first: the rings and the output as the sample-by-sample copy leaves them,
        // from positions that wrap inside the request.
        for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7 + 3);
        for (size_t i = 0; i < outRings.size(); ++i) outRings[i] = uint8_t(i * 5 + 1);
        const uint64_t at = l.ringFrames - 3;
        std::vector<uint8_t> wantRings = inRings, wantOutput = output;
        uint64_t p = at;
        for (size_t k = 0; k < packets.size(); p += packets[k], ++k)
            for (uint32_t c = 0; c < row.channels; ++c) {
                reference::inputToRing(l, inSpans[k].data, packets[k], c, wantRings.data() + c * ringBytes, p);
                reference::ringToOutput(l, wantOutput.data() + (outSpans[k].data - output.data()), packets[k], c,
                                        outRings.data() + c * ringBytes, p);
            }
        for (uint32_t c = 0; c < row.channels; ++c) in[c].position = out[c].position = at;
        CopyInputToRings(l, inSpans.data(), uint32_t(inSpans.size()), in.data(), row.channels, scratch[0]);
        CopyRingsToOutput(l, outSpans.data(), uint32_t(outSpans.size()), out.data(), row.channels, scratch[1]);
        g_same[row.name] = inRings == wantRings && output == wantOutput;
    }
    uint64_t position = 0;
    double bestCopy = 1e300, bestPacketMemcpy = 1e300, bestWholeMemcpy = 1e300;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            for (uint32_t c = 0; c < row.channels; ++c) in[c].position = out[c].position = position;
            CopyInputToRings(l, inSpans.data(), uint32_t(inSpans.size()), in.data(), row.channels, scratch[0]);
            CopyRingsToOutput(l, outSpans.data(), uint32_t(outSpans.size()), out.data(), row.channels, scratch[1]);
            position += frames;
        }
        benchmark::DoNotOptimize(inRings.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            size_t at = 0, flat = 0;
            for (size_t k = 0; k < packets.size(); ++k) {
                const size_t bytes = size_t(packets[k]) * row.channels * sampleBytes;
                std::memcpy(flatIn.data() + flat, input.data() + k * slotBytes, bytes);
                std::memcpy(output.data() + at, flatOut.data() + flat, bytes);
                at += size_t(packets[k]) * l.frameBytes;
                flat += bytes;
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(flatIn.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t2 = Clock::now();
        for (uint32_t r = 0; r < repeats; ++r) {
            std::memcpy(flatIn.data(), input.data(), requestBytes);
            std::memcpy(output.data(), flatOut.data(), requestBytes);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(flatIn.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        const Clock::time_point t3 = Clock::now();
        bestCopy = std::min(bestCopy, std::chrono::duration<double, std::nano>(t1 - t0).count());
        bestPacketMemcpy = std::min(bestPacketMemcpy, std::chrono::duration<double, std::nano>(t2 - t1).count());
        bestWholeMemcpy = std::min(bestWholeMemcpy, std::chrono::duration<double, std::nano>(t3 - t2).count());
    }
    const double ratio = bestCopy / bestPacketMemcpy;
    state.counters["copy_ns"] = bestCopy / repeats;  // per request
    state.counters["memcpy_ns"] = bestPacketMemcpy / repeats;
    state.counters["ratio"] = ratio;
    state.counters["target"] = row.target;
    state.counters["whole"] = bestCopy / bestWholeMemcpy;
    // Seconds of copying per second of audio, at the best iteration.
    state.counters["RTF"] = bestCopy / repeats * 1e-9 / (double(frames) / row.rate);
    g_ratios[row.name].push_back(ratio);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<Row> kRows = rows();
    for (const Row& row : kRows)
        benchmark::RegisterBenchmark((std::string("BM_RequestCopies/") + row.name).c_str(),
                                     [&row](benchmark::State& s) { BM_RequestCopies(s, row); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-40s %8s %8s %8s %6s\n", "copies / memcpy", "median", "min", "target", "bytes");
    uint32_t met = 0, missed = 0;
    for (const Row& row : kRows) {
        auto found = g_ratios.find(row.name);
        if (found == g_ratios.end()) continue;
        std::vector<double> r = found->second;
        std::sort(r.begin(), r.end());
        const double median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        const bool same = g_same[row.name];
        const bool ok = same && median <= row.target;
        ++(ok ? met : missed);
        std::printf("%-40s %8.2f %8.2f %7.2fx %6s %s\n", row.name.c_str(), median, r.front(), row.target,
                    same ? "same" : "DIFFER", ok ? "met" : "MISSED");
    }
    std::printf("\n%u rows met, %u MISSED\n", met, missed);
    return 0;
}
