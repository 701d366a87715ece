// qpn3host: runs QPN3 plug-in modules from the command line.
//
//   qpn3host [--allow-asserts] info MODULE        factory, classes, buses, parameters, units
//   qpn3host [--allow-asserts] params MODULE [--set ID=VALUE]...
//   qpn3host [--allow-asserts] process MODULE (--in WAV | --generate KIND) --out WAV [options]
//   qpn3host [--allow-asserts] state MODULE (--save FILE [--set ID=VALUE]... | --load FILE)
//   qpn3host [--allow-asserts] editor MODULE [--channels 1|2] [--do ACTION]...
//   qpn3host MODULE                               the same as info
//
// process options: --changes CSV (output parameter changes), --param ID@SAMPLE=VALUE
// (normalised), --note PITCH@ON[-OFF][:VELOCITY], --block N, --rate HZ, --sample-size 32|64,
// --channels N and --length SAMPLES (generated input), --state-in FILE, --state-out FILE,
// --offline. Generated input KIND: silence, impulse, ramp or sine:FREQUENCY. Each --param
// change goes, as a host's automation does in either mode, to the controller before its block
// and to the processor in the block's parameter changes at its sample. The rate must be one a
// WAV file states: the output states the rate processed. The signal goes through a block at a
// time, so memory does not grow with its length; the output, the changes and a saved state
// are written beside their paths and put in place only when whole. Input and state files
// must be regular files.
//
// editor sets the processor's buses to mono or stereo (--channels, 2 by default; a refused
// default keeps the processor's own buses), opens the plug-in's editor on a window of the
// host's own and runs the actions in order (see parseEditorAction), printing the host calls
// each one caused. A script with a png action runs on a headless window, which paints the
// same picture on every system; others under Windows on a hidden system window.
//
// Framework assertions in the module end the run with exit code 1 unless --allow-asserts is
// given. Exit codes: 0 done, 1 failed, 64 bad command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/iunits.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "qpn3host/runloop.h"
#include "qpn3host/statefile.h"
#include "qpn3host/wavfile.h"
#include "xh/tool_args.h"
#include "xhplat/text.h"

using namespace qpn3host;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string text8(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

constexpr const char* kUsage =
    "usage: qpn3host [--allow-asserts] info MODULE\n"
    "       qpn3host [--allow-asserts] params MODULE [--set ID=VALUE]...\n"
    "       qpn3host [--allow-asserts] process MODULE (--in WAV | --generate KIND) --out WAV [options]\n"
    "       qpn3host [--allow-asserts] state MODULE (--save FILE [--set ID=VALUE]... | --load FILE)\n"
    "       qpn3host [--allow-asserts] editor MODULE [--channels 1|2] [--do ACTION]...\n"
    "       qpn3host MODULE              the same as info\n"
    "       qpn3host --help\n"
    "process options: --changes CSV, --param ID@SAMPLE=VALUE, --note PITCH@ON[-OFF][:VELOCITY],\n"
    "  --block N, --rate HZ, --sample-size 32|64, --channels N, --length SAMPLES,\n"
    "  --state-in FILE, --state-out FILE, --offline\n"
    "  (--param changes reach the controller and, at their sample, the processor)\n"
    "KIND: silence, impulse, ramp or sine:FREQUENCY\n"
    "--rate: a whole rate whose WAV byte rate (rate x channels x sample bytes) fits 32 bits\n"
    "editor ACTION: click|press|release X Y [left|middle|right] [MODIFIER]...,\n"
    "  move X Y [MODIFIER]... (with the buttons pressed), wheel X Y D [MODIFIER]...,\n"
    "  key CODE, keyup CODE, idle MS, scale F, find X Y, png FILE, close, open\n"
    "MODIFIER: shift, ctrl, command or alt\n";

const xh::tool::Reporter kReport{"qpn3host", kUsage};

// The longest generated input, in frames.
constexpr int64 kMaxLength = int64(1) << 31;

// A WAV file states whole rates whose byte rate (rate x channels x sample bytes) fits its
// 32-bit field.
bool wavHoldsRate(double rate, int32 channels, int bytesPerSample) {
    const double bytesPerFrame = double(std::max<int32>(channels, 1)) * bytesPerSample;
    return rate >= 1. && rate == std::floor(rate) && rate * bytesPerFrame <= 4294967295.;
}

std::string wavRates(int32 channels, int bytesPerSample) {
    const int64 highest = int64(4294967295. / (double(std::max<int32>(channels, 1)) * bytesPerSample));
    return "a WAV file of " + xhplat::FormatInt(std::max<int32>(channels, 1)) +
           " channels of " + xhplat::FormatInt(bytesPerSample * 8) + "-bit samples holds whole rates of 1 to " +
           xhplat::FormatInt(highest) + " Hz";
}

struct ParamPoint {
    ParamID id;
    int64 sample;
    double value;
};

struct Note {
    int16 pitch;
    int64 on;
    int64 off;  // -1: none
    float velocity;
};

struct Options {
    std::map<std::string, std::vector<std::string>> values;
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string get(const std::string& key, const std::string& fallback = "") const {
        auto it = values.find(key);
        return it == values.end() || it->second.empty() ? fallback : it->second.back();
    }
    const std::vector<std::string>& all(const std::string& key) const {
        static const std::vector<std::string> none;
        auto it = values.find(key);
        return it == values.end() ? none : it->second;
    }
};

const char* const kFlags[] = {"--offline"};

// The options each command takes.
bool optionAllowed(const std::string& command, const std::string& key) {
    static const std::map<std::string, std::vector<std::string>> allowed = {
        {"info", {}},
        {"params", {"--set"}},
        {"process",
         {"--in", "--generate", "--out", "--changes", "--param", "--note", "--block", "--rate", "--sample-size",
          "--channels", "--length", "--state-in", "--state-out", "--offline"}},
        {"state", {"--save", "--load", "--set"}},
        {"editor", {"--channels", "--do"}},
    };
    auto it = allowed.find(command);
    if (it == allowed.end()) return false;
    for (const std::string& k : it->second)
        if (k == key) return true;
    return false;
}

bool parseOptions(const std::string& command, int argc, char** argv, int first, Options& options,
                  std::string& error) {
    for (int i = first; i < argc; ++i) {
        const std::string key = argv[i];
        if (!optionAllowed(command, key)) {
            error = "unknown option " + key + " for " + command;
            return false;
        }
        bool flag = false;
        for (const char* f : kFlags) flag = flag || key == f;
        if (flag) {
            options.values[key].push_back("1");
            continue;
        }
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) {
            error = "bad option " + key;
            return false;
        }
        options.values[key].push_back(argv[++i]);
    }
    return true;
}

