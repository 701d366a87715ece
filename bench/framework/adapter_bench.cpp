// The processor adapter's cost per block over the framework's own: the same gain product and
// stereo block, once through ZQpn3EffectWrapper::process (host queues converted to the change
// list, context copied, meters sent as output changes) and once straight through
// ZEffect::Process. The time column is nanoseconds per block; the difference of the two rows
// at one block size is the adapter's overhead. The label gives the real-time factor at
// 48 kHz (processing time divided by the duration of the audio, below 1 is faster than real
// time).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "adapter_fixture.h"
#include "dsp/parameterchangelist.h"
#include "dsp/wmqprocessblock.h"
#include "testing/uncounted.h"

namespace {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

// Runs one stereo block of the gain product repeatedly, either through the processor's process
// call or directly through the ZEffect inside the same kind of instance. Both paths get four
// evenly spaced points for the gain parameter and the same constant input. Queue and Changes play
// the host's side of the parameter interfaces on fixed arrays. Each benchmark takes its start time
// after setup, and Label turns the elapsed time into the real-time factor.
constexpr double kRate = 48000.0;
constexpr int32 kPoints = 4;

// Host queues of fixed room, so the host side allocates nothing while measured.
class Queue : public xhtest::Uncounted<IParamValueQueue> {
public:
    ParamID XH_COMCALL getParameterId() override { return id; }
    int32 XH_COMCALL getPointCount() override { return count; }
    // An index outside the stored points returns kResultFalse and leaves both outputs untouched.
    tresult XH_COMCALL getPoint(int32 index, int32* offset, ParamValue* value) override {
        if (index < 0 || index >= count) return kResultFalse;
        *offset = points[size_t(index)].offset;
        *value = points[size_t(index)].value;
        return kResultOk;
    }
    tresult XH_COMCALL addPoint(int32 offset, ParamValue value, int32* index) override {
        // The room is eight points; a ninth is refused and the stored ones stay as they are.
        if (count == int32(points.size())) return kResultFalse;
        points[size_t(count)] = {offset, value};
        // The index is optional: AdapterProcess passes null when it fills the gain queue.
        if (index) *index = count;
        ++count;
        return kResultOk;
    }
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID id = 0;
    int32 count = 0;
    std::array<Point, 8> points{};
};

// A parameter list with room for eight queues held by value. The pointers it hands out refer into
// its own array, so they stay valid only as long as the list itself, and after clear() the same
// queue may serve another parameter.
class Changes : public xhtest::Uncounted<IParameterChanges> {
public:
    int32 XH_COMCALL getParameterCount() override { return count; }
    IParamValueQueue* XH_COMCALL getParameterData(int32 index) override {
        return index >= 0 && index < count ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* XH_COMCALL addParameterData(ParamID id, int32* index) override {
        // A parameter already in the list gets its existing queue back, so an id never occupies
        // two queues.
        for (int32 i = 0; i < count; ++i)
            if (queues[size_t(i)].id == id) return &queues[size_t(i)];
        if (count == int32(queues.size())) return nullptr;
        Queue& q = queues[size_t(count)];
        q.id = id;
        // clear() resets only the list's count, so a reused queue still holds its old points until
        // it is emptied here.
        q.count = 0;
        if (index) *index = count;
        ++count;
        return &q;
    }
    void clear() { count = 0; }
    int32 count = 0;
    std::array<Queue, 8> queues{};
};

struct Buffers {
    explicit Buffers(int32 n)
        : in{std::vector<float>(size_t(n), 0.25f), std::vector<float>(size_t(n), -0.25f)},
          out{std::vector<float>(size_t(n)), std::vector<float>(size_t(n))},
          inputs{in[0].data(), in[1].data()},
          outputs{out[0].data(), out[1].data()} {}
    // The vectors must be declared before the pointer arrays: members are initialized in
    // declaration order, and the pointers are taken from the vectors' storage.
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inputs[2];
    float* outputs[2];
};

// Expects start to be taken right before the loop. With n = 32, a million iterations are about 667
// s of audio; if they took 0.2 s, the label reads 3.00e-04.
void Label(benchmark::State& state, std::chrono::steady_clock::time_point start, int32 n) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio = double(state.iterations()) * n / kRate;
    char label[64];
    std::snprintf(label, sizeof label, "real-time factor %.2e at 48 kHz", elapsed / audio);
    state.SetLabel(label);
    state.SetItemsProcessed(state.iterations() * n);
}

void AdapterProcess(benchmark::State& state) {
    const int32 n = int32(state.range(0));
    adaptertest::Instance plugin(1);
    ProcessSetup setup{kRealtime, kSample32, n, kRate};
    plugin.processor->setupProcessing(&setup);
    Buffers buffers(n);
    AudioBusBuffers input{}, output{};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = buffers.inputs;
    output.channelBuffers32 = buffers.outputs;
    Changes in, out;
    // The cast holds because Changes hands out only Queue objects, and the list is still empty, so
    // the result is not null.
    Queue* gain = static_cast<Queue*>(in.addParameterData(qgain::kGain, nullptr));
    // Multiplying before dividing spreads the points evenly and keeps each offset inside the
    // block: 0, 8, 16 and 24 for n = 32. The queue is filled once and serves every iteration
    // unchanged.
    for (int32 p = 0; p < kPoints; ++p) gain->addPoint(p * n / kPoints, 0.5, nullptr);
    ProcessContext context{};
    context.sampleRate = kRate;
    ProcessData data{};
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    data.processContext = &context;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Without this the output queues would keep the points of earlier blocks and refuse new
        // ones once eight are stored.
        out.clear();
        benchmark::DoNotOptimize(plugin.processor->process(&data));
    }
    Label(state, start, n);
}

void EffectProcess(benchmark::State& state) {
    const int32 n = int32(state.range(0));
    adaptertest::Instance plugin(1);
    ProcessSetup setup{kRealtime, kSample32, n, kRate};
    plugin.processor->setupProcessing(&setup);
    ZEffect* effect = plugin.effect();
    Buffers buffers(n);
    ParameterChangeList list(64);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Here the list is rebuilt inside the timed loop, so this row includes the cost of filling
        // it, as the adapter's row includes converting the host queues.
        list.Clear();
        for (int32 p = 0; p < kPoints; ++p) list.AddPoint(p * n / kPoints, qgain::kGain, 0.5f);
        WMQ_ProcessData block = WMQ_MakeProcessData(buffers.inputs, 2, buffers.outputs, 2, n);
        block.parameterChanges = &list;
        // PreProcess and PostProcess frame each block and are timed along with Process.
        effect->PreProcess();
        benchmark::DoNotOptimize(effect->Process(block));
        effect->PostProcess(block);
    }
    Label(state, start, n);
}

// Both benchmarks use the same block sizes, so each row has a partner to subtract.
BENCHMARK(AdapterProcess)->Arg(32)->Arg(256)->Arg(1024)->Unit(benchmark::kNanosecond);
BENCHMARK(EffectProcess)->Arg(32)->Arg(256)->Arg(1024)->Unit(benchmark::kNanosecond);

}  // namespace
