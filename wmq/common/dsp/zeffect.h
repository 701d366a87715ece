// The framework's model of one running effect instance. It owns the product's DSP core,
// parameter storage, meter buffer and MIDI buffer, keeps the processing settings, applies
// parameter values to storage and core, runs one audio block and reports every change of
// member or setting to its wrapper as a numbered message.
//
// Threads: Process, ProcessBuffers, PreProcess, PostProcess, AddMidiMessage and SetBypass
// run on the audio thread and never lock or allocate. SetParameter, GetParameter and
// QueryObject may come from the UI thread at the same time; the parameter value list and
// the bypass flag are relaxed atomics. Members and settings are exchanged only while the
// host has processing stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/wmqprocessdata.h"
#include "dsp/zeffectwrapper.h"
#include "dsp/zresult.h"

class ZPluginCore;
class ZParameterStorageBase;
class ZVuBuffer;
class ZMidiEvent;
class ZStream;
struct ZParameterTableEntry;
struct ZBankTableEntry;

// Message codes sent through SendToWrapper; the same numbers name the members and settings
// answered by QueryObject.
enum ZEffectMessage : int32_t {
    kZEffectSelf = 0,
    kZEffectPluginCore = 1,
    kZEffectParameterStorage = 2,
    kZEffectVuBuffer = 3,
    kZEffectMidiEvent = 4,
    kZEffectSampleRate = 5,
    kZEffectMaxBlockSize = 6,
    kZEffectCoreEventA = 7,
    kZEffectCoreEventB = 8,
    kZEffectBypass = 9,
    kZEffectMeterOffset = 10,
    kZEffectProcessContext = 11,
    kZEffectParameterRefresh = 12,
    kZEffectInputChannels = 13,
    kZEffectHostName = 14,
    kZEffectProductMessage = 10000
};

class ZEffect {
public:
    explicit ZEffect(ZEffectWrapper* inEffectWrapper);
    ZEffect(const ZEffect&) = delete;
    ZEffect& operator=(const ZEffect&) = delete;