bool parseNumber(const std::string& text, double& value) {
    auto parsed = xhplat::ParseDouble(text);
    if (!parsed || !std::isfinite(*parsed)) return false;
    value = *parsed;
    return true;
}

bool parseInteger(const std::string& text, int64& value) {
    auto parsed = xhplat::ParseInt(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

// "ID=VALUE" or, with a sample, "ID@SAMPLE=VALUE"; ids may be hexadecimal ("0x...").
bool parseParam(const std::string& text, bool withSample, ParamPoint& point) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    std::string head = text.substr(0, eq);
    int64 sample = 0;
    if (withSample) {
        const size_t at = head.find('@');
        if (at == std::string::npos || !parseInteger(head.substr(at + 1), sample) || sample < 0) return false;
        head = head.substr(0, at);
    }
    std::optional<uint64_t> id = head.rfind("0x", 0) == 0 ? xhplat::ParseUInt(head.substr(2), 16)
                                                            : xhplat::ParseUInt(head);
    double value = 0.;
    if (!id || *id > 0xFFFFFFFFu || !parseNumber(text.substr(eq + 1), value)) return false;
    point = ParamPoint{ParamID(*id), sample, value};
    return true;
}

// "PITCH@ON[-OFF][:VELOCITY]"
bool parseNote(const std::string& text, Note& note) {
    const size_t at = text.find('@');
    if (at == std::string::npos) return false;
    int64 pitch = 0;
    if (!parseInteger(text.substr(0, at), pitch) || pitch < 0 || pitch > 127) return false;
    std::string rest = text.substr(at + 1);
    double velocity = 1.;
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        if (!parseNumber(rest.substr(colon + 1), velocity) || velocity < 0. || velocity > 1.) return false;
        rest = rest.substr(0, colon);
    }
    int64 on = 0, off = -1;
    const size_t dash = rest.find('-');
    if (!parseInteger(rest.substr(0, dash), on) || on < 0) return false;
    if (dash != std::string::npos && (!parseInteger(rest.substr(dash + 1), off) || off < on)) return false;
    note = Note{int16(pitch), on, off, float(velocity)};
    return true;
}

// The first audio module class of the module.
bool findProcessorClass(IPluginFactory* factory, FUID& cid) {
    for (const auto& c : readRecords(factory).classes) {
        if (text8(c.info.category, sizeof c.info.category) == "Audio Module Class") {
            cid = FUID::fromTUID(c.info.cid);
            return true;
        }
    }
    return false;
}

void listParameters(IEditController* controller) {
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) != kResultOk) continue;
        String128 value{};
        controller->getParamStringByValue(info.id, controller->getParamNormalized(info.id), value);
        std::printf("  parameter %u \"%s\" = %s %s (%d steps)\n", unsigned(info.id), toUtf8(info.title, 128).c_str(),
                    toUtf8(value, 128).c_str(), toUtf8(info.units, 128).c_str(), int(info.stepCount));
    }
}

