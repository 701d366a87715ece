// The linked processor's audio entry: one 64-sample block at 48 kHz with the four meters of an
// amp build, the device's frame arriving every block. Reported as the real-time factor; the
// block must not allocate (allocs = 0). The processor is bound as in the workstation host:
// the host double with the service double, on fake device memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "qpn3host/processing.h"
#include "realtime_factor.h"
#include "service_double.h"
#include "wshost/host.h"
#include "xhfakes/fakes.h"
#include "xhplat/process.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/thread.h"
#include "znxqpn3effectwrapper.h"

using namespace Kestrafin;

namespace {

// Measures the linked processor's process call for one block, with a fresh device frame delivered
// before each one. Setup registers the fake servers, loads the service double and hooks NewMemory
// into it, then starts the processor through the host double and attaches a fake device memory.
// Each iteration delivers the frame with the timer paused and counts allocations only around
// process. Teardown undoes the setup step by step, the module being freed only once the host is
// gone.
constexpr int32 kBlock = 64;
constexpr double kRate = 48000.0;

// Creates and initializes one fake device memory; the caller owns the returned reference. Null
// means the object could not be created. It also serves as the service double's hook.
xh::client::IXHQuorvel* NewMemory() {
    void* object = nullptr;
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                               &object) != S_OK)
        return nullptr;
    auto* memory = static_cast<xh::client::IXHQuorvel*>(object);
    memory->Initialize();
    return memory;
}

void BM_LinkedProcess(benchmark::State& state) {
    // Declared first so that it is destroyed last, after COM has been shut down.
    const xhplat_testing::ScratchRegistry scratch("devparam-bench");
    xhplat::ComInitialize();
    if (xh::fakes::RegisterFakeServers() != S_OK) {
        state.SkipWithError("no fake device memory");
        return;
    }
    const std::u16string folder = xhplat::FolderOf(xhplat::ModuleFilePath());
    const std::u16string doublePath = folder + xhplat::kPathSeparator + XH_SERVICE_DOUBLE_FILE;
    xhplat::ModuleHandle module = xhplat::ModuleLoad(doublePath);
    // A module that did not load and a symbol that was not found both end as null, so one check
    // below covers both.
    auto setHooks = module ? reinterpret_cast<hwlink_test::SetHooksProc>(
                                 xhplat::ModuleSymbol(module, "ServiceDoubleSetHooks"))
                           : nullptr;
    if (!setHooks) {
        state.SkipWithError("no service double");
        return;
    }
    // Set before the processor is initialized, so the hook is in place when it starts.
    setHooks(&NewMemory, nullptr, false, false);
    {
        // The inner scope destroys the host before the hooks are cleared and the module is freed.
        xh::wshost::Host host;
        host.LoadModule(doublePath);
        auto* processor = new Link::ZNXQpn3EffectWrapper;
        xh::client::IXHQuorvel* device = NewMemory();
        // Both failures take this branch, which still reaches terminate and the releases below.
        if (processor->initialize(host.context()) != kResultOk || !device) {
            state.SkipWithError("the processor did not start");
        } else {
            Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, kBlock, kRate};
            processor->setupProcessing(&setup);
            processor->attachDeviceMemory(device, 0, 0);
            qpn3host::ProcessBlock block(Qpn::kSample32, 2, 2, kBlock);
            std::vector<uint32_t> frame(40, 6000);
            Qpn::ProcessData& data = block.prepare(kBlock);
            // The host's output list makes its queues in the first block with meters; later blocks
            // reuse them.
            processor->onMeterValues(frame.data(), uint32_t(frame.size()));
            processor->process(&data);

            // Reset after the warm-up block, whose allocations are expected and must not count.
            xhbench::gAllocations = 0;
            xhbench::RealTimeFactor factor;
            int64_t blocks = 0;
            for (auto _ : state) {
                // Clearing the host's list and delivering the frame are not part of the audio
                // entry, so they stay outside the timing and the allocation count.
                state.PauseTiming();
                block.outputChanges()->clearQueues();
                processor->onMeterValues(frame.data(), uint32_t(frame.size()));
                state.ResumeTiming();
                xhbench::tCounting = true;
                processor->process(&data);
                xhbench::tCounting = false;
                ++blocks;
            }
            // For example, 750,000 blocks of 64 samples are 1000 s of audio.
            factor.Report(state, double(blocks) * kBlock / kRate);
            state.counters["allocs"] = double(xhbench::gAllocations.load());
            // The list is cleared only at the start of an iteration, so it still holds the last
            // block's output and shows whether meters were sent.
            state.counters["meters"] = double(block.outputChanges()->getParameterCount());
            if (xhbench::gAllocations.load() != 0) state.SkipWithError("process allocated");
            // Detached while the device is still referenced here; its last release in this
            // function comes after the processor has been terminated.
            processor->attachDeviceMemory(nullptr, 0, 0);
        }
        processor->terminate();
        processor->release();
        if (device) device->Release();
    }
    // The function pointer leads into the module, so the hooks must be cleared before the module
    // is freed.
    setHooks(nullptr, nullptr, false, false);
    xhplat::ModuleFree(module);
    xhplat::ComUninitialize();
}

BENCHMARK(BM_LinkedProcess);

}  // namespace
