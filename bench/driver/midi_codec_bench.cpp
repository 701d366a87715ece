// Throughput of the MIDI byte codec. Bytes processed are MIDI bytes (packed, or unpacked from
// received packets), so Google Benchmark's bytes_per_second reads as MB/s of MIDI data.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "driver/midi/codec.h"

namespace {

using namespace xh::driver;

// Notes with running status, controller changes and a 64-byte system-exclusive frame.
std::vector<uint8_t> Stream() {
    std::vector<uint8_t> v;
    for (int i = 0; i < 64; ++i) {
        // Two notes under one status byte: the second pair (0x31, 0x40 at i = 0) has none, so the
        // parser must remember 0x90. The 0xB0 below replaces it, hence a fresh 0x90 each turn.
        v.insert(v.end(), {0x90, static_cast<uint8_t>(0x30 + i % 24), 0x40, static_cast<uint8_t>(0x31 + i % 24), 0x40});
        v.insert(v.end(), {0xB0, 0x07, static_cast<uint8_t>(i & 0x7F), 0xF8});
    }
    v.push_back(0xF0);
    // Data bytes 0 to 61 stay below 0x80; with 0xF0 and 0xF7 the frame is 64 bytes, and the whole
    // stream 64 * 9 + 64 = 640.
    for (int i = 0; i < 62; ++i) v.push_back(static_cast<uint8_t>(i & 0x7F));
    v.push_back(0xF7);
    return v;
}

void Pack(benchmark::State& state) {
    const std::vector<uint8_t> in = Stream();
    // Room for one 4-byte packet per input byte plus four more: 640 * 4 + 16 = 2576. The callback
    // writes without a bounds check, so a longer stream must keep this ratio.
    std::vector<uint8_t> out(in.size() * 4 + 16);
    // Carried over from pass to pass; the stream ends its frame with 0xF7 and starts with a status
    // byte, so passes do not run into each other.
    MidiParserState s{};
    for (auto _ : state) {
        size_t at = 0;
        for (uint8_t b : in)
            PacketiseByte(s, 1, b, [&](const uint8_t* p) {
                for (int i = 0; i < 4; ++i) out[at++] = p[i];
            });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(Pack);

void CountForRoom(benchmark::State& state) {
    const std::vector<uint8_t> in = Stream();
    const MidiParserState s{};
    for (auto _ : state) benchmark::DoNotOptimize(CountPackets(s, 0, in.data(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(CountForRoom);

void Unpack(benchmark::State& state) {
    const std::vector<uint8_t> in = Stream();
    std::vector<uint32_t> packets;
    MidiParserState s{};
    // Packets are made once, outside the timed loop, so only the receive side is measured.
    for (uint8_t b : in) PacketiseByte(s, 0, b, [&](const uint8_t* p) { packets.push_back(StoredPacket(p)); });
    auto ring = std::make_unique<ReceiveRing>();
    *ring = ReceiveRing{};
    std::vector<uint8_t> out(in.size());
    size_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t p : packets) PushReceivedPacket(*ring, p);
        // Reading back in the same pass what was just pushed keeps packets from piling up in the
        // ring.
        bytes += ReadPortData(*ring, static_cast<uint32_t>(out.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(Unpack);

}  // namespace