    // Frees the value lists only: the owner calls Terminate first.
    virtual ~ZEffect();
    virtual ZEffectWrapper* GetEffectWrapper();
    virtual void Initialize();
    // Deletes core, storage, VU and MIDI buffer in this order, each with its message.
    virtual void Terminate();
    virtual void AttachPluginCore(ZPluginCore* core);
    virtual void AttachParameterStorage(ZParameterStorageBase* storage, const ZParameterTableEntry* parameters,
                                        const ZBankTableEntry* programs, int32_t numPrograms,
                                        int32_t numParameters);
    virtual void CreateVuBuffer(int32_t numChannels);
    virtual void DeleteVuBuffer();
    virtual void CreateMidiEvent();
    virtual void DeleteMidiEvent();
    virtual bool ReceiveFromEditor(int32_t code, void* data);
    // Writes a member or setting to out by code; false for a null out or an unknown code.
    virtual bool QueryObject(int32_t code, void* out);
    virtual bool SendToWrapper(int32_t code, void* data);
    virtual bool SendToWrapper2(int32_t code, void* data);
    // Audio thread. Result of the core's step, 0 without core.
    virtual int32_t Process(WMQ_ProcessData& data);
    // Audio thread: a block from raw 32-bit channel buffers, on the stored channel pair.
    virtual void ProcessBuffers(float** inputs, float** outputs, int32_t frames);
    virtual void SetChannels(int32_t numInputs, int32_t numOutputs);
    // 0 when the pair is the stored one or was accepted; 2 when the core adjusted it.
    virtual int32_t NegotiateChannels(int32_t* numInputs, int32_t* numOutputs);
    // Audio thread.
    virtual void AddMidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset);
    virtual void ForwardToCore(int32_t code, int32_t value, void* data);
    virtual void SetBulkUpdate(bool on);
    virtual bool IsBulkUpdate();
    // Any thread. Index 0, 1, ..., n-1 in a row ends in one OnAllParametersSet.
    virtual void SetParameter(int32_t index, float value);
    virtual float GetParameter(int32_t index);
    virtual void SetProgram(int32_t program);
    virtual void SetSampleRate(double rate);
    virtual void SetSampleSize(int32_t size);
    virtual void SetMaxBlockSize(int32_t size);
    // Audio or UI thread.
    virtual void SetBypass(bool on);
    virtual void SetMeterOffset(int32_t offset);
    virtual int32_t SetActive(bool on);
    virtual void CoreEventA();
    virtual void CoreEventB();
    virtual void PreProcess() {}
    virtual uint32_t GetLatencySamples();
    virtual uint32_t GetTailSamples();
    virtual void UpdateParameter(int32_t index);
    virtual void GetProcessContext(WMQ_ProcessContext* out);
    // out holds kWMQ_HostNameSize bytes.
    virtual int32_t GetHostName(char* out);
    virtual int32_t GetStateSize() { return 0; }
    virtual void SaveState(ZStream* /*stream*/) {}
    virtual void LoadState(ZStream* /*stream*/) {}
    virtual int32_t ReservedA() { return kZResultError; }
    virtual int32_t ReservedB() { return kZResultError; }
    virtual int32_t GetSideChainWidth(int32_t numMainChannels, int32_t* width);
    // Audio thread, after Process.
    virtual void PostProcess(WMQ_ProcessData& data);
    virtual bool HasXmlRepresentation() { return false; }
    virtual int32_t WriteXmlRepresentation(ZStream* /*stream*/) { return kZResultError; }
    virtual bool CanProcess64();
    virtual void OnInitialize() {}
    virtual void OnTerminate() {}
    // Replacement rule: the same object again does nothing; otherwise the old one is
    // deleted, the new one stored and its message sent.
    virtual void SetPluginCore(ZPluginCore* core);
    virtual void SetParameterStorage(ZParameterStorageBase* storage);
    virtual void SetVuBuffer(ZVuBuffer* buffer);
    virtual void SetMidiEvent(ZMidiEvent* buffer);
    virtual ZVuBuffer* NewVuBuffer(int32_t numChannels);
    virtual ZMidiEvent* NewMidiEvent();
    virtual void OnSetParameter(int32_t index, float value);
    virtual float DoGetParameter(int32_t index);
    virtual void OnProgramChanged(int32_t /*program*/) {}
    virtual void OnAllParametersSet() {}
    virtual void ApplyNormalizedValue(int32_t index, float value);
    virtual void ApplyPlainValue(int32_t index, float value);
    virtual void ApplySwitchValue(int32_t index, bool on);
    virtual void ApplyListIndex(int32_t index, int32_t item);

    // Direct access for products and adapters (not part of the message protocol).
    ZPluginCore* GetPluginCore() const { return mPluginCore; }
    ZParameterStorageBase* GetParameterStorage() const { return mParameterStorage; }
    ZVuBuffer* GetVuBuffer() const { return mVuBuffer; }
    ZMidiEvent* GetMidiEvent() const { return mMidiEvent; }
    bool GetBypass() const;
    int32_t GetInputChannels() const { return mInputChannels; }
    int32_t GetOutputChannels() const { return mOutputChannels; }

protected:
    // Reports a null wrapper; true when there is one.
    bool CheckWrapper(int32_t line);
    // Output channels past the first `fed` input channels (a core takes at most its maximum
    // output count) are silence before the core runs.
    static void SilenceUnfedOutputs(WMQ_ProcessData& data, int32_t fed);

    ZEffectWrapper* mEffectWrapper;
    ZPluginCore* mPluginCore = nullptr;
    ZParameterStorageBase* mParameterStorage = nullptr;
    ZVuBuffer* mVuBuffer = nullptr;
    ZMidiEvent* mMidiEvent = nullptr;
    std::vector<float> mProgramValues;
    std::vector<float> mParameterValues;  // accessed through atomic_ref
    bool mSweep = false;                  // accessed through atomic_ref
    int32_t mLastParameterIndex = 0;      // accessed through atomic_ref
    int32_t mInputChannels = 1;
    int32_t mOutputChannels = 1;
    double mSampleRate = 44100.0;
    int32_t mSampleSize = 0;
    int32_t mMaxBlockSize = 1024;
    bool mBypass = false;  // accessed through atomic_ref
    int32_t mMeterOffset = 0;
    int32_t mBulkUpdate = 0;
};