void listPlugin(PluginInstance& plugin) {
    IComponent* component = plugin.getComponent();
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            const int32 count = component->getBusCount(type, dir);
            for (int32 i = 0; i < count; ++i) {
                BusInfo info{};
                if (component->getBusInfo(type, dir, i, &info) != kResultOk) continue;
                std::printf("  bus %s %s %d: \"%s\", %d channels\n", type == kAudio ? "audio" : "event",
                            dir == kInput ? "in" : "out", int(i), toUtf8(info.name, 128).c_str(),
                            int(info.channelCount));
            }
        }
    }
    IEditController* controller = plugin.getController();
    listParameters(controller);
    FUnknownPtr<IUnitInfo> units(controller);
    if (units) {
        for (int32 i = 0; i < units->getUnitCount(); ++i) {
            UnitInfo info{};
            if (units->getUnitInfo(i, &info) == kResultOk)
                std::printf("  unit %d \"%s\" (parent %d)\n", int(info.id), toUtf8(info.name, 128).c_str(),
                            int(info.parentUnitId));
        }
    }
}

int runInfo(IPluginFactory* factory, HostApplication* host) {
    const ModuleRecords records = readRecords(factory);
    std::printf("vendor \"%s\", url \"%s\", email \"%s\", flags %d\n",
                text8(records.factory.vendor, sizeof records.factory.vendor).c_str(),
                text8(records.factory.url, sizeof records.factory.url).c_str(),
                text8(records.factory.email, sizeof records.factory.email).c_str(), int(records.factory.flags));
    bool ok = true;
    int index = 0;
    for (const auto& c : records.classes) {
        char cid[33];
        FUID::fromTUID(c.info.cid).toString(cid);
        const std::string category = text8(c.info.category, sizeof c.info.category);
        std::printf("class %d \"%s\" [%s] %s flags %u sub \"%s\" version \"%s\" sdk \"%s\"\n", index++,
                    text8(c.info.name, sizeof c.info.name).c_str(), category.c_str(), cid,
                    unsigned(c.info.classFlags), text8(c.info.subCategories, sizeof c.info.subCategories).c_str(),
                    text8(c.info.version, sizeof c.info.version).c_str(),
                    text8(c.info.sdkVersion, sizeof c.info.sdkVersion).c_str());
        if (category != "Audio Module Class") continue;
        PluginInstance plugin(factory, FUID::fromTUID(c.info.cid), host);
        if (!plugin.isValid()) {
            std::printf("  cannot set up the plug-in\n");
            ok = false;
            continue;
        }
        listPlugin(plugin);
    }
    return ok ? 0 : 1;
}

// Sets host values as a host's automation would: controller and processor alike.
bool applySets(PluginInstance& plugin, const Options& options) {
    for (const std::string& text : options.all("--set")) {
        ParamPoint p{};
        if (!parseParam(text, false, p)) {
            std::fprintf(stderr, "qpn3host: bad --set %s\n", text.c_str());
            return false;
        }
        plugin.getController()->setParamNormalized(p.id, p.value);
        ProcessBlock block(kSample32, 0, 0, 1);
        ProcessData& data = block.prepare(0);
        int32 index = 0;
        block.inputChanges()->addParameterData(p.id, &index)->addPoint(0, p.value, &index);
        if (plugin.startProcessing(kSample32, 1, 44100.) != kResultOk || plugin.process(data) != kResultOk) {
            std::fprintf(stderr, "qpn3host: the processor refused the value of %u\n", unsigned(p.id));
            return false;
        }
        plugin.stopProcessing();
    }
    return true;
}

bool loadStateFile(PluginInstance& plugin, const std::string& path) {
    std::vector<uint8> bytes;
    std::string error;
    PluginState state;
    if (!readFile(path, bytes, error) || !parseStateFile(bytes, state, error)) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return false;
    }
    if (!plugin.loadState(state.processor, &state.controller)) {
        std::fprintf(stderr, "qpn3host: the plug-in refused the state in %s\n", path.c_str());
        return false;
    }
    return true;
}

bool saveStateFile(PluginInstance& plugin, const std::string& path) {
    PluginState state;
    std::string error;
    if (!plugin.saveState(state.processor, state.controller)) {
        std::fprintf(stderr, "qpn3host: the plug-in gave no state\n");
        return false;
    }
    if (!xhplat::WriteWholeFile(path, makeStateFile(state), error)) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return false;
    }
    std::printf("state saved: %zu + %zu bytes\n", state.processor.size(), state.controller.size());
    return true;
}

