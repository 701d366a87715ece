// A stand-in for the interface-model plug-ins, built as a module the host double loads: one
// processor class per kind (the extension's table ids) and one controller class. Each object
// logs what it is asked through a hook the test installs, so tests see what the extension
// does to its hosted instances. The processor writes its input points back as output
// changes, as the real ones publish their meters.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "extbase/modulefactory.h"
#include "hwlink/teskar.h"
#include "interfaces/iaudioprocessor.h"
#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"
#include "interfaces/imessage.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

using LogHook = void (*)(const char*);
// Starts null, so objects can be made and used before a test installs a hook; their lines are then
// dropped. Atomic because the hook may be swapped on one thread while objects log on another.
std::atomic<LogHook> gLog{nullptr};

// The hook is read once into a local, so clearing gLog between the check and the call cannot lead
// to a call through null. The text lives only for the duration of the call; a hook that wants to
// keep it must copy it.
void Log(const std::string& line) {
    if (LogHook hook = gLog) hook(line.c_str());
}

const FUID kControllerClass(0x5B3E7A5F, 0x4C214F0B, 0x9A612D7E, 0x10C4585F);

// Reference count shared by both classes. It starts at 1, so a new object already belongs to
// whoever created it and the create functions add no reference. The object is deleted through
// Self, its concrete type, so the interfaces need no virtual destructor.
template <class Self>
struct Counted {
    std::atomic<int32> refs{1};
    uint32 up() { return uint32(++refs); }
    uint32 down(Self* self) {
        // Kept in a local because the delete below also destroys this counter, which is a member
        // of the object; reading refs afterwards would touch freed memory.
        const int32 left = --refs;
        if (left == 0) delete self;
        return uint32(left);
    }
};

