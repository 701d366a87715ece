// The wave formats an application hands in through the audio stack: a data range to
// intersect with a pin's, a format to open a pin with and a format to change an open stream
// to. The stack hands each on whole (at least a format header, never more than its size
// says), as the kernel-streaming layer does; the driver answers with a status and reads
// nothing past the record.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/wave/wave.h"
#include "driver_records.h"
#include "fuzz_machine.h"
#include "xh_fuzz.h"
#include "xhkernel/audiostack.h"

using namespace xh::driver;
namespace km = xh::km;

namespace {

struct Stack {
    Stack() {
        fuzz::Machine();
        for (const auto& link : stack.filters(KSCATEGORY_RENDER))
            if (link.find(u"Wave") != std::u16string::npos && stack.openFilter(link, &filter) == STATUS_SUCCESS) break;
        if (!filter) std::abort();
    }
    km::AudioStack stack;
    km::FILE_OBJECT* filter = nullptr;
};

Stack& TheStack() {
    static Stack* s = new Stack;
    return *s;
}

// A record as the stack passes it: at least a format header, exactly sized, its size field
// within the bytes.
std::vector<uint64_t> Record(const FuzzBytes& bytes, size_t* length) {
    *length = std::max(bytes.size(), sizeof(KSDATAFORMAT));
    std::vector<uint64_t> words((*length + 7) / 8);
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    auto* f = reinterpret_cast<KSDATAFORMAT*>(words.data());
    f->FormatSize = std::min<ULONG>(f->FormatSize, ULONG(*length));
    return words;
}

// An input: pin, what to do (bit 0 intersect, else open the pin), the length of the first
// record, the first record, then the second (the format a stream changes to).
FuzzBytes Input(ULONG pin, uint8_t action, const void* first, size_t firstLength, const void* second = nullptr,
                size_t secondLength = 0) {
    FuzzBytes input{uint8_t(pin), action, uint8_t(firstLength)};
    Append(input, first, firstLength);
    Append(input, second, secondLength);
    return input;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    const KSDATARANGE_AUDIO range = test::clientRange();
    seeds.push_back(Input(kPinRender, 1, &range, sizeof range));
    seeds.push_back(Input(kPinCapture, 1, &range, sizeof range));
    for (ULONG rate : {44100u, 48000u, 96000u}) {
        const auto a = test::pcm(rate, 24), b = test::pcm(rate, 16, false);
        seeds.push_back(Input(kPinRender, 0, &a, sizeof a, &b, sizeof(KSDATAFORMAT_WAVEFORMATEX)));
        seeds.push_back(Input(kPinCapture, 0, &b, sizeof(KSDATAFORMAT_WAVEFORMATEX), &a, sizeof a));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stack& s = TheStack();
    FuzzInput in(data, size);
    const ULONG pin = in.Byte() % 4;
    const bool intersect = in.Byte() & 1;
    size_t length = 0;
    const std::vector<uint64_t> first = Record(in.Take(in.Byte()), &length);
    if (intersect) {
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE format{};
        ULONG_PTR returned = 0;
        const auto* range = reinterpret_cast<const KSDATARANGE*>(first.data());
        const NTSTATUS st = s.stack.intersect(s.filter, pin, {range}, &format, sizeof format, &returned);
        if (NT_SUCCESS(st) && returned > sizeof format) std::abort();
        return 0;
    }
    km::FILE_OBJECT* file = nullptr;
    if (s.stack.openPin(s.filter, pin, reinterpret_cast<const KSDATAFORMAT*>(first.data()), &file) != STATUS_SUCCESS)
        return 0;
    if (km::IMiniportWaveCyclicStream* stream = s.stack.waveStream(file)) {
        const std::vector<uint64_t> second = Record(in.Rest(), &length);
        if (NT_SUCCESS(stream->SetFormat(reinterpret_cast<const KSDATAFORMAT*>(second.data())))) {
            ULONG framing = 0;
            stream->SetNotificationFreq(10, &framing);
        }
    }
    s.stack.close(file);
    return 0;
}
