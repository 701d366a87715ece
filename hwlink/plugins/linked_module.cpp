// One interface-model plug-in module: the build's effect row (XH_LINK_ROW, a row of the effect
// class-id table) selects the framework effect, its core, the linked storage and the product
// description. The effect runs on the interface's DSP; the plug-in only keeps its parameters
// in device memory.
#include <cstdint>

#include "amp_model.h"
#include "interfaces/funknown.h"
#include "channel_strip.h"
#include "chstrip_parameters.h"
#include "old/zoldeffect.h"
#include "sreverb_core.h"
#include "sreverb_editor.h"
#include "sreverb_effect.h"
#include "sreverb_params.h"
#include "tubeline_core.h"
#include "xh/effect_class_ids.h"
#include "xh/link_ids.h"
#include "zampsimeditor.h"
#include "zchannel_stripeffect.h"
#include "zchannel_striplinkedstorage.h"
#include "znxstripeditor.h"
#include "xh/plugin_vendor.h"
#include "zpluginfo.h"
#include "zsreverblinkedstorage.h"
#include "ztubelinelinkedstorage.h"
#include "zwmqfactory.h"

#ifndef XH_LINK_ROW
#error "XH_LINK_ROW names the build's row of the effect class-id table"
#endif

namespace {

using namespace xh::ids::effects;
using namespace Kestrafin::Link;

constexpr EffectRow kRow = EffectRow(XH_LINK_ROW);
// A row outside the table stops the build here, before it can index kBuilds or make ReverbType
// negative.
static_assert(kRow >= kHallRow && kRow < kEffectRowCount);

// The lower bound asserted above makes one comparison enough. A row that is neither reverb nor
// strip is treated as an amplifier throughout.
constexpr bool kReverb = kRow <= kPlateRow;
constexpr bool kStrip = kRow == kStripMonoRow || kRow == kStripStereoRow;
constexpr bool kStereoStrip = kRow == kStripStereoRow;

struct Build {
    const char* name;  // the deliverable's name
    int32_t meters;    // the product's meter count
};

// Indexed by kRow, so the entries must keep the order of the effect rows. A row added without an
// entry here would still compile, with a null name and zero meters.
constexpr Build kBuilds[kEffectRowCount] = {
    {"XH-LN4-SORVO_HALL", 0},      {"XH-LN4-SORVO_ROOM", 0},      {"XH-LN4-SORVO_PLATE", 0},
    {"XH-LN4-ChStrip_m", 3},       {"XH-LN4-ChStrip_s", 3},       {"XH-LN4-Tubeline_CLEAN", 4},
    {"XH-LN4-Tubeline_CRUNCH", 4}, {"XH-LN4-Tubeline_LEAD", 4},   {"XHLN4-Tubeline_DRIVE", 4},
};

// Counts from the first reverb row: kHallRow gives 0 and the row after it 1. The result has a
// meaning only in reverb builds.
constexpr int16_t ReverbType() { return int16_t(kRow - kHallRow); }
// Rows not named here fall through to kAmpDrive, reverb and strip rows included, so the answer
// counts only where kReverb and kStrip are both false.
constexpr ampsim::AmpModel AmpModelOf() {
    return kRow == kCleanRow ? ampsim::kAmpClean
           : kRow == kCrunchRow ? ampsim::kAmpCrunch
           : kRow == kLeadRow   ? ampsim::kAmpLead
                                : ampsim::kAmpDrive;
}

// Builds the matching set of effect, core, storage and editor for kRow. The class is no template,
// so the branches not taken are still checked by the compiler, and every build needs the headers
// of all products.
class LinkedFactory : public ZWmqFactory {
public:
    ZEffect* CreateEffect(ZEffectWrapper* wrapper) override {
        if constexpr (kReverb) return new sreverb::ZSReverbEffect(wrapper, ReverbType());
        else if constexpr (kStrip) return new ZChannel_StripEffect(wrapper);
        else return new ZOldEffect(wrapper);
    }
    // The tests must follow those of CreateEffect, or a core would meet an effect of another
    // product. For strips the layout is a template argument, so mono and stereo are different
    // classes.
    ZPluginCore* CreatePluginCore(ZEffect* effect) override {
        if constexpr (kReverb) return new sreverb::CSReverb(effect, ReverbType());
        else if constexpr (kStrip) return new chstrip::Channel_StripT<kStereoStrip>(effect);
        else if constexpr (AmpModelOf() == ampsim::kAmpClean) return new ampsim::TubelineClean(effect);
        else if constexpr (AmpModelOf() == ampsim::kAmpCrunch) return new ampsim::TubelineCrunch(effect);
        else if constexpr (AmpModelOf() == ampsim::kAmpLead) return new ampsim::TubelineLead(effect);
        else return new ampsim::TubelineDrive(effect);
    }
    // The channel count is ignored because the row fixes the layout at build time. The storage has
    // its tables before it is returned.
    ZParameterStorageBase* CreateParameterStorage(ZEffect* effect, int32_t /*channels*/) override {
        if constexpr (kReverb) {
            auto* storage = new ZSReverbLinkedStorage(devparam::ReverbType(ReverbType()));
            Attach(effect, storage, sreverb::kParameterTable, sreverb::ProgramTable(ReverbType()),
                   sreverb::kProgramCount, sreverb::kParameterCount);
            return storage;
        } else if constexpr (kStrip) {
            auto* storage = new ZChannel_StripLinkedStorage(kStereoStrip);
            Attach(effect, storage, chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                   chstrip::kDefinitionCount);
            return storage;
        } else {
            // One pointer to the common base lets a single Attach call serve the four models; just
            // one of the assignments is kept in a build.
            ZTubelineLinkedStorage* storage = nullptr;
            if constexpr (AmpModelOf() == ampsim::kAmpClean) storage = new ZTubelineCleanLinkedStorage;
            else if constexpr (AmpModelOf() == ampsim::kAmpCrunch) storage = new ZTubelineCrunchLinkedStorage;
            else if constexpr (AmpModelOf() == ampsim::kAmpLead) storage = new ZTubelineLeadLinkedStorage;
            else storage = new ZTubelineDriveLinkedStorage;
            // The parameter count comes from the model, while the program count is one constant
            // for all models.
            const ampsim::AmpParameterModel& m = ampsim::GetAmpParameterModel(AmpModelOf());
            Attach(effect, storage, m.parameters, m.programs, ampsim::kAmpProgramCount, m.parameterCount);
            return storage;
        }
    }
    // The strip editor reaches its device state by casting to ZChannel_StripLinkedStorage, so it
    // has to go with the storage made above; with another class its lookups would find nothing.
    ZGuiEditor* CreateEditor(ZEditorWrapper* wrapper) override {
        if constexpr (kReverb) return new sreverb::ZSReverbEditor(wrapper, ReverbType());
        else if constexpr (kStrip) return new ZNXChannel_StripEditor(wrapper);
        else return ampsim::CreateAmpEditor(wrapper, AmpModelOf());
    }

private:
    // A template because the table and program types differ between products. Both counts are
    // int32_t, programs before parameters, so swapped arguments would compile unnoticed. Without
    // an effect the storage is initialised directly with the same data.
    template <class Table, class Programs>
    static void Attach(ZEffect* effect, ZParameterStorageBase* storage, const Table* table, const Programs* programs,
                       int32_t programCount, int32_t parameterCount) {
        if (effect)
            effect->AttachParameterStorage(storage, table, programs, programCount, parameterCount);
        else
            storage->Initialize(table, programs, programCount, parameterCount);
    }
};

const EffectClassRow& Row() { return kEffectClasses[kRow]; }

// The buffer holds 32 hex digits and the terminator; taking it by reference to an array makes the
// compiler refuse another size. The result points into the caller's buffer.
const char* IdText(const xh::ids::GuidValue& id, char (&text)[33]) {
    Kestrafin::FUID(id).toString(text);
    return text;
}

}  // namespace

