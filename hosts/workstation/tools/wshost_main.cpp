// wshost: loads host extensions into the host double, steps it and prints its log.
//
//   wshost [--idle N] [--action CATEGORY NAME] [--uid HEX] [--track HEX] MODULE...
//
// Every module is loaded, its "Service" classes are created and initialised, the idle loop
// runs N passes (default 3), the actions are offered, the classes named by --uid are made
// through the class creator, a track runs 4800 samples of a constant 0.8 in stereo at
// 48000 Hz through each QPN3 processor class named by --track and prints the output's peak,
// and the extensions are terminated. Exit code 0 when every module loaded, every extension
// initialised and every track ran, 1 when not, 64 for a command line it cannot take.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "wshost/host.h"
#include "wshost/track.h"
#include "xh/tool_args.h"
#include "xhplat/text.h"

namespace {

const xh::tool::Reporter kReport{
    "wshost", "usage: wshost [--idle N] [--action CATEGORY NAME] [--uid HEX] [--track HEX] MODULE...\n"};

}  // namespace

int main(int argc, char** argv) {
    int idle = 3;
    std::vector<std::pair<std::string, std::string>> actions;
    std::vector<std::string> uids, tracks, modules;
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--idle" && i + 1 < argc) {
            if (!xh::tool::ParseNumber(argv[++i], idle) || idle < 0) return kReport.badUsage("bad --idle");
        } else if (a == "--action" && i + 2 < argc) actions.emplace_back(argv[i + 1], argv[i + 2]), i += 2;
        else if (a == "--uid" && i + 1 < argc) uids.push_back(argv[++i]);
        else if (a == "--track" && i + 1 < argc) tracks.push_back(argv[++i]);
        else if (a.empty()) return kReport.badUsage("empty module path");
        else if (a[0] == '-') return kReport.badUsage("unknown option or missing value: " + a);
        else modules.push_back(a);
    }
    if (modules.empty()) return kReport.badUsage("no module given");
    bool ok = true;
    {
        xh::wshost::Host host;
        int expected = 0;
        for (const std::string& m : modules) {
            std::string error;
            if (!host.LoadModule(xhplat::Utf8ToUtf16(m), &error)) {
                std::fprintf(stderr, "wshost: %s: %s\n", m.c_str(), error.c_str());
                ok = false;
            }
        }
        for (const std::string& c : host.Classes())
            if (c.size() >= 8 && c.compare(c.size() - 8, 8, " Service") == 0) ++expected;
        ok = host.StartExtensions() == expected && ok;
        host.Idle(idle);
        for (const auto& [category, name] : actions) host.PerformAction(category.c_str(), name.c_str(), false);
        for (const std::string& uid : uids) {
            if (auto* object = host.CreateByUid(uid)) {
                std::printf("made %s\n", uid.c_str());
                object->release();
            } else {
                std::printf("no class %s\n", uid.c_str());
                ok = false;
            }
        }
        for (const std::string& uid : tracks) {
            xh::wshost::Track track(host, uid);
            std::vector<std::vector<float>> in(size_t(std::max(track.inputChannels(), 0)), std::vector<float>(4800, 0.8f));
            std::vector<std::vector<float>> out;
            if (!track.valid() || !track.Start(48000, 512) || !track.Process(in, out)) {
                std::printf("track %s: %s\n", uid.c_str(), track.error().empty() ? "refused" : track.error().c_str());
                ok = false;
                continue;
            }
            float peak = 0;
            for (const auto& channel : out)
                for (float v : channel) peak = std::max(peak, std::fabs(v));
            std::printf("track %s: 4800 samples, peak %.3f\n", uid.c_str(), double(peak));
        }
        host.StopExtensions();
        for (const std::string& line : host.Log()) std::printf("%s\n", line.c_str());
    }
    std::printf("%s\n", ok ? "wshost: ok" : "wshost: failed");
    return ok ? 0 : 1;
}
