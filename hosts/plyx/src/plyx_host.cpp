/*
 * Runs a streaming session against the driver class and measures what comes back. RunHost queries
 * the driver, fills a Session, publishes it through gSession and starts the stream. From then on
 * the callbacks do the audio work: OnSwitch plays the sine and records the inputs, while the rate
 * and message callbacks only count events. RunHost polls those counts about every 10 ms for the
 * end of the recording, a reset request or a stall, and it alone opens, restarts and closes the
 * driver. After the stream has stopped it evaluates the recording and writes the file.
 */
#include "plyxhost/plyx_host.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "plyx/iplyx.h"
#include "wav_file.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

namespace xh::plyxhost {

using namespace xh::plyx;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxHostChannels = 64;
constexpr uint32_t kRecordChannels = 2;
constexpr uint32_t kRates[] = {11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// The one session the callbacks serve (they carry no context).
struct Session {
    IPLYX* plyx = nullptr;
    PlyxBufferInfo infos[2 * kMaxHostChannels] = {};
    int32_t count = 0;
    int32_t size = 0;
    int32_t sampleType = 18;
    // Carried from switch to switch and kept when the driver is opened again, so the sine goes on
    // where it stopped.
    double phase = 0;
    double step = 0;
    double amplitude = 0.5;
    uint32_t recordChannels = 0;
    std::vector<float> recorded;
    // The atomics are written by the callbacks and polled by RunHost. RunHost writes the plain
    // fields above only while no stream runs.
    std::atomic<size_t> recordedFrames{0};
    std::atomic<uint64_t> switches{0};
    std::atomic<uint32_t> resets{0};
    std::atomic<uint32_t> overloads{0};
    std::atomic<uint32_t> overloadsAfterStart{0};
};
// The start of a stream may report one overload while the device fills its reserve.
constexpr uint64_t kStartSwitches = 20;
// Null while no session runs; the callbacks check it first and then do nothing.
Session* gSession = nullptr;

// Also the distance between two samples in a channel's buffer; a type other than 17 and 18 is
// taken as two bytes.
uint32_t SampleBytes(int32_t type) { return type == 17 ? 3 : type == 18 ? 4 : 2; }

void PutSample(uint8_t* p, int32_t type, double v) {
    // Expects v within -1 to 1, or the integer overflows. The narrower types keep the upper bytes,
    // low byte first: 0.5 becomes 0x40000000, stored as 00 00 40 for type 17 and 00 40 for the
    // two-byte case.
    const int32_t s = static_cast<int32_t>(std::lround(v * 2147483647.0));
    const uint32_t u = static_cast<uint32_t>(s);
    if (type == 18) {
        std::memcpy(p, &u, 4);
    } else if (type == 17) {
        p[0] = uint8_t(u >> 8), p[1] = uint8_t(u >> 16), p[2] = uint8_t(u >> 24);
    } else {
        p[0] = uint8_t(u >> 16), p[1] = uint8_t(u >> 24);
    }
}

float GetSample(const uint8_t* p, int32_t type) {
    // The inverse of PutSample: narrow samples go into the upper bytes so that their sign lands in
    // bit 31. The bytes 00 00 40 of type 17 give 0x40000000, which divided by 2147483648 is 0.5.
    uint32_t u = 0;
    if (type == 18)
        std::memcpy(&u, p, 4);
    else if (type == 17)
        u = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    else
        u = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 24;
    return static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
}

// Real time: no allocation, no lock.
void OnSwitch(int32_t half, int32_t) {
    Session* s = gSession;
    if (!s) return;
    const uint32_t bytes = SampleBytes(s->sampleType);
    // Each output starts from the same phase, so all of them play the same sine; the phase moves
    // on once, after the loop.
    const double phase0 = s->phase;
    uint32_t recordedChannel = 0;
    const size_t frame0 = s->recordedFrames.load();
    for (int32_t i = 0; i < s->count; ++i) {
        auto* buffer = static_cast<uint8_t*>(s->infos[i].buffers[half & 1]);
        if (!s->infos[i].isInput) {
            double ph = phase0;
            for (int32_t f = 0; f < s->size; ++f, ph += s->step) PutSample(buffer + f * bytes, s->sampleType, s->amplitude * std::sin(ph));
        } else if (recordedChannel < s->recordChannels) {
            for (int32_t f = 0; f < s->size; ++f) {
                // Frames are interleaved: with two channels, frame 10 of the second one goes to
                // index 21. The bound check drops samples past the end, because the vector must
                // not grow here.
                const size_t at = (frame0 + size_t(f)) * s->recordChannels + recordedChannel;
                if (at < s->recorded.size()) s->recorded[at] = GetSample(buffer + f * bytes, s->sampleType);
            }
            ++recordedChannel;
        }
    }
    // Wrapping at a full turn keeps the phase small, so its precision does not fade in a long run.
    s->phase = std::fmod(phase0 + s->step * s->size, 2 * kPi);
    // Counted after the samples are stored, and only if the whole block fits. Without inputs both
    // sides are 0, so the count still advances and the session can end.
    if ((frame0 + size_t(s->size)) * s->recordChannels <= s->recorded.size()) s->recordedFrames += size_t(s->size);
    s->switches.fetch_add(1);
    // Comes last, when the output buffers of this half are filled.
    s->plyx->OutputReady();
}

PlyxTimeInfo* OnSwitchWithTime(PlyxTimeInfo* time, int32_t half, int32_t direct) {
    OnSwitch(half, direct);
    return time;
}

void OnRate(double) {
    // A rate change is counted as a reset request, so RunHost opens the driver again for it too.
    if (gSession) gSession->resets.fetch_add(1);
}

int32_t OnMessage(int32_t selector, int32_t, void*, double*) {
    if (!gSession) return 0;
    // Only counted here; the driver must not be closed from inside its own callback, so RunHost's
    // loop does the work.
    if (selector == kHostMsgResetRequest) gSession->resets.fetch_add(1);
    if (selector == kHostMsgOverload) {
        gSession->overloads.fetch_add(1);
        // A switch is counted at the end of OnSwitch, so an overload during the 21st still sees 20
        // and belongs to the start.
        if (gSession->switches.load() > kStartSwitches) gSession->overloadsAfterStart.fetch_add(1);
    }
    return 0;
}

const PlyxHostCallbacks kCallbacks = {OnSwitch, OnRate, OnMessage, OnSwitchWithTime};

struct Releaser {
    // The object is reference counted, so it is released, not deleted.
    void operator()(IPLYX* p) const { p->Release(); }
};
using PlyxPtr = std::unique_ptr<IPLYX, Releaser>;

// The driver class, initialized; null with the error text when it is not ready.
PlyxPtr OpenReady(std::string& error) {
    IPLYX* raw = nullptr;
    // The class id also serves as the interface id.
    const HRESULT hr = xhplat::CreateInstance(kClsidPlyx, nullptr, kClsidPlyx, reinterpret_cast<void**>(&raw));
    if (FAILED(hr) || !raw) {
        error = "the driver class is not registered (" + xhplat::FormatHex(uint32_t(hr), 8) + ")";
        return nullptr;
    }
    PlyxPtr plyx(raw);
    if (!plyx->Initialize(nullptr)) {
        char text[128] = {};
        plyx->QueryErrorMessage(text);
        error = text;
        return nullptr;
    }
    return plyx;
}

// Buffers for the session's channels and the stream started; false after printing why not.
bool StartSession(IPLYX* plyx, Session& s, std::ostream& err) {
    s.plyx = plyx;
    if (plyx->CreateBuffers(s.infos, s.count, s.size, &kCallbacks) != kPlyxOk) {
        err << "The buffers could not be created.\n";
        return false;
    }
    if (plyx->StartStreaming() != kPlyxOk) {
        err << "Streaming could not start.\n";
        // Undoes CreateBuffers, so a failed start leaves no buffers behind.
        plyx->DisposeBuffers();
        return false;
    }
    return true;
}

void EndSession(IPLYX* plyx) {
    // Streaming stops first, because the switches use the buffers.
    plyx->StopStreaming();
    plyx->DisposeBuffers();
}

}  // namespace

int RunHost(const HostOptions& options, HostReport& report, std::ostream& out, std::ostream& err) {
    // The class is apartment-threaded: a single-threaded apartment gets it without marshalling.
    xhplat::ComInitialize(false);
    IPLYX* raw = nullptr;
    const HRESULT hr = xhplat::CreateInstance(kClsidPlyx, nullptr, kClsidPlyx, reinterpret_cast<void**>(&raw));
    if (FAILED(hr) || !raw) {
        err << "The driver class is not registered (" << xhplat::FormatHex(uint32_t(hr), 8) << ").\n";
        xhplat::ComUninitialize();
        return 1;
    }
    PlyxPtr plyx(raw);
    char name[32] = {};
    plyx->QueryDriverName(name);
    out << "Driver: " << name << ", version " << xhplat::FormatHex(uint32_t(plyx->QueryDriverVersion())) << "\n";
    if (!plyx->Initialize(nullptr)) {
        char text[128] = {};
        plyx->QueryErrorMessage(text);
        report.error = text;
        err << "Not ready: " << text << "\n";
        // Released by hand, since the destructor would run only after COM is closed.
        plyx.reset();
        xhplat::ComUninitialize();
        return 1;
    }
    report.ready = true;
    // A refused rate does not end the run. The rate is set before the queries below, so that
    // latencies, buffer size and step follow from the rate in force.
    if (options.sampleRate > 0 && plyx->ChangeSampleRate(options.sampleRate) != kPlyxOk)
        out << "The rate " << xhplat::FormatDouble(options.sampleRate) << " Hz is not available.\n";
    plyx->QueryChannelCounts(&report.inputs, &report.outputs);
    plyx->QueryLatencies(&report.inputLatency, &report.outputLatency);
    int32_t mn = 0, mx = 0, gran = 0;
    plyx->QueryBufferSizes(&mn, &mx, &report.bufferSize, &gran);
    plyx->QuerySampleRate(&report.sampleRate);
    uint32_t internal[2] = {};
    plyx->ExtendedCommand(kSelInternalBufferSamples, internal);
    report.internalIn = internal[0];
    report.internalOut = internal[1];
    plyx->ExtendedCommand(kSelOverloadReports, nullptr);

    out << "Channels: " << report.inputs << " inputs, " << report.outputs << " outputs\n";
    for (int32_t dir = 1; dir >= 0; --dir)
        for (int32_t c = 0; c < (dir ? report.inputs : report.outputs); ++c) {
            PlyxChannelInfo info{};
            info.channel = c;
            info.isInput = dir;
            if (plyx->QueryChannelInfo(&info) == kPlyxOk)
                out << "  " << (dir ? "in " : "out ") << c << ": " << info.name << " (type " << info.sampleType << ")\n";
        }
    out << "Sample rate: " << xhplat::FormatDouble(report.sampleRate) << " Hz; supported:";
    for (uint32_t r : kRates)
        if (plyx->CheckSampleRate(r) == kPlyxOk) out << " " << r;
    out << "\nBuffer: " << report.bufferSize << " samples\n";
    out << "Latencies: input " << report.inputLatency << " samples, output " << report.outputLatency
        << " samples (internal buffers " << report.internalIn << " and " << report.internalOut << ")\n";
    PlyxClockSource clocks[16] = {};
    // Goes in as the room in the array and comes back as the driver's count, hence the limit of 16
    // when printing.
    int32_t clockCount = 16;
    if (plyx->QueryClockSources(clocks, &clockCount) == kPlyxOk) {
        out << "Clocks:";
        for (int32_t i = 0; i < std::min(clockCount, 16); ++i)
            out << " [" << clocks[i].index << "] " << clocks[i].name << (clocks[i].isCurrent ? " (current)" : "");
        out << "\n";
    }

    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.plyx = plyx.get();
    s.size = report.bufferSize;
    s.amplitude = options.amplitude;
    s.step = 2 * kPi * options.frequency / (report.sampleRate > 0 ? report.sampleRate : 48000);
    // Zeroed, so this asks for output channel 0; its sample type is then used for all channels,
    // inputs included.
    PlyxChannelInfo first{};
    plyx->QueryChannelInfo(&first);
    s.sampleType = first.sampleType;
    // Inputs go in first and in channel order, which makes the first inputs the ones OnSwitch
    // records. At most 64 per direction fit the array.
    for (int32_t dir = 1; dir >= 0; --dir)
        for (int32_t c = 0; c < std::min(dir ? report.inputs : report.outputs, kMaxHostChannels); ++c)
            s.infos[s.count++] = {dir, c, {nullptr, nullptr}};
    // A negative count is raised to 0 before the cast, which would turn it into a huge number.
    s.recordChannels = std::min<uint32_t>(kRecordChannels, uint32_t(std::max(report.inputs, 0)));
    const double frames = options.seconds * report.sampleRate;
    // Allocated in full now, with four blocks to spare, because OnSwitch cannot allocate. For 5 s
    // at 48000 Hz and 512 samples this is 242048 frames, while the loop below waits for (468 + 2)
    // * 512 = 240640, so the target is always within reach.
    s.recorded.assign(size_t(frames + 4.0 * s.size) * s.recordChannels, 0.0f);
    // Set before the stream starts, or the first switches would be dropped.
    gSession = &s;
    const double rate = report.sampleRate > 0 ? report.sampleRate : 48000;
    auto tick = [&] {
        if (options.whileRunning) options.whileRunning(double(s.recordedFrames.load()) / rate);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // The pre-filled halves of the first start are recorded too, as silence.
    const size_t needed = (size_t(frames / s.size) + 2) * size_t(s.size);
    int code = StartSession(plyx.get(), s, err) ? 0 : 2;
    StallGuard guard(options.stallWindow);
    uint32_t handled = 0;
    while (code == 0 && s.recordedFrames.load() < needed) {
        tick();
        if (s.resets.load() != handled) {
            // As a host does: stop, let the driver go, open it again (the device may be gone
            // for a while) and stream on into the same recording.
            out << "Reset request after " << s.switches.load()
                << " buffer switches: the stream stops and the driver is opened again.\n";
            // The stream ends before the pointer is cleared, because OnSwitch calls through s.plyx
            // without checking it.
            EndSession(plyx.get());
            s.plyx = nullptr;
            plyx.reset();
            std::string error;
            // Fed a constant 0, this guard is a plain timeout. With the default window of 10000 ms
            // and 250 ms between tries, the driver is tried about 40 times. The wait is cut into
            // ticks so that whileRunning keeps being called and can, for example, plug the device
            // in again.
            StallGuard back(options.stallWindow);
            while (!(plyx = OpenReady(error)) && back.progressing(0))
                for (auto t = kReopenInterval; t.count() > 0; t -= std::chrono::milliseconds(10)) tick();
            if (!plyx) {
                err << "The device did not come back after the reset request (" << error << ").\n";
                code = 2;
                break;
            }
            if (!StartSession(plyx.get(), s, err)) {
                code = 2;
                break;
            }
            // Requests that arrived during the reopening count as answered by it: if the count
            // went from 1 to 3 meanwhile, the stream is still restarted once.
            handled = s.resets.load();
            ++report.restarts;
            out << "The stream runs again.\n";
            // The guard was not asked during the reopening, so without this the time spent there
            // would count as a stall.
            guard.restart();
            continue;
        }
        if (!guard.progressing(s.switches.load())) {
            err << "The stream stalled after " << s.switches.load() << " buffer switches.\n";
            code = 2;
        }
    }
    // Both are null when the device did not come back; then there is nothing left to stop.
    if (plyx && s.plyx) EndSession(plyx.get());
    // After the stream has stopped and before the recording is cut and moved away, so a callback
    // can no longer find it.
    gSession = nullptr;
    report.switches = s.switches.load();
    report.resetRequests = s.resets.load();
    report.overloads = s.overloads.load();
    report.overloadsAfterStart = s.overloadsAfterStart.load();
    report.recordedChannels = s.recordChannels;
    // Cuts off the spare room, leaving the frames that were counted.
    s.recorded.resize(s.recordedFrames * s.recordChannels);
    report.recorded = std::move(s.recorded);
    out << "Streamed " << report.switches << " buffer switches; reset requests " << report.resetRequests
        << ", overloads " << report.overloads << " (" << report.overloadsAfterStart << " after the start)\n";
    if (report.recordedChannels) {
        // The sine is 0 at frame 0, so its first audible sample is the one at frame 1, amplitude *
        // sin(step). For 1000 Hz at 48000 Hz and amplitude 0.5 that is about 0.065.
        report.loopback = MeasureLoopback(report.recorded, report.recordedChannels, s.amplitude * std::sin(s.step));
        if (report.loopback >= 0)
            out << "Loop-back: " << report.loopback << " samples from the outputs to input 1 (input + output latency "
                << report.inputLatency + report.outputLatency << ")\n";
        else
            out << "Loop-back: nothing came back to input 1\n";
    }
    // The driver object goes before its library can be unloaded and before COM is closed.
    plyx.reset();
    xhplat::FreeUnusedLibraries();
    xhplat::ComUninitialize();
    // A failed run writes no file, though the report still holds what was recorded.
    if (code == 0 && !options.outPath.empty()) {
        if (!WriteWav(options.outPath, report.recorded, report.recordedChannels, uint32_t(report.sampleRate))) {
            err << "The file " << xhplat::Utf16ToUtf8(options.outPath) << " could not be written.\n";
            return 3;
        }
        out << "Input written to " << xhplat::Utf16ToUtf8(options.outPath) << "\n";
    }
    return code;
}

// since_ reads the member clock_, as the parameter has been moved from; this relies on clock_
// being declared before since_.
StallGuard::StallGuard(std::chrono::milliseconds window, Clock clock)
    : window_(window), clock_(std::move(clock)), since_(clock_()) {}

bool StallGuard::progressing(uint64_t switches) {
    const auto now = clock_();
    // Any change of the count restarts the window, so one switch per window is enough. Exactly a
    // full window without change already counts as a stall.
    if (switches != switches_) {
        switches_ = switches;
        since_ = now;
    }
    return now - since_ < window_;
}

void StallGuard::restart() { since_ = clock_(); }

int64_t MeasureLoopback(const std::vector<float>& recorded, uint32_t channels, double firstSample) {
    // Half the first sample tells it from silence and from the noise of a real input.
    const double threshold = std::fabs(firstSample) / 2;
    // Silence as the first sample, or one that is not a number, gives no usable threshold.
    if (channels == 0 || !(threshold > 0)) return -1;
    // The sample looked for was played at frame 1, so its position less 1 is the delay: found at
    // frame 101, it took 100 frames. Only the first channel is read.
    for (size_t i = 1; i < recorded.size() / channels; ++i)
        if (std::fabs(recorded[i * channels]) > threshold) return int64_t(i) - 1;
    return -1;
}

bool WriteWav(const std::u16string& path, const std::vector<float>& samples, uint32_t channels, uint32_t rate) {
    // Keeps the divisions below from dividing by 0. A session without inputs that was given a path
    // therefore ends with code 3.
    if (channels == 0) return false;
    xhwav::WavData wav;
    wav.sampleRate = rate;
    wav.channels.assign(channels, std::vector<double>(samples.size() / channels));
    // Splits the interleaved samples by channel and drops an incomplete last frame: 7 samples in 2
    // channels give 3 frames, and sample 5 goes to channel 1, frame 2.
    for (size_t i = 0; i < wav.channels[0].size() * channels; ++i) wav.channels[i % channels][i / channels] = samples[i];
    std::string error;
    return xhwav::WriteWavFile(xhplat::Utf16ToUtf8(path), wav, xhwav::WavSampleFormat::kFloat32, error);
}

}  // namespace xh::plyxhost
