// The controller adapter: the QPN3 edit controller of every framework plug-in. It has no
// parameter model of its own: from the effect whose address the processor adapter sends it
// builds one host parameter per storage parameter, one read-only meter parameter per meter
// channel and, for products that take MIDI, 130 read-only MIDI-controller parameters, plus the
// storage's units. Host values go straight into the shared effect; values the effect changes
// on its own go back to the host as automatic edits; editor edits become gestures, kept in
// the controller's gesture book. A 20 ms timer ends gestures 2000 ms after their last change
// (gui/ztiming.h) and passes a bypass changed by process on to the editor. Meter values
// arrive as parameter changes and land in the controller's own meter buffer, which the
// editor reads.
//
// Threads: every entry point runs on the host's UI thread (host calls, connection messages,
// editor calls and the timer). The timer runs on the host's run loop when the host context
// offers one, else on the GUI kit's platform timer. Gesture times come from the run loop's
// clock, the system's tick count, or a clock a test installs.
#pragma once

#include <cstdint>
#include <vector>

#include "interfaces/ihostrunloop.h"
#include "interfaces/imidimapping.h"
#include "interfaces/ixmlrepresentation.h"
#include "qpn/units.h"
#include "qpngui/lib/qpnguibase.h"
#include "zqpn3gesturebook.h"

class ZEffect;
class ZParameterStorageBase;
class ZVuBuffer;
class ZWmqFactory;

namespace QPNGUI {
class CQPNGUITimer;
}

// What the controller needs of an editor view; the editor view adapter implements it.
class ZQpn3EditorViewLink {
public:
    virtual void SetMeterActive(bool active) = 0;
    // A host or editor value reached the controller; views may ignore it.
    virtual void ParameterChanged(Kestrafin::Qpn::ParamID id, Kestrafin::Qpn::ParamValue value) = 0;

protected:
    ~ZQpn3EditorViewLink() = default;
};

// Milliseconds for gesture time stamps, wrapping at 32 bits.
class ZQpn3Clock {
public:
    virtual uint32_t NowMs() = 0;

protected:
    ~ZQpn3Clock() = default;
};

class ZQpn3ControllerWrapper;

// Makes the editor view of a controller, with the product's editor from the framework
// factory; installed by the module's editor library so that the adapters link no GUI.
using ZQpn3EditorViewFactory = Kestrafin::IPlugView* (*)(ZQpn3ControllerWrapper& controller, ZWmqFactory* factory);

