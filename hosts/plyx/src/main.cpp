// plyxhost: checks the low-latency driver from the command line.
//
//   plyxhost [--sim [--pull S [--replug S]]] [--seconds S] [--frequency HZ] [--rate HZ] [--out FILE.wav]
//
// --sim runs the driver and a simulated XH-LN4 (outputs looped back to inputs) inside this
// process; without it the registered driver class and a real device are used. --pull pulls
// the simulated device out after S seconds of stream, --replug plugs it in again S seconds
// after that.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "plyxhost/plyx_host.h"
#include "xh/tool_args.h"
#include "xhplat/text.h"

using namespace xh::plyxhost;

namespace {
const xh::tool::Reporter kReport{
    "plyxhost",
    "usage: plyxhost [--sim [--pull S [--replug S]]] [--seconds S] [--frequency HZ] [--rate HZ] [--out FILE.wav]\n"};
}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    bool simulated = false;
    double pullAt = -1, replugAfter = -1;
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](double& target, double least) {
            if (i + 1 >= argc) return false;
            const auto v = xhplat::ParseDouble(argv[++i]);
            if (!v || !(*v >= least) || *v > 1e7) return false;
            target = *v;
            return true;
        };
        if (a == "--sim") {
            simulated = true;
        } else if (a == "--seconds") {
            if (!number(options.seconds, 0.1) || options.seconds > 3600) return kReport.badUsage("bad --seconds");
        } else if (a == "--frequency") {
            if (!number(options.frequency, 1)) return kReport.badUsage("bad --frequency");
        } else if (a == "--rate") {
            if (!number(options.sampleRate, 1)) return kReport.badUsage("bad --rate");
        } else if (a == "--pull") {
            if (!number(pullAt, 0)) return kReport.badUsage("bad --pull");
        } else if (a == "--replug") {
            if (!number(replugAfter, 0)) return kReport.badUsage("bad --replug");
        } else if (a == "--out" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.outPath = xhplat::Utf8ToUtf16(argv[++i]);
        } else {
            return kReport.badUsage("bad argument " + a);
        }
    }
    if ((pullAt >= 0 && !simulated) || (replugAfter >= 0 && pullAt < 0))
        return kReport.badUsage("--pull needs --sim, --replug needs --pull");
    std::unique_ptr<EmbeddedDevice> device;
    if (simulated) {
        device = std::make_unique<EmbeddedDevice>();
        if (!device->ok()) {
            std::cerr << "The simulated device could not be started.\n";
            return 1;
        }
    }
    if (pullAt >= 0) {
        // Pulled once the stream has run for pullAt seconds, back replugAfter seconds later.
        options.whileRunning = [&, pulled = std::chrono::steady_clock::time_point{}, done = false](double streamed) mutable {
            if (done) return;
            const auto now = std::chrono::steady_clock::now();
            if (pulled == std::chrono::steady_clock::time_point{} && streamed >= pullAt) {
                std::cout << "The simulated device is pulled out.\n";
                device->pull();
                pulled = now;
                done = replugAfter < 0;
            } else if (pulled != std::chrono::steady_clock::time_point{} &&
                       now - pulled >= std::chrono::duration<double>(replugAfter)) {
                std::cout << "The simulated device is plugged in again.\n";
                device->replug();
                done = true;
            }
        };
    }
    HostReport report;
    const int code = RunHost(options, report, std::cout, std::cerr);
    if (device) std::cout << "Device stream errors: " << device->streamErrors() << "\n";
    return code;
}
