// The PLYX test host: creates the low-latency driver class by its id, reports what it offers,
// streams a sine on every output and records the first two inputs into a WAV file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace xh::plyxhost {

// A stream has stalled when its buffer switches stood still for this long; a reset request
// waits as long for the device to come back.
inline constexpr std::chrono::milliseconds kStallWindow{10000};
// Between two tries to open the driver again after a reset request.
inline constexpr std::chrono::milliseconds kReopenInterval{250};

struct HostOptions {
    double seconds = 5;
    double frequency = 1000;
    double amplitude = 0.5;  // of full scale
    double sampleRate = 0;   // 0: keep the device's
    std::u16string outPath;  // empty: no file
    // Called about every 10 ms while the session runs (streaming, or waiting for the device
    // to come back after a reset request) with the seconds streamed so far.
    std::function<void(double streamed)> whileRunning;
    std::chrono::milliseconds stallWindow = kStallWindow;
};

// Judges a stream by its buffer switches against a clock: it has stalled only when none came
// for a whole window, however slowly they come on a loaded machine.
class StallGuard {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit StallGuard(std::chrono::milliseconds window, Clock clock = &std::chrono::steady_clock::now);
    // The count of switches now; false once it has stood still for the window.
    bool progressing(uint64_t switches);
    // The window starts again from now (the stream was opened again).
    void restart();

private:
    std::chrono::milliseconds window_;
    Clock clock_;
    uint64_t switches_ = 0;
    std::chrono::steady_clock::time_point since_;
};

struct HostReport {
    bool ready = false;
    std::string error;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    int32_t bufferSize = 0;
    double sampleRate = 0;
    uint32_t internalIn = 0;  // the driver's internal buffer samples
    uint32_t internalOut = 0;
    uint64_t switches = 0;
    uint32_t resetRequests = 0;
    uint32_t restarts = 0;  // times the stream was opened again after a reset request
    uint32_t overloads = 0;
    uint32_t overloadsAfterStart = 0;  // after the first 20 buffer switches
    uint32_t recordedChannels = 0;
    std::vector<float> recorded;  // interleaved
    // Frames from a sample played on the outputs to its return in the first input, measured at
    // the start of the sine; -1 when it did not come back.
    int64_t loopback = -1;
};

// Where the sine played from frame 0 on (0 at frame 0, a rising first sample) comes back in
// the first of `channels` interleaved recorded channels: the frames between, or -1.
int64_t MeasureLoopback(const std::vector<float>& recorded, uint32_t channels, double firstSample);

// Runs one session; 0 on success, else an exit code (1: no driver, 2: streaming failed or the
// device did not come back after a reset request, 3: the file could not be written). On a
// reset request the stream stops, the driver is opened again and the recording goes on.
// Prints its report to `out`, why a run fails to `err`.
int RunHost(const HostOptions& options, HostReport& report, std::ostream& out, std::ostream& err);

// Writes interleaved samples as a 32-bit float WAV file.
bool WriteWav(const std::u16string& path, const std::vector<float>& samples, uint32_t channels, uint32_t rate);

// The XH-LN4 simulated inside this process: a kernel machine in virtual time with the driver, the
// device (its outputs looped back to its inputs) and the user-mode bridge, and the driver class
// registered for this process.
class EmbeddedDevice {
public:
    EmbeddedDevice();
    ~EmbeddedDevice();
    EmbeddedDevice(const EmbeddedDevice&) = delete;
    EmbeddedDevice& operator=(const EmbeddedDevice&) = delete;
    bool ok() const;
    // The device's counters of stream errors since the start (0 when the stream ran clean).
    uint32_t streamErrors() const;
    // InLatency and OutLatency of the device-information record.
    uint32_t deviceInLatency() const;
    uint32_t deviceOutLatency() const;
    // The device is pulled out (surprise removal) and plugged in again; call from the
    // thread that created the device.
    void pull();
    void replug();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace xh::plyxhost