int runParams(PluginInstance& plugin, const Options& options) {
    if (!applySets(plugin, options)) return 1;
    listParameters(plugin.getController());
    return 0;
}

int runState(PluginInstance& plugin, const Options& options) {
    if (options.has("--load")) {
        if (!loadStateFile(plugin, options.get("--load"))) return 1;
        std::printf("state loaded\n");
        listParameters(plugin.getController());
        return 0;
    }
    if (!options.has("--save")) return kReport.badUsage("state needs --save FILE or --load FILE");
    if (!applySets(plugin, options)) return 1;
    listParameters(plugin.getController());
    return saveStateFile(plugin, options.get("--save")) ? 0 : 1;
}

// A generated input signal: silence, impulse, ramp or sine:FREQUENCY; false for another kind.
struct Generator {
    std::string kind;
    double frequency = 0.;
    bool parse(const std::string& text) {
        kind = text;
        if (kind.rfind("sine:", 0) == 0 && (!parseNumber(kind.substr(5), frequency) || frequency <= 0.)) return false;
        return kind == "silence" || kind == "impulse" || kind == "ramp" || frequency > 0.;
    }
    double sample(int64 s, double rate) const {
        if (kind == "impulse") return s == 0 ? 1. : 0.;
        if (kind == "ramp") return double(s % 256) / 256. - 0.5;  // exact in 32-bit samples
        if (frequency > 0.) return 0.5 * std::sin(2. * kPi * frequency * double(s) / rate);
        return 0.;
    }
};

// Prints what the host got since the last call: component handler calls, then plug frame calls.
// The lines go out at once: a framework assertion in a later action ends the process without
// flushing what is buffered.
void printHostCalls(RecordingComponentHandler* handler, RecordingPlugFrame* frame, size_t& handlerSeen,
                    size_t& frameSeen) {
    for (; handlerSeen < handler->calls.size(); ++handlerSeen) std::printf("  %s\n", handler->calls[handlerSeen].c_str());
    const std::vector<std::string>& frameCalls = frame->calls;
    for (; frameSeen < frameCalls.size(); ++frameSeen) std::printf("  %s\n", frameCalls[frameSeen].c_str());
    std::fflush(stdout);
}

// The words after a mouse action's point: a button (left, middle, right; the left one
// when none is named) where the action presses or releases one, and modifiers (shift, ctrl,
// command, alt) as kit button bits. False for any other word.
bool parseMouseWords(const std::vector<std::string>& words, size_t first, bool takesButton, uint32& bits) {
    static const std::map<std::string, uint32> buttons = {
        {"left", EditorSession::kLeft}, {"middle", EditorSession::kMiddle}, {"right", EditorSession::kRight}};
    static const std::map<std::string, uint32> modifiers = {{"shift", EditorSession::kShift},
                                                            {"ctrl", EditorSession::kControl},
                                                            {"command", EditorSession::kCommand},
                                                            {"alt", EditorSession::kAlt}};
    uint32 button = 0, keys = 0;
    for (size_t i = first; i < words.size(); ++i) {
        auto b = buttons.find(words[i]);
        auto m = modifiers.find(words[i]);
        if (takesButton && b != buttons.end() && !button)
            button = b->second;
        else if (m != modifiers.end())
            keys |= m->second;
        else
            return false;
    }
    bits = (takesButton ? (button ? button : EditorSession::kLeft) : 0) | keys;
    return true;
}

// One editor action, read and checked before anything runs.
struct EditorAction {
    std::string verb;
    double a = 0, b = 0, c = 0;
    uint32 bits = 0;
    std::string file;  // png
};