class Processor final : public IComponent, public IAudioProcessor, public Link::ITeskarPlugin, public Qpn::IConnectionPoint {
public:
    explicit Processor(int32 kind) : kind_(kind) {}
    // Each interface is a separate base with its own address, so the cast must name the one asked
    // for. FUnknown is answered through IComponent every time, which gives the object one stable
    // identity pointer that callers can compare.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        const FUID a = FUID::fromTUID(iid);
        if (a == FUnknown::iid || a == IPluginBase::iid || a == IComponent::iid) *obj = static_cast<IComponent*>(this);
        else if (a == IAudioProcessor::iid) *obj = static_cast<IAudioProcessor*>(this);
        else if (a == Link::ITeskarPlugin::iid) *obj = static_cast<Link::ITeskarPlugin*>(this);
        else if (a == Qpn::IConnectionPoint::iid) *obj = static_cast<Qpn::IConnectionPoint*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        // The pointer handed out carries its own reference, so each successful query must be
        // matched by a release.
        addRef();
        return kResultOk;
    }
    uint32 XH_COMCALL addRef() override { return count_.up(); }
    uint32 XH_COMCALL release() override { return count_.down(this); }

    // The comma runs the logging call, which returns nothing, and then yields kResultOk. The other
    // logged calls here use the same form.
    tresult XH_COMCALL initialize(FUnknown*) override { return say("initialize"), kResultOk; }
    tresult XH_COMCALL terminate() override { return say("terminate"), kResultOk; }
    // Gives the id under which the class table registers the controller, so a host can ask the
    // same factory for the matching controller.
    tresult XH_COMCALL getControllerClassId(TUID id) override {
        std::memcpy(id, kControllerClass.toTUID(), 16);
        return kResultOk;
    }
    tresult XH_COMCALL setIoMode(IoMode) override { return kResultOk; }
    // No buses at all, which is why getBusInfo and getBusArrangement refuse every index.
    int32 XH_COMCALL getBusCount(MediaType, BusDirection) override { return 0; }
    tresult XH_COMCALL getBusInfo(MediaType, BusDirection, int32, BusInfo*) override { return kResultFalse; }
    tresult XH_COMCALL getRoutingInfo(RoutingInfo*, RoutingInfo*) override { return kResultFalse; }
    tresult XH_COMCALL activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult XH_COMCALL setActive(TBool state) override { return say(state ? "active" : "inactive"), kResultOk; }
    tresult XH_COMCALL setState(IBStream*) override { return kResultOk; }
    // The whole state is the kind as four raw bytes in native byte order.
    // Controller::setComponentState reads the same four bytes, so a test can see whether the host
    // carried the state across. Change the two together.
    tresult XH_COMCALL getState(IBStream* s) override {
        int32 written = 0;
        return s->write(&kind_, 4, &written);
    }

    tresult XH_COMCALL setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override {
        return kResultOk;
    }
    tresult XH_COMCALL getBusArrangement(BusDirection, int32, SpeakerArrangement*) override { return kResultFalse; }
    tresult XH_COMCALL canProcessSampleSize(int32) override { return kResultOk; }
    uint32 XH_COMCALL getLatencySamples() override { return 0; }
    // For kind 2 with mode 0, sample size 0, blocks of 512 and 48000 Hz the log reads "kind 2:
    // setup 0 0 512 48000". The rate is printed without decimals.
    tresult XH_COMCALL setupProcessing(ProcessSetup* s) override {
        char line[96];
        std::snprintf(line, sizeof line, "setup %d %d %d %.0f", s->processMode, s->symbolicSampleSize,
                      s->maxSamplesPerBlock, s->sampleRate);
        return say(line), kResultOk;
    }
    tresult XH_COMCALL setProcessing(TBool state) override { return say(state ? "processing on" : "processing off"), kResultOk; }
    // Looks at parameter changes only and leaves the audio buffers alone. With a null or empty
    // input list nothing is logged, and the output list is not touched either, so such a block may
    // come without one.
    tresult XH_COMCALL process(ProcessData* d) override {
        IParameterChanges* in = d->inputParameterChanges;
        for (int32 i = 0; in && i < in->getParameterCount(); ++i) {
            IParamValueQueue* q = in->getParameterData(i);
            for (int32 p = 0; p < q->getPointCount(); ++p) {
                int32 offset = 0, index = 0;
                ParamValue v = 0;
                q->getPoint(p, &offset, &v);
                char line[96];
                // A point of parameter 5 at offset 10 with value 0.5 in a block of 64 gives
                // "process 64 samples: 5@10 = 0.50".
                std::snprintf(line, sizeof line, "process %d samples: %u@%d = %.2f", d->numSamples,
                              unsigned(q->getParameterId()), offset, v);
                say(line);
                // The echo goes out under the input id plus 0x10000000, so parameter 5 returns as
                // 0x10000005 and cannot be mistaken for the input. It is placed at offset 0
                // whatever the input offset was. index only satisfies the two out parameters; its
                // value is not used.
                d->outputParameterChanges->addParameterData(0x10000000u + q->getParameterId(), &index)
                    ->addPoint(0, v, &index);
            }
        }
        return kResultOk;
    }
    uint32 XH_COMCALL getTailSamples() override { return 0; }

    int32 XH_COMCALL getPluginKind() override { return kind_; }
    int32 XH_COMCALL getLinkVersion() override { return 1; }
    tresult XH_COMCALL setHardwareActive(TBool on) override { return say(on ? "hardware on" : "hardware off"), kResultOk; }
    // A null memory pointer means detach and is logged without a channel. The pointer is neither
    // stored nor referenced, so the caller's ownership is unaffected.
    tresult XH_COMCALL attachDeviceMemory(xh::client::IXHQuorvel* memory, uint16 channel, uint32) override {
        return say(memory ? "attach " + std::to_string(channel) : std::string("detach")), kResultOk;
    }
    void* XH_COMCALL getControllerHandler() override { return nullptr; }

    tresult XH_COMCALL connect(Qpn::IConnectionPoint*) override { return say("connect"), kResultOk; }
    tresult XH_COMCALL disconnect(Qpn::IConnectionPoint*) override { return say("disconnect"), kResultOk; }
    tresult XH_COMCALL notify(Qpn::IMessage*) override { return kResultOk; }

    // Runs from the release that takes the count to zero. A missing "gone" line therefore shows
    // that somebody still holds a reference. kind_ is still valid here, since members are
    // destroyed after this body.
    ~Processor() { say("gone"); }

