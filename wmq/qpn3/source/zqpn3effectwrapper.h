// The processor adapter: presents a framework effect to a QPN3 host as an audio processor.
// It builds the buses from the product description, has the product's framework factory
// create the effect, its storage and core, turns the host's parameter queues and events into
// the framework's parameter-change list and MIDI messages, runs the effect once per block,
// sends meter values to the controller as output parameter changes, and exchanges the
// effect's and the editor's addresses with the controller in connection-point messages.
//
// Threads: process runs on the host's audio thread and neither locks nor allocates (as long
// as a block brings at most 64 parameter points); every other host call and the connection
// messages come on the UI thread. The effect talks back through the ZEffectWrapper face on the
// thread of the effect operation; editor messages raised on the thread running process are
// refused (the controller's timer re-sends a changed bypass from the UI thread).
//
// Products derive from it only to add behaviour (the interface-model processors do); a plain
// product module gets it through CreateQpn3Processor.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsp/wmqprocessdata.h"
#include "dsp/zeffectwrapper.h"
#include "qpn/audioeffect.h"
#include "zqpn3presetstate.h"

class ZEffect;
class ZEditorLink;
class ZParameterStorageBase;
class ZWmqFactory;
class ParameterChangeList;

class ZQpn3EffectWrapper : public Kestrafin::Qpn::AudioEffect, public ZEffectWrapper {
public:
    using tresult = Kestrafin::tresult;
    using int32 = Kestrafin::int32;

    // Room of the parameter-change list, in points.
    static constexpr int32_t kChangeListCapacity = 64;
    // Bytes of the state header before the values.
    static constexpr int32_t kStateHeaderSize = ZQpn3PresetState::kMarkerSize;

    ZQpn3EffectWrapper();
    ~ZQpn3EffectWrapper() override;

    // IPluginBase
    tresult XH_COMCALL initialize(Kestrafin::FUnknown* context) override;
    tresult XH_COMCALL terminate() override;

    // IConnectionPoint
    tresult XH_COMCALL connect(Kestrafin::Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL disconnect(Kestrafin::Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL notify(Kestrafin::Qpn::IMessage* message) override;

    // IComponent
    tresult XH_COMCALL setActive(Kestrafin::TBool state) override;
    // "0000", the parameters as big-endian 32-bit floats, then the effect's own chunk.
    tresult XH_COMCALL getState(Kestrafin::IBStream* state) override;
    // Reads the header and every value before applying any: a short stream answers
    // kResultFalse and changes nothing.
    tresult XH_COMCALL setState(Kestrafin::IBStream* state) override;

    // IAudioProcessor
    tresult XH_COMCALL setBusArrangements(Kestrafin::Qpn::SpeakerArrangement* inputs, int32 numIns,
                                          Kestrafin::Qpn::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult XH_COMCALL canProcessSampleSize(int32 symbolicSampleSize) override;
    Kestrafin::uint32 XH_COMCALL getLatencySamples() override;
    tresult XH_COMCALL setupProcessing(Kestrafin::Qpn::ProcessSetup* setup) override;
    tresult XH_COMCALL process(Kestrafin::Qpn::ProcessData* data) override;
    Kestrafin::uint32 XH_COMCALL getTailSamples() override;

    // Sends data as a binary attribute of a new message to the controller.
    virtual tresult SendBinaryMessage(const char* messageId, const char* attributeId, const void* data,
                                      Kestrafin::uint32 size);

    // ZEffectWrapper
    bool SendToEditor(int32_t code, void* data) override;
    bool SendToEditor2(int32_t code, void* data) override;
    void UpdateParameter(int32_t index) override;
    void GetProcessContext(WMQ_ProcessContext* out) override;
    int32_t GetHostName(char* out) override;
    bool GetModulePath(char* buffer, int32_t length) override;

    // For products and tests.
    ZEffect* GetEffect() const { return mEffect; }
    ZParameterStorageBase* GetStorage() const { return mStorage; }
    // The editor connected last of those still connected; null without one.
    ZEditorLink* GetEditor() const { return mEditors.empty() ? nullptr : mEditors.back(); }
    size_t GetEditorCount() const { return mEditors.size(); }
    bool IsOffline() const { return mOffline; }
    bool HasSideChain() const { return mSideChain; }

protected:
    // Adds the side-chain bus the core asks for; kResultFalse when the core refuses or asks
    // for a width other than 1 or 2.
    tresult SetupSideChain(int32_t numMainChannels);
    // Host parameter queues to the change list, bypass and MIDI controllers.
    void ConvertParameterChanges(Kestrafin::Qpn::IParameterChanges* changes);
    void ConvertEvents(Kestrafin::Qpn::IEventList* events);
    void CopyProcessContext(const Kestrafin::Qpn::ProcessContext* context);
    // The flexible layout (channel setting 2).
    tresult SetFlexibleArrangements(Kestrafin::Qpn::SpeakerArrangement* inputs, int32 numIns,
                                    Kestrafin::Qpn::SpeakerArrangement* outputs, int32 numOuts);
    // Whether the calling thread is the one running process now.
    bool OnProcessThread() const;
    bool IsEditorConnected(ZEditorLink* editor) const;

    ZWmqFactory* mWmqFactory = nullptr;
    ZEffect* mEffect = nullptr;
    ZParameterStorageBase* mStorage = nullptr;
    // Every open editor of the effect (a host may show more than one), in connection order.
    std::vector<ZEditorLink*> mEditors;
    ParameterChangeList* mChangeList = nullptr;
    WMQ_ProcessContext mProcessContext{};
    int32_t mPreviousProcessMode = 0;
    bool mOffline = false;
    bool mSideChain = false;
    bool mKeepValues = false;
    std::atomic<std::thread::id> mProcessThread{};
};