ZWmqFactory* CreateWmqPluginFactory() { return new LinkedFactory; }

namespace PluginInfo {
uint32_t GetUniqueId() { return Row().uniqueId; }
const char* GetName() { return kBuilds[kRow].name; }
const char* GetVersionString() { return xh::ids::kLinkedModuleVersion.text; }
const char* GetControllerIdText() {
    // Static, so the pointer stays valid after the return. The processor id has a buffer of its
    // own, and both texts can be held at once.
    static char text[33];
    return IdText(xh::ids::link::LinkedControllerClassId(kRow), text);
}
const char* GetProcessorIdText() {
    static char text[33];
    return IdText(xh::ids::link::kClsidLinkedProcessors[kRow], text);
}
const char* GetAlternateName() { return nullptr; }
const char* GetCategory() { return "Fx|Hardware"; }
int32_t GetChannelSetting() { return kRow == kStripMonoRow ? 0 : 1; }
int32_t GetMeterChannelCount() { return kBuilds[kRow].meters; }
int32_t GetVersion() { return xh::ids::kLinkedModuleVersion.number; }
int32_t GetVersionBytes() { return xh::ids::kLinkedModuleVersion.bytes; }
const char* GetShortVersionString() { return xh::ids::kLinkedModuleVersion.shortText; }
const char* GetUniqueIdText() { return Row().uniqueIdText; }
const char* GetPreferenceFileName() { return nullptr; }
const char* GetBaseName() { return GetName(); }
// The storage does not take its counts from here: CreateParameterStorage passes them in with the
// tables.
int32_t GetParameterCount() { return 0; }
int32_t GetTailSize() { return 0; }
int32_t GetProgramCount() { return 1; }
// The mono strip has one input and every other row two; the outputs follow the inputs.
int32_t GetInputCount() { return kRow == kStripMonoRow ? 1 : 2; }
int32_t GetOutputCount() { return GetInputCount(); }
}  // namespace PluginInfo