// One editor action: "click X Y [BUTTON] [MODIFIER]...", "press ...", "release ..." (BUTTON
// left, middle or right; MODIFIER shift, ctrl, command or alt), "move X Y [MODIFIER]..." (with
// the buttons pressed and not released), "wheel X Y D [MODIFIER]...", "key CODE", "keyup CODE"
// (a character's code, for example 97 or 13), "idle MS", "scale F", "find X Y", "png FILE"
// (the rest of the action), "close", "open". False with a reason.
bool parseEditorAction(const std::string& text, EditorAction& action, std::string& error) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!word.empty()) words.push_back(word);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (words.empty()) {
        error = "empty action";
        return false;
    }
    action = EditorAction{};
    action.verb = words[0];
    const std::string& verb = action.verb;
    double &a = action.a, &b = action.b, &c = action.c;
    auto number = [&](size_t i, double& v) { return i < words.size() && parseNumber(words[i], v); };
    // Window points are what a mouse message carries; other values must fit a float.
    auto point = [&](size_t i, double& v) { return number(i, v) && v >= -32768. && v <= 32767.; };
    auto single = [&](size_t i, double& v) { return number(i, v) && std::fabs(v) <= 3.4e38; };
    auto count = [&](size_t n) { return words.size() == n; };
    bool good = false;
    if (verb == "click" || verb == "press" || verb == "release") {
        good = point(1, a) && point(2, b) && parseMouseWords(words, 3, true, action.bits);
    } else if (verb == "move") {
        good = point(1, a) && point(2, b) && parseMouseWords(words, 3, false, action.bits);
    } else if (verb == "wheel") {
        good = point(1, a) && point(2, b) && single(3, c) && parseMouseWords(words, 4, false, action.bits);
    } else if (verb == "key" || verb == "keyup") {
        good = count(2) && number(1, a) && a >= 0 && a <= 65535 && a == std::floor(a);
    } else if (verb == "idle") {
        good = count(2) && number(1, a) && a >= 0 && a <= 3600000;
    } else if (verb == "scale") {
        good = count(2) && single(1, a) && a > 0;
    } else if (verb == "find") {
        good = count(3) && point(1, a) && point(2, b);
    } else if (verb == "png") {
        // The file is the rest of the action, so a path may hold blanks.
        const size_t start = text.find_first_not_of(' ', text.find("png") + 3);
        if (start != std::string::npos) action.file = text.substr(start);
        good = !action.file.empty();
    } else if (verb == "close" || verb == "open") {
        good = count(1);
    } else {
        error = "unknown action " + verb;
        return false;
    }
    if (!good) error = "bad " + text;
    return good;
}

// Runs a checked action, printing what it did; false with a reason when it could not be done.
bool runEditorAction(EditorSession& session, const EditorAction& action, std::string& error) {
    const std::string& verb = action.verb;
    const double a = action.a, b = action.b, c = action.c;
    if (verb == "click" || verb == "press" || verb == "release") {
        if (verb != "release") std::printf("press %g %g: %d\n", a, b, session.mouseDown(a, b, action.bits));
        if (verb != "press") std::printf("release %g %g: %d\n", a, b, session.mouseUp(a, b, action.bits));
    } else if (verb == "move") {
        std::printf("move %g %g: %d\n", a, b, session.mouseMove(a, b, action.bits));
    } else if (verb == "wheel") {
        std::printf("wheel %g %g %g: %d\n", a, b, c, int(session.wheel(a, b, float(c), action.bits)));
    } else if (verb == "key" || verb == "keyup") {
        const char16 key = char16(a);
        const tresult r = verb == "key" ? session.keyDown(key, 0, 0) : session.keyUp(key, 0, 0);
        std::printf("%s %d: %d\n", verb.c_str(), int(key), int(r));
    } else if (verb == "idle") {
        session.idle(uint32(a));
        std::printf("idle %g\n", a);
    } else if (verb == "scale") {
        std::printf("scale %g: %d\n", a, int(session.setContentScale(float(a))));
    } else if (verb == "find") {
        uint32 id = 0;
        if (session.findParameter(int32(a), int32(b), id) == kResultOk)
            std::printf("find %g %g: parameter %u\n", a, b, id);
        else
            std::printf("find %g %g: none\n", a, b);
    } else if (verb == "png") {
        Picture picture;
        if (!session.paint(picture) || !writePng(action.file, picture)) {
            error = "cannot paint the editor into " + action.file;
            return false;
        }
        std::printf("png %s %dx%d\n", action.file.c_str(), picture.width, picture.height);
    } else if (verb == "close") {
        session.close();
        std::printf("close\n");
    } else if (verb == "open") {
        if (!session.open(error)) return false;
        const ViewRect r = session.size();
        std::printf("open %dx%d\n", r.getWidth(), r.getHeight());
    }
    return true;
}

// The editor's bus channel count: 1 or 2 (the default); 0 for any other value.
int32 editorChannels(const Options& options) {
    int64 channels = 0;
    if (!parseInteger(options.get("--channels", "2"), channels) || (channels != 1 && channels != 2)) return 0;
    return int32(channels);
}

