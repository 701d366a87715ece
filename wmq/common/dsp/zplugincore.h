// Base of every product's DSP core. The effect owns the core and drives it: it hands it the
// meter and MIDI buffers, the processing settings, every parameter value in plain form and
// each audio block. The base supplies the defaults: empty hooks, a copy-through bypass, the
// silence short-cut, the application of the block's parameter-change list and the channel
// negotiation for cores of up to two equal channels.
//
// Threads: the processing steps, ApplyParameterChanges and UpdateSilenceState run on the
// audio thread and never lock or allocate; SetParameter may also come from the UI thread.
#pragma once

#include <cstdint>

#include "dsp/wmqprocessdata.h"
#include "dsp/zresult.h"

class ZEffect;
class ZVuBuffer;
class ZMidiEvent;
class ParameterChangeList;

// Output at or above this magnitude (about 2^-30) ends the silence short-cut.
inline constexpr double kZSilenceThreshold = 9.3132257462e-10;

class ZPluginCore {
public:
    explicit ZPluginCore(ZEffect* inEffect);
    ZPluginCore(const ZPluginCore&) = delete;
    ZPluginCore& operator=(const ZPluginCore&) = delete;

    virtual ~ZPluginCore();
    virtual void SetVuBuffer(ZVuBuffer* buffer) { mVuBuffer = buffer; }
    virtual void SetMidiEvent(ZMidiEvent* buffer) { mMidiEvent = buffer; }
    virtual void SetBypass(bool /*on*/) {}
    // OnActivate or OnDeactivate; 0.
    virtual int32_t SetActive(bool on);
    // Raw-buffer processing hook.
    virtual void ProcessBuffers(float** /*inputs*/, float** /*outputs*/, int32_t /*numSamples*/) {}
    // Copies every channel the block has on both sides (see SetCopyChannels); a NaN or
    // infinite sample is written as silence.
    virtual void CopyThrough(float** inputs, float** outputs, int32_t numSamples);
    // 32-bit blocks only: 999 for another sample size, with nothing touched.
    virtual int32_t Process(WMQ_ProcessData& data);
    virtual int32_t ProcessBypassed(WMQ_ProcessData& data);
    virtual void SetParameter(int32_t /*index*/, float /*plainValue*/) {}
    virtual void SetProgram(int32_t /*program*/) {}
    virtual void SetChannels(int32_t /*numInputs*/, int32_t /*numOutputs*/) {}
    virtual void SetSampleRate(double /*rate*/) {}
    virtual void SetMaxBlockSize(int32_t /*size*/) {}
    // Limits both counts to the maxima and makes the output count the input count; 0 when
    // the pair was accepted as asked, 2 when it was changed.
    virtual int32_t NegotiateChannels(int32_t* numInputs, int32_t* numOutputs);
    virtual int32_t GetMaxInputChannels() { return 2; }
    virtual int32_t GetMaxOutputChannels() { return 2; }
    virtual void HandleEventA() {}
    virtual void HandleEventB() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual uint32_t GetLatencySamples() { return 0; }
    virtual uint32_t GetTailSamples() { return 0xFFFFFFFFu; }
    // The effect has already stored the message in the MIDI buffer.
    virtual void MidiMessage(uint8_t /*status*/, uint8_t /*data1*/, uint8_t /*data2*/, int32_t /*sampleOffset*/) {}
    virtual void HandleForward(int32_t /*code*/, int32_t /*value*/, void* /*data*/) {}
    virtual bool CoreQueryA() { return false; }
    virtual bool CoreQueryB() { return false; }
    virtual void SetCoreFlag(bool on) { mCoreFlag = on; }
    virtual bool GetCoreFlag() { return mCoreFlag; }
    virtual bool CoreQueryC() { return false; }
    // Every point in adding order goes to the effect's SetParameter before the block.
    virtual int32_t ApplyParameterChanges(ParameterChangeList* list);
    virtual int32_t GetSideChainWidth(int32_t numMainChannels, int32_t* width);
    // After each block: decides whether later silent input may be short-cut.
    virtual int32_t UpdateSilenceState(WMQ_ProcessData& data);
    virtual void CopySilence(float** inputs, float** outputs, int32_t numSamples);
    virtual bool CanProcess64() { return false; }

    // How many channels CopyThrough and CopySilence copy: the smaller of a block's input
    // and output counts, at most GetMaxOutputChannels. Set from each record and, for raw
    // buffers, by the effect.
    void SetCopyChannels(int32_t numInputs, int32_t numOutputs);
    bool GetSilenceState() const { return mSilenceState; }

protected:
    ZEffect* mEffect;
    ZVuBuffer* mVuBuffer = nullptr;
    ZMidiEvent* mMidiEvent = nullptr;
    bool mCoreFlag = false;
    bool mSilenceState = false;

private:
    void CopyChannels(float** inputs, float** outputs, int32_t numSamples);

    int32_t mCopyChannels = 1;
};