private:
    // Prefixes the kind so that lines of several hosted processors can be told apart, for example
    // "kind 3: active".
    void say(const std::string& what) { Log("kind " + std::to_string(kind_) + ": " + what); }
    int32 kind_;
    Counted<Processor> count_;
};

// Logs under the fixed prefix "controller: " because one class serves all kinds; only the
// component state tells it which processor it belongs to.
class Controller final : public IEditController,
                         public Qpn::IConnectionPoint,
                         public Link::ITeskarPluginController,
                         public Link::IExternalEffectUsingHVL {
public:
    // Same scheme as the processor's, with IEditController as the identity that FUnknown is
    // answered with.
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        const FUID a = FUID::fromTUID(iid);
        if (a == FUnknown::iid || a == IPluginBase::iid || a == IEditController::iid) *obj = static_cast<IEditController*>(this);
        else if (a == Qpn::IConnectionPoint::iid) *obj = static_cast<Qpn::IConnectionPoint*>(this);
        else if (a == Link::ITeskarPluginController::iid) *obj = static_cast<Link::ITeskarPluginController*>(this);
        else if (a == Link::IExternalEffectUsingHVL::iid) *obj = static_cast<Link::IExternalEffectUsingHVL*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 XH_COMCALL addRef() override { return count_.up(); }
    uint32 XH_COMCALL release() override { return count_.down(this); }
    // Returns the stored pointer without adding a reference. As it passes through void*, the
    // caller has to cast it back to exactly IComponentHandler*.
    void* XH_COMCALL getComponentHandler() override { return handler_; }
    tresult XH_COMCALL connectHostService() override { return Log("controller: host service"), kResultOk; }
    tresult XH_COMCALL getHvlVersion(float* version) override {
        if (version) *version = 1.0f;
        return kResultOk;
    }
    tresult XH_COMCALL initialize(FUnknown*) override { return Log("controller: initialize"), kResultOk; }
    tresult XH_COMCALL terminate() override { return Log("controller: terminate"), kResultOk; }
    tresult XH_COMCALL setComponentState(IBStream* s) override {
        // -1 is no kind in the class table, so a stream that delivers nothing shows up in the log
        // as state -1.
        int32 kind = -1, read = 0;
        s->read(&kind, 4, &read);
        Log("controller: component state " + std::to_string(kind));
        return kResultOk;
    }
    tresult XH_COMCALL setState(IBStream*) override { return kResultOk; }
    tresult XH_COMCALL getState(IBStream*) override { return kResultOk; }
    int32 XH_COMCALL getParameterCount() override { return 0; }
    tresult XH_COMCALL getParameterInfo(int32, ParameterInfo*) override { return kResultFalse; }
    tresult XH_COMCALL getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult XH_COMCALL getParamValueByString(ParamID, TChar*, ParamValue*) override { return kResultFalse; }
    // With no parameters there is no range to convert to, so values pass through unchanged in both
    // directions.
    ParamValue XH_COMCALL normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue XH_COMCALL plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue XH_COMCALL getParamNormalized(ParamID) override { return 0; }
    // The id is printed in hexadecimal, so the processor's echo of parameter 5 at 0.5 reads
    // "controller: output 10000005 = 0.50".
    tresult XH_COMCALL setParamNormalized(ParamID id, ParamValue v) override {
        char line[64];
        std::snprintf(line, sizeof line, "controller: output %X = %.2f", unsigned(id), v);
        Log(line);
        return kResultOk;
    }
    tresult XH_COMCALL setComponentHandler(IComponentHandler* h) override {
        // The new handler is referenced before the old one is released; otherwise setting the same
        // handler again could destroy it in between. Null clears the handler.
        if (h) h->addRef();
        if (handler_) handler_->release();
        handler_ = h;
        Log(h ? "controller: handler set" : "controller: handler cleared");
        return kResultOk;
    }
    IPlugView* XH_COMCALL createView(FIDString) override { return Log("controller: view asked"), nullptr; }
    tresult XH_COMCALL connect(Qpn::IConnectionPoint*) override { return Log("controller: connect"), kResultOk; }
    tresult XH_COMCALL disconnect(Qpn::IConnectionPoint*) override { return Log("controller: disconnect"), kResultOk; }
    tresult XH_COMCALL notify(Qpn::IMessage*) override { return kResultOk; }

    // Drops the reference still held when the host never cleared the handler.
    ~Controller() {
        if (handler_) handler_->release();
    }

private:
    IComponentHandler* handler_ = nullptr;
    Counted<Controller> count_;
};