class ZQpn3ControllerWrapper : public Kestrafin::Qpn::EditControllerEx1,
                               public Kestrafin::Qpn::IMidiMapping,
                               public Kestrafin::Qpn::IXmlRepresentationController,
                               public Kestrafin::IHostTimerHandler {
public:
    using tresult = Kestrafin::tresult;
    using int32 = Kestrafin::int32;
    using ParamID = Kestrafin::Qpn::ParamID;
    using ParamValue = Kestrafin::Qpn::ParamValue;

    // restartComponent flags.
    static constexpr int32 kParamValuesChanged = 4;
    static constexpr int32 kParamTitlesChanged = 16;

    ZQpn3ControllerWrapper();
    ~ZQpn3ControllerWrapper() override;

    // IPluginBase
    tresult XH_COMCALL initialize(Kestrafin::FUnknown* context) override;
    tresult XH_COMCALL terminate() override;

    // IConnectionPoint
    tresult XH_COMCALL notify(Kestrafin::Qpn::IMessage* message) override;

    // IEditController
    tresult XH_COMCALL setComponentState(Kestrafin::IBStream* state) override;
    tresult XH_COMCALL setState(Kestrafin::IBStream* state) override;
    tresult XH_COMCALL getState(Kestrafin::IBStream* state) override;
    tresult XH_COMCALL setParamNormalized(ParamID id, ParamValue value) override;
    // The "editor" view, when the module has editor views; null for any other name.
    Kestrafin::IPlugView* XH_COMCALL createView(Kestrafin::FIDString name) override;
    // Process-wide; null removes editor views.
    static void SetEditorViewFactory(ZQpn3EditorViewFactory factory);
    void editorAttached(Kestrafin::IPlugView* view) override;
    void editorRemoved(Kestrafin::IPlugView* view) override;

    // IMidiMapping: controllers 0..129 to 0x20000000 + number for products that take MIDI.
    tresult XH_COMCALL getMidiControllerAssignment(int32 busIndex, Kestrafin::int16 channel,
                                                   Kestrafin::Qpn::CtrlNumber midiControllerNumber,
                                                   ParamID& id) override;

    // IXmlRepresentationController: the "Generic" representation, when the effect has one.
    tresult XH_COMCALL getXmlRepresentationStream(Kestrafin::Qpn::RepresentationInfo& info,
                                                  Kestrafin::IBStream* stream) override;

    // IHostTimerHandler: the gesture timer on the host's run loop.
    void XH_COMCALL onTimer() override;

    virtual tresult SendBinaryMessage(const char* messageId, const char* attributeId, const void* data,
                                      Kestrafin::uint32 size);
    virtual void AddEditorView(ZQpn3EditorViewLink* view);
    virtual void RemoveEditorView(ZQpn3EditorViewLink* view);
    virtual void BuildUnits(ZParameterStorageBase* storage);
    // Binds the parameter objects to a storage rebuilt for another channel count; a storage
    // whose parameter count does not match is reported and the list is rebuilt.
    virtual void RebindStorage(ZParameterStorageBase* storage);
    // Tells the host that the parameters' titles and values changed (a rebound storage).
    void TellHostParametersChanged();
    virtual void BuildParameters(ZParameterStorageBase* storage);
    virtual void SetParamFromGui(ParamID id, float value);
    virtual void SetEffect(ZEffect* effect);
    virtual void SetStorage(ZParameterStorageBase* storage);
    virtual void BeginGuiEdit(int32 id);
    virtual void EndGuiEdit(int32 id);
    virtual void EndAllGuiEdits();
    virtual void BeginAutoEdit(int32 id);
    virtual void EndAutoEdit(int32 id);
    virtual void EndAllAutoEdits();
    virtual void SetProcessorActive(bool active);
    virtual bool IsProcessorActive();
    // The editor pushes storage values to the host: one index, or -1 for every value that
    // differs from the host parameter.
    virtual void ReportParameter(int32 index);
    virtual bool SendToEffect(int32_t code, void* data);
    // Code 3: the controller's own meter buffer; other codes: the effect's answer.
    virtual bool QueryObject(int32_t code, void* out);

    // Ends overdue gestures and passes a changed bypass on; the timer's work.
    virtual void OnTimerFired();
    // A clock of the caller's (not owned); null returns to the default.
    void SetClock(ZQpn3Clock* clock) { mClock = clock; }
    uint32_t NowMs();

    ZEffect* GetEffect() const { return mEffect; }
    ZWmqFactory* GetWmqFactory() const { return mWmqFactory; }
    ZParameterStorageBase* GetStorage() const { return mStorage; }
    ZVuBuffer* GetVuBuffer() const { return mVuBuffer; }
    ZQpn3EditorViewLink* GetAttachedView() const { return mAttachedView; }
    int32_t GetChannelCount() const { return mChannelCount; }
    const std::vector<int32>& GetGuiEdits() const { return mGestures.GuiEdits(); }
    const std::vector<int32>& GetAutoEdits() const { return mGestures.AutoEdits(); }
    bool IsTimerRunning() const;

    tresult XH_COMCALL queryInterface(const Kestrafin::TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(EditControllerEx1)
    KESTRAFIN_OBJ_METHODS(ZQpn3ControllerWrapper, EditControllerEx1)

private:
    // The kit timer's target: its notification is the timer's tick.
    class TimerTarget : public QPNGUI::CBaseObject {
    public:
        explicit TimerTarget(ZQpn3ControllerWrapper& owner) : mOwner(owner) {}
        CMessageResult notify(CBaseObject* sender, QPNGUI::IdStringPtr message) override;

    private:
        ZQpn3ControllerWrapper& mOwner;
    };

    // The gesture book's way to the host's component handler.
    class GestureHost : public ZQpn3GestureBook::Host {
    public:
        explicit GestureHost(ZQpn3ControllerWrapper& owner) : mOwner(owner) {}
        void BeginHostEdit(int32_t id) override { mOwner.beginEdit(ParamID(id)); }
        void EndHostEdit(int32_t id) override { mOwner.endEdit(ParamID(id)); }

    private:
        ZQpn3ControllerWrapper& mOwner;
    };

    void StartTimer(Kestrafin::FUnknown* context);
    void StopTimer();
    // Tells the host and the parameter object about a storage value: one more change of the
    // parameter's open gesture, else a whole gesture of its own.
    void ReportValue(int32 index, float value);
    void ResendBypass();

    ZWmqFactory* mWmqFactory = nullptr;
    ZVuBuffer* mVuBuffer = nullptr;
    ZEffect* mEffect = nullptr;
    ZParameterStorageBase* mStorage = nullptr;
    std::vector<ZQpn3EditorViewLink*> mEditorViews;
    TimerTarget mTimerTarget{*this};
    QPNGUI::CQPNGUITimer* mKitTimer = nullptr;
    Kestrafin::IPtr<Kestrafin::IHostRunLoop> mRunLoop;
    ZQpn3Clock* mClock = nullptr;
    int32_t mChannelCount = 1;
    bool mReentry = false;
    std::vector<float> mValueCache;
    GestureHost mGestureHost{*this};
    ZQpn3GestureBook mGestures{mGestureHost};
    ZQpn3EditorViewLink* mAttachedView = nullptr;
    bool mProcessorActive = true;
    // The bypass the editor was last told about.
    bool mShownBypass = false;
};