int runEditor(PluginInstance& plugin, HostApplication* host, RecordingComponentHandler* handler,
              const Options& options, const std::vector<EditorAction>& actions) {
    // The editor is built for the bus the processor has. Without --channels, a processor
    // that refuses stereo (a mono-only product) keeps the bus it has.
    const int32 channels = editorChannels(options);
    SpeakerArrangement arrangement = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    SpeakerArrangement outputArrangement = arrangement;
    if (plugin.getProcessor()->setBusArrangements(&arrangement, 1, &outputArrangement, 1) != kResultOk &&
        options.has("--channels")) {
        std::fprintf(stderr, "qpn3host: the processor refused %d channels\n", int(channels));
        return 1;
    }
    // Pictures are painted on a headless window, the same on every system: a script that
    // asks for one runs on such a window throughout.
    const bool pictures =
        std::any_of(actions.begin(), actions.end(), [](const EditorAction& a) { return a.verb == "png"; });
    auto session = std::make_unique<EditorSession>(
        plugin.getController(), &host->runLoop(),
        pictures ? EditorSession::Window::headless : EditorSession::Window::native);
    // The frame outlives the session: what the view calls while it goes away is printed too.
    IPtr<RecordingPlugFrame> frame = session->plugFrame();
    size_t handlerSeen = handler->calls.size(), frameSeen = 0;
    std::string error;
    EditorAction open;
    open.verb = "open";
    bool ok = runEditorAction(*session, open, error);
    printHostCalls(handler, frame, handlerSeen, frameSeen);
    for (size_t i = 0; ok && i < actions.size(); ++i) {
        ok = runEditorAction(*session, actions[i], error);
        printHostCalls(handler, frame, handlerSeen, frameSeen);
    }
    if (!ok) std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
    // The calls made while the editor and the plug-in are torn down (a gesture that ends
    // there, for one) end the log, after the last action's.
    session.reset();
    plugin.close();
    printHostCalls(handler, frame, handlerSeen, frameSeen);
    return ok ? 0 : 1;
}

// What process runs, read and checked from the command line before the module is loaded.
// The input is read a block at a time, from the file or the generator.
struct ProcessJob {
    int64 block = 0;
    int64 sampleSize = 0;
    double sampleRate = 44100.;
    int32 channels = 0;
    int64 frames = 0;
    std::unique_ptr<WavInput> file;  // null: generated
    Generator generator;
    std::vector<ParamPoint> points;  // in time order
    std::vector<Note> notes;

    // Frames start.. start + n of the input into block[c][0..n).
    bool read(std::vector<std::vector<double>>& block, int64 start, int32 n, std::string& error) {
        if (file) return file->read(block, size_t(n), error);
        for (int32 c = 0; c < channels; ++c)
            for (int32 s = 0; s < n; ++s) block[size_t(c)][size_t(s)] = generator.sample(start + s, sampleRate);
        return true;
    }
};

// 0 when the job is ready; else the exit code (64 for a bad command line, 1 for bad input).
int prepareProcess(const Options& options, ProcessJob& job) {
    int64& block = job.block;
    int64& sampleSize = job.sampleSize;
    std::vector<ParamPoint>& points = job.points;
    std::vector<Note>& notes = job.notes;
    int64 channels = 0, length = 0;
    double rate = 0.;
    if (!parseInteger(options.get("--block", "512"), block) || block < 1 || block > 1 << 20)
        return kReport.badUsage("bad --block");
    if (!parseInteger(options.get("--sample-size", "32"), sampleSize) || (sampleSize != 32 && sampleSize != 64))
        return kReport.badUsage("bad --sample-size");
    if (!options.has("--out")) return kReport.badUsage("process needs --out WAV");

    const int bytesPerSample = int(sampleSize / 8);
    if (options.has("--rate") && !parseNumber(options.get("--rate"), rate))
        return kReport.badUsage("bad --rate " + options.get("--rate"));

    std::string error;
    if (options.has("--in")) {
        job.file = std::make_unique<WavInput>();
        if (!job.file->open(options.get("--in"), error)) {
            std::fprintf(stderr, "qpn3host: %s: %s\n", options.get("--in").c_str(), error.c_str());
            return 1;
        }
        job.channels = job.file->channels();
        job.frames = int64(job.file->frames());
        job.sampleRate = job.file->sampleRate();
        if (options.has("--rate")) {
            if (!wavHoldsRate(rate, job.channels, bytesPerSample))
                return kReport.badUsage("bad --rate " + options.get("--rate") + ": " +
                                        wavRates(job.channels, bytesPerSample));
            job.sampleRate = rate;
        } else if (!wavHoldsRate(job.sampleRate, job.channels, bytesPerSample)) {
            std::fprintf(stderr, "qpn3host: %s: the rate %s Hz does not fit the output: %s\n",
                         options.get("--in").c_str(), xhplat::FormatDouble(job.sampleRate).c_str(),
                         wavRates(job.channels, bytesPerSample).c_str());
            return 1;
        }
    } else if (options.has("--generate")) {
        if (!parseInteger(options.get("--channels", "2"), channels) || channels < 1 || channels > 64)
            return kReport.badUsage("bad --channels");
        if (!options.has("--rate")) rate = 44100.;
        if (!wavHoldsRate(rate, int32(channels), bytesPerSample))
            return kReport.badUsage("bad --rate " + options.get("--rate") + ": " +
                                    wavRates(int32(channels), bytesPerSample));
        // One second by default (a rate a WAV file holds is below the length limit).
        if (!parseInteger(options.get("--length", xhplat::FormatInt(int64(rate))), length) || length < 0 ||
            length > kMaxLength)
            return kReport.badUsage("bad --length " + options.get("--length"));
        if (!job.generator.parse(options.get("--generate"))) return kReport.badUsage("bad --generate");
        job.channels = int32(channels);
        job.frames = length;
        job.sampleRate = rate;
    } else {
        return kReport.badUsage("process needs --in WAV or --generate KIND");
    }
    // The output's sizes are 32-bit fields.
    if (uint64_t(job.frames) * uint64_t(job.channels) * uint64_t(bytesPerSample) > 0xFFFFFFFFu - 36) {
        std::fprintf(stderr, "qpn3host: the output would not fit a WAV file\n");
        return 1;
    }

    for (const std::string& text : options.all("--param")) {
        ParamPoint p{};
        if (!parseParam(text, true, p)) return kReport.badUsage("bad --param " + text);
        points.push_back(p);
    }
    // In time order: the controller ends each block with the latest value.
    std::stable_sort(points.begin(), points.end(),
                     [](const ParamPoint& a, const ParamPoint& b) { return a.sample < b.sample; });
    for (const std::string& text : options.all("--note")) {
        Note n{};
        if (!parseNote(text, n)) return kReport.badUsage("bad --note " + text);
        notes.push_back(n);
    }
    return 0;
}

