// plyxhost: checks the low-latency driver from the command line.
//
//   plyxhost [--sim] [--seconds S] [--frequency HZ] [--rate HZ] [--out FILE.wav]
//
// --sim runs the driver and a simulated XH-LN4 (outputs looped back to inputs) inside this
// process; without it the registered driver class and a real device are used.
#include <iostream>
#include <memory>
#include <string>

#include "plyxhost/plyx_host.h"
#include "xh/tool_args.h"
#include "xhplat/text.h"

using namespace xh::plyxhost;

namespace {
const xh::tool::Reporter kReport{
    "plyxhost", "usage: plyxhost [--sim] [--seconds S] [--frequency HZ] [--rate HZ] [--out FILE.wav]\n"};
}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    bool simulated = false;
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
        } else if (a == "--out" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.outPath = xhplat::Utf8ToUtf16(argv[++i]);
        } else {
            return kReport.badUsage("bad argument " + a);
        }
    }
    std::unique_ptr<EmbeddedDevice> device;
    if (simulated) {
        device = std::make_unique<EmbeddedDevice>();
        if (!device->ok()) {
            std::cerr << "The simulated device could not be started.\n";
            return 1;
        }
    }
    HostReport report;
    const int code = RunHost(options, report, std::cout);
    if (device) std::cout << "Device stream errors: " << device->streamErrors() << "\n";
    return code;
}
