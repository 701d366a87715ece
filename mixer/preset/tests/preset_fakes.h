// Test doubles: a component and a controller that record the states handed to them, and a
// builder of preset files byte by byte.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"
#include "stub_component.h"

namespace presettest {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
using Bytes = std::vector<uint8>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads a state stream to its end in small steps, as a component would.
inline Bytes drain(IBStream* s) {
    Bytes out;
    uint8 buf[7];
    for (;;) {
        int32 n = 0;
        s->read(buf, sizeof buf, &n);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// How a state call behaves.
enum class Mode { ok, notImplemented, fail, throws };

inline tresult answer(Mode m) {
    switch (m) {
        case Mode::ok: return kResultOk;
        case Mode::notImplemented: return kNotImplemented;
        case Mode::fail: return kResultFalse;
        case Mode::throws: throw std::runtime_error("state");
    }
    return kResultFalse;
}

inline tresult writeAll(IBStream* s, const Bytes& state) {
    int32 n = 0;
    const tresult r = s->write(const_cast<uint8*>(state.data()), int32(state.size()), &n);
    return r == kResultOk && n == int32(state.size()) ? kResultOk : kResultFalse;
}

class RecordingComponent : public mixertest::StubComponent {
public:
    Bytes state;                 // what getState writes
    Mode getMode = Mode::ok;
    Mode setMode = Mode::ok;
    std::vector<Bytes> received; // one per setState call

    tresult XH_COMCALL setState(IBStream* s) override {
        received.push_back(drain(s));
        return answer(setMode);
    }
    tresult XH_COMCALL getState(IBStream* s) override {
        if (getMode != Mode::ok) {
            writeAll(s, Bytes{0xEE, 0xEE});  // a partial state before the failure
            return answer(getMode);
        }
        return writeAll(s, state);
    }
};

class RecordingController : public mixertest::StubPluginBase<IEditController> {
public:
    Bytes state;
    Mode componentStateMode = Mode::ok;
    std::vector<std::string> calls;  // "component" or "state", in order
    std::vector<Bytes> received;

    tresult XH_COMCALL setComponentState(IBStream* s) override {
        calls.push_back("component");
        received.push_back(drain(s));
        return answer(componentStateMode);
    }
    tresult XH_COMCALL setState(IBStream* s) override {
        calls.push_back("state");
        received.push_back(drain(s));
        return kResultOk;
    }
    tresult XH_COMCALL getState(IBStream* s) override { return writeAll(s, state); }
    int32 XH_COMCALL getParameterCount() override { return 0; }
    tresult XH_COMCALL getParameterInfo(int32, ParameterInfo*) override { return kResultFalse; }
    tresult XH_COMCALL getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult XH_COMCALL getParamValueByString(ParamID, TChar*, ParamValue*) override { return kResultFalse; }
    ParamValue XH_COMCALL normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue XH_COMCALL plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue XH_COMCALL getParamNormalized(ParamID) override { return 0; }
    tresult XH_COMCALL setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult XH_COMCALL setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* XH_COMCALL createView(FIDString) override { return nullptr; }
};

// Appends little-endian fields.
class FileBuilder {
public:
    Bytes bytes;

    FileBuilder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    FileBuilder& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    FileBuilder& i32(int32 v) { return le(uint64(uint32(v)), 4); }
    FileBuilder& i64(int64 v) { return le(uint64(v), 8); }
    FileBuilder& entry(const std::string& id, int64 offset, int64 size) { return text(id).i64(offset).i64(size); }
    int64 size() const { return int64(bytes.size()); }

private:
    FileBuilder& le(uint64 v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(uint8(v >> (8 * i)));
        return *this;
    }
};

// The id used throughout and its text, worked out by hand: the first field l1 as 8 digits,
// l2's halves as the two 16-bit fields, then l3 and l4 byte by byte from the top.
inline const FUID kEffectId(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
inline const std::string kEffectIdText = "123456789ABCDEF00F1E2D3C4B5A6978";
inline const FUID kOtherId(0x0BADF00D, 0x11112222, 0x33334444, 0x55556666);

// A preset as the mixer saves it: header, state, "List", one "Comp" entry at 48.
inline Bytes expectedPreset(const std::string& idText, const Bytes& state) {
    const int64 len = int64(state.size());
    FileBuilder f;
    f.text("QPN3").i32(1).text(idText).i64(48 + len).raw(state).text("List").i32(1).entry("Comp", 48, len);
    return f.bytes;
}

}  // namespace presettest