int runProcess(PluginInstance& plugin, const Options& options, ProcessJob& job) {
    const int64 block = job.block, sampleSize = job.sampleSize;
    const std::vector<ParamPoint>& points = job.points;
    const std::vector<Note>& notes = job.notes;
    std::string error;
    if (options.has("--state-in") && !loadStateFile(plugin, options.get("--state-in"))) return 1;

    // Output and changes go to files put in place only when the run is done.
    std::unique_ptr<ReplacingFile> csv;
    if (options.has("--changes")) {
        csv = std::make_unique<ReplacingFile>(options.get("--changes"));
        if (!csv->open(error)) {
            std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(csv->file(), "sample,id,value\n");
    }
    ReplacingFile out(options.get("--out"));
    xhwav::WavWriter wav;
    if (!out.open(error)) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return 1;
    }
    if (!wav.Open(out.file(), job.sampleRate, size_t(job.channels),
                  sampleSize == 64 ? xhwav::WavSampleFormat::kFloat64 : xhwav::WavSampleFormat::kFloat32, error)) {
        std::fprintf(stderr, "qpn3host: %s: %s\n", options.get("--out").c_str(), error.c_str());
        return 1;
    }

    const int32 symbolic = sampleSize == 64 ? kSample64 : kSample32;
    const int32 mode = options.has("--offline") ? kOffline : kRealtime;
    const int32 numChannels = job.channels;
    if (plugin.startProcessing(symbolic, int32(block), job.sampleRate, mode) != kResultOk) {
        std::fprintf(stderr, "qpn3host: the processor refused the setup\n");
        return 1;
    }
    ProcessBlock buffers(symbolic, numChannels, numChannels, int32(block));
    std::vector<std::vector<double>> in(size_t(numChannels), std::vector<double>(static_cast<size_t>(block)));
    std::vector<std::vector<double>> result = in;
    bool ok = true;
    const int64 total = job.frames;
    for (int64 start = 0; start < total || (start == 0 && total == 0); start += block) {
        const int32 n = int32(std::min<int64>(block, total - start));
        if (!job.read(in, start, n, error)) {
            std::fprintf(stderr, "qpn3host: %s: %s\n", options.get("--in").c_str(), error.c_str());
            ok = false;
            break;
        }
        for (int32 c = 0; c < numChannels; ++c)
            for (int32 s = 0; s < n; ++s) buffers.setInput(c, s, in[size_t(c)][size_t(s)]);
        buffers.clearOutputs();
        buffers.inputChanges()->clearQueues();
        buffers.inputEvents()->clear();
        // Automation as hosts play it, in both modes: the controller gets each value before the
        // block (it sets the shared effect), the processor gets it at its offset in the block.
        for (const ParamPoint& p : points) {
            if (p.sample < start || p.sample >= start + std::max<int32>(n, 1)) continue;
            plugin.getController()->setParamNormalized(p.id, p.value);
            int32 index = 0;
            buffers.inputChanges()->addParameterData(p.id, &index)->addPoint(int32(p.sample - start), p.value, &index);
        }
        for (const Note& note : notes) {
            if (note.on >= start && note.on < start + n) {
                Event e = EventList::noteOn(int32(note.on - start), note.pitch, note.velocity);
                buffers.inputEvents()->addEvent(&e);
            }
            if (note.off >= start && note.off < start + n) {
                Event e = EventList::noteOff(int32(note.off - start), note.pitch);
                buffers.inputEvents()->addEvent(&e);
            }
        }
        ProcessContext& context = buffers.context();
        context.state = ProcessContext::kContTimeValid;
        context.sampleRate = job.sampleRate;
        context.projectTimeSamples = start;
        context.continousTimeSamples = start;
        ProcessData& data = buffers.prepare(n, mode);
        if (plugin.process(data) != kResultOk) {
            std::fprintf(stderr, "qpn3host: process failed at sample %lld\n", static_cast<long long>(start));
            ok = false;
            break;
        }
        for (int32 c = 0; c < numChannels; ++c)
            for (int32 s = 0; s < n; ++s) result[size_t(c)][size_t(s)] = buffers.output(c, s);
        if (!wav.Write(result, size_t(n), error)) {
            std::fprintf(stderr, "qpn3host: %s: %s\n", options.get("--out").c_str(), error.c_str());
            ok = false;
            break;
        }
        if (csv) {
            ParameterChanges* changes = buffers.outputChanges();
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* q = changes->getParameterData(i);
                for (int32 k = 0; k < q->getPointCount(); ++k) {
                    int32 offset = 0;
                    ParamValue value = 0.;
                    q->getPoint(k, &offset, &value);
                    std::fprintf(csv->file(), "%lld,%u,%s\n", static_cast<long long>(start + offset),
                                 unsigned(q->getParameterId()), xhplat::FormatDouble(value).c_str());
                }
            }
        }
        if (total == 0) break;
    }
    plugin.stopProcessing();
    if (!ok) return 1;
    const bool finished = wav.Finish(error);
    if (!finished) error = options.get("--out") + ": " + error;
    if (!finished || !out.commit(error) || (csv && !csv->commit(error))) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return 1;
    }
    std::printf("processed %lld frames of %d channels in blocks of %lld\n", static_cast<long long>(total),
                int(numChannels), static_cast<long long>(block));
    if (options.has("--state-out") && !saveStateFile(plugin, options.get("--state-out"))) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    int first = 1;
    AssertMode assertMode = AssertMode::kExit;
    if (first < argc && std::string(argv[first]) == "--allow-asserts") {
        assertMode = AssertMode::kContinue;
        ++first;
    }
    if (first >= argc) return kReport.badUsage("no module given");
    std::string command = argv[first];
    if (command != "info" && command != "params" && command != "process" && command != "state" && command != "editor")
        command = "info";
    else
        ++first;
    if (first >= argc) return kReport.badUsage("no module given");
    const std::string modulePath = argv[first++];
    if (modulePath.empty()) return kReport.badUsage("empty module path");
    if (modulePath.rfind("-", 0) == 0) return kReport.badUsage("unknown option " + modulePath);
    Options options;
    std::string error;
    if (!parseOptions(command, argc, argv, first, options, error)) return kReport.badUsage(error);
    if (command == "editor" && editorChannels(options) == 0) return kReport.badUsage("bad --channels");
    std::vector<EditorAction> actions;
    for (const std::string& text : options.all("--do")) {
        if (!parseEditorAction(text, actions.emplace_back(), error)) return kReport.badUsage(error);
    }
    for (const std::string& text : options.all("--set")) {
        ParamPoint p{};
        if (!parseParam(text, false, p)) return kReport.badUsage("bad --set " + text);
    }

    ProcessJob job;
    if (command == "process") {
        if (const int code = prepareProcess(options, job)) return code;
    }

    setModuleAssertMode(assertMode);
    PluginModule module;
    if (!module.load(toUtf16(modulePath), &error)) {
        std::fprintf(stderr, "qpn3host: %s\n", error.c_str());
        return 1;
    }
#if defined(_WIN32)
    auto* host = new HostApplication(true);
#else
    auto* host = new HostApplication(false);
#endif
    int result = 1;
    if (command == "info") {
        result = runInfo(module.factory(), host);
    } else {
        FUID cid;
        if (!findProcessorClass(module.factory(), cid)) {
            std::fprintf(stderr, "qpn3host: the module has no audio module class\n");
        } else {
            auto* handler = new RecordingComponentHandler;
            {
                PluginInstance plugin(module.factory(), cid, host, handler);
                if (!plugin.isValid()) {
                    std::fprintf(stderr, "qpn3host: cannot set up the plug-in\n");
                } else if (command == "params") {
                    result = runParams(plugin, options);
                } else if (command == "editor") {
                    result = runEditor(plugin, host, handler, options, actions);
                } else if (command == "state") {
                    result = runState(plugin, options);
                } else {
                    result = runProcess(plugin, options, job);
                }
            }
            handler->release();
        }
    }
    host->release();
    module.unload();
    return result;
}
