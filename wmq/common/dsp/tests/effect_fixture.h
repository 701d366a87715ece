// Small doubles for effect and core tests: a wrapper that records the effect's messages, a
// core that records what reaches it, and a three-parameter table.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "dsp/zeffect.h"
#include "old/zoldeffect.h"
#include "old/zoldplugincore.h"
#include "old/zparameterstoragebase.h"

namespace wmqtest {

// Lets a test inspect afterwards what an effect sent out. hostNameResult and context are set
// beforehand to choose the replies; messages and updated keep call order and are not cleared here.
struct RecordingWrapper : ZEffectWrapper {
    struct Message {
        int32_t code;
        // The raw pointer as passed, without a copy of its target, so read through it only while
        // the sender's object is alive.
        void* data;
    };
    std::vector<Message> messages;
    std::vector<int32_t> updated;
    // 0 makes GetHostName write a name; any other value is returned with the buffer left
    // untouched.
    int32_t hostNameResult = 0;
    WMQ_ProcessContext context{};

    bool SendToEditor(int32_t code, void* data) override {
        messages.push_back({code, data});
        return true;
    }
    bool SendToEditor2(int32_t, void*) override { return false; }
    void UpdateParameter(int32_t index) override { updated.push_back(index); }
    void GetProcessContext(WMQ_ProcessContext* out) override { *out = context; }
    // On success this writes 10 bytes, nine characters and the terminator, so out needs at least
    // that much room.
    int32_t GetHostName(char* out) override {
        if (hostNameResult == 0) std::strcpy(out, "Test Host");
        return hostNameResult;
    }
    bool GetModulePath(char*, int32_t) override { return false; }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (const Message& m : messages) codes.push_back(m.code);
        return codes;
    }
};

// Records every call that reaches it as a short text.
class RecordingCore : public ZOldPluginCore {
public:
    // Both pointers are borrowed and may be null. A given flag must outlive the core, because the
    // destructor writes it.
    RecordingCore(ZEffect* effect, std::vector<std::string>* log, bool* deleted = nullptr)
        : ZOldPluginCore(effect), mLog(log), mDeleted(deleted) {}
    ~RecordingCore() override {
        if (mDeleted) *mDeleted = true;
    }
    // Forwards to the base before logging, unlike SetChannels, SetBypass and the DoSet overrides,
    // which log and stop there.
    void SetVuBuffer(ZVuBuffer* b) override {
        ZOldPluginCore::SetVuBuffer(b);
        Log(b ? "vu" : "vu null");
    }
    void SetMidiEvent(ZMidiEvent* b) override {
        ZOldPluginCore::SetMidiEvent(b);
        Log(b ? "midi" : "midi null");
    }
    void SetChannels(int32_t in, int32_t out) override {
        Log("channels " + std::to_string(in) + " " + std::to_string(out));
    }
    void SetBypass(bool on) override { Log(on ? "bypass 1" : "bypass 0"); }
    // The fraction is cut off: 44100.0 logs "rate 44100".
    void DoSetSampleRate(double r) override { Log("rate " + std::to_string(int(r))); }
    void DoSetMaxBlockSize(int32_t n) override { Log("block " + std::to_string(n)); }
    void DoSetProgram(int32_t p) override { Log("program " + std::to_string(p)); }
    void DoSetParameter(int32_t i, float v) override { Log("param " + std::to_string(i) + " " + Text(v)); }
    // The bytes print as decimal numbers: 0x90, 60, 100 with t = 0 logs "midi 144 60 100 @0".
    void MidiMessage(uint8_t s, uint8_t d1, uint8_t d2, int32_t t) override {
        Log("midi " + std::to_string(s) + " " + std::to_string(d1) + " " + std::to_string(d2) + " @" +
            std::to_string(t));
    }
    // Process and ProcessBypassed return different numbers, 5 and 6, so the result alone tells
    // which of them ran.
    int32_t Process(WMQ_ProcessData&) override {
        Log("process");
        return 5;
    }
    int32_t ProcessBypassed(WMQ_ProcessData&) override {
        Log("bypassed");
        return 6;
    }
    int32_t NegotiateChannels(int32_t* in, int32_t* out) override {
        Log("negotiate");
        return ZOldPluginCore::NegotiateChannels(in, out);
    }
    ZVuBuffer* Vu() const { return mVuBuffer; }
    ZMidiEvent* Midi() const { return mMidiEvent; }

private:
    // %g keeps the log texts short: 0.5f becomes "0.5", where std::to_string would give
    // "0.500000".
    static std::string Text(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    void Log(const std::string& s) {
        if (mLog) mLog->push_back(s);
    }
    std::vector<std::string>* mLog;
    bool* mDeleted;
};

// Counts completed sweeps and sees the bulk-update flag of every parameter call.
class CountingEffect : public ZOldEffect {
public:
    using ZOldEffect::ZOldEffect;
    int sweeps = 0;
    std::vector<int32_t> programs;
    std::vector<bool> bulkDuringSet;
    void OnAllParametersSet() override { ++sweeps; }
    void OnProgramChanged(int32_t p) override { programs.push_back(p); }
    // The flag is read before the base handles the value, so each entry shows the state at the
    // start of its call.
    void OnSetParameter(int32_t index, float value) override {
        bulkDuringSet.push_back(IsBulkUpdate());
        ZOldEffect::OnSetParameter(index, value);
    }
};

// Reports its own destruction, so a test can see when the storage is deleted. Unlike RecordingCore
// it has no null check: deleted must point to a live bool.
class TrackedStorage : public ZParameterStorageBase {
public:
    explicit TrackedStorage(bool* deleted) : mDeleted(deleted) {}
    ~TrackedStorage() override { *mDeleted = true; }

private:
    bool* mDeleted;
};

inline const ZDisplayFunctions kPlainFunctions = {nullptr, nullptr, nullptr};
// The null entry ends the list; the three texts match the Mode range 0..2.
inline const char* const kModeTexts[] = {"A", "B", "C", nullptr};
inline const char* const kOnOffTexts[] = {"Off", "On", nullptr};

// This order ties together the rows of kTable and the columns of both programs. kParameterCount
// sizes them, so it must stay last.
enum { kGain, kMode, kOn, kParameterCount };

// Gain -20..20 dB linear (plain = -20 + 40 x), a three-item list, a switch.
inline const ZParameterTableEntry kTable[kParameterCount] = {
    {kZParameterContinuous, -20.0f, 20.0f, 0.0f, "Gain", "dB", &kDisplayFixed6_2Linear, nullptr, 0, 0},
    {kZParameterList, 0.0f, 2.0f, 0.0f, "Mode", "", &kPlainFunctions, kModeTexts, 0, 0},
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "On", "", &kPlainFunctions, kOnOffTexts, kZParameterIsBypass, 0},
};
inline const float kProgram0[kParameterCount] = {0.0f, 2.0f, 1.0f};
// Programs hold plain values, not 0..1: a gain of 10 dB corresponds to x = (10 + 20) / 40 = 0.75.
inline const float kProgram1[kParameterCount] = {10.0f, 0.0f, 0.0f};
inline const ZBankTableEntry kBanks[] = {{"First", kProgram0}, {"Second", kProgram1}};

}  // namespace wmqtest