// The create callback receives only a context pointer, so the kind is baked in as a template
// argument, giving each kind its own plain function. The caller owns the single reference of the
// result.
template <int Kind>
FUnknown* createProcessor(void*) {
    // FUnknown is a base several times over, so the cast goes through IComponent, the same path
    // queryInterface uses.
    return static_cast<IComponent*>(new Processor(Kind));
}

FUnknown* createController(void*) {
    return static_cast<IEditController*>(new Controller);
}

// Entries differ only in id, category and name; the remaining fields are the same for all.
PClassInfo2 info(const TUID& cid, const char8* category, const char8* name) {
    return PClassInfo2(cid, 0x7FFFFFFF, category, name, 0, "", "Kestrafin Media Technologies", "1.0.0", "QPN 3.6.9");
}

}  // namespace

const Ext::ModuleClasses& Ext::moduleClasses() {
    using xh::ids::link::kClsidLinkedProcessors;
    // Built on the first call and before entries, which reads these ids. Taking them from the
    // extension's own table keeps both sides in step; the index here must match the kind chosen
    // below.
    static const FUID ids[9] = {FUID(kClsidLinkedProcessors[0]), FUID(kClsidLinkedProcessors[1]),
                                FUID(kClsidLinkedProcessors[2]), FUID(kClsidLinkedProcessors[3]),
                                FUID(kClsidLinkedProcessors[4]), FUID(kClsidLinkedProcessors[5]),
                                FUID(kClsidLinkedProcessors[6]), FUID(kClsidLinkedProcessors[7]),
                                FUID(kClsidLinkedProcessors[8])};
    // Kinds as the plug-ins answer them: Hall 2, Room 3, Plate 4, strips 0 and 1, amps 5-8.
    static const ModuleClass entries[] = {
        {info(ids[0].toTUID(), "Audio Module Class", "Sorvo Hall"), &createProcessor<2>, nullptr},
        {info(ids[1].toTUID(), "Audio Module Class", "Sorvo Room"), &createProcessor<3>, nullptr},
        {info(ids[2].toTUID(), "Audio Module Class", "Sorvo Plate"), &createProcessor<4>, nullptr},
        {info(ids[3].toTUID(), "Audio Module Class", "Kaleo Strip [m]"), &createProcessor<0>, nullptr},
        {info(ids[4].toTUID(), "Audio Module Class", "Kaleo Strip [s]"), &createProcessor<1>, nullptr},
        {info(ids[5].toTUID(), "Audio Module Class", "Tubeline - CLEAN"), &createProcessor<5>, nullptr},
        {info(ids[6].toTUID(), "Audio Module Class", "Tubeline - CRUNCH"), &createProcessor<6>, nullptr},
        {info(ids[7].toTUID(), "Audio Module Class", "Tubeline - LEAD"), &createProcessor<7>, nullptr},
        {info(ids[8].toTUID(), "Audio Module Class", "Tubeline - DRIVE"), &createProcessor<8>, nullptr},
        {info(kControllerClass.toTUID(), "Component Controller Class", "Linked Controller"), &createController, nullptr},
    };
    // 10 is nine processors plus the controller and must follow the length of entries. Static,
    // because the caller gets a reference and classes refers to entries.
    static const ModuleClasses classes{entries, 10};
    return classes;
}

// C linkage keeps the exported name plain, so a test can look it up in the loaded module. Null
// silences the log. A hook must stay callable while any object lives, since processors log from
// their destructor too.
extern "C" XH_EXPORT void LinkedDoubleSetLog(LogHook hook) {
    gLog = hook;
}
