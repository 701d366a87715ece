// One reverb plug-in module: the build's reverb type selects the tables, program 0 and the
// product description. Channel setting 2 (mono or stereo buses), no MIDI input.
#include <cstdint>

#include "sreverb_core.h"
#include "sreverb_editor.h"
#include "sreverb_effect.h"
#include "sreverb_params.h"
#include "sreverb_storage.h"
#include "xh/effect_class_ids.h"
#include "xh/plugin_vendor.h"
#include "zpluginfo.h"
#include "zwmqfactory.h"

#ifndef XH_REVERB_TYPE
// 0 is hall, 1 room and 2 plate, the order of the tables below; a build that sets nothing makes
// the hall.
#define XH_REVERB_TYPE 0
#endif

namespace {

constexpr int16_t kType = XH_REVERB_TYPE;
// Stops the build for a type that would index past the three-entry tables.
static_assert(kType >= 0 && kType <= 2);

// Passes the same kType to the effect, core, storage and editor, so their tables and programs
// agree. Each object is returned as a raw pointer and nothing here deletes it.
class SReverbFactory : public ZWmqFactory {
public:
    ZEffect* CreateEffect(ZEffectWrapper* wrapper) override { return new sreverb::ZSReverbEffect(wrapper, kType); }
    ZPluginCore* CreatePluginCore(ZEffect* effect) override { return new sreverb::CSReverb(effect, kType); }
    ZParameterStorageBase* CreateParameterStorage(ZEffect* effect, int32_t /*channels*/) override {
        auto* storage = new sreverb::ZSReverbStorage(kType);
        // The tables are passed by pointer and have static lifetime, so they outlast the storage.
        // The count is 12 although the parameter table has 13 entries, which leaves the zoom menu
        // entry outside it.
        effect->AttachParameterStorage(storage, sreverb::kParameterTable, sreverb::ProgramTable(kType),
                                       sreverb::kProgramCount, sreverb::kParameterCount);
        return storage;
    }
    ZGuiEditor* CreateEditor(ZEditorWrapper* wrapper) override { return new sreverb::ZSReverbEditor(wrapper, kType); }
};

constexpr const char* kNames[3] = {"SORVO Hall", "SORVO Room", "SORVO Plate"};
constexpr const char* kBaseNames[3] = {"SORVO_HALL", "SORVO_ROOM", "SORVO_PLATE"};
constexpr const char* kPreferenceFiles[3] = {"SORVO_HALL.pref", "SORVO_ROOM.pref", "SORVO_PLATE.pref"};

// The effect class-id row of each reverb type.
constexpr xh::ids::effects::EffectRow kRows[3] = {xh::ids::effects::kHallRow, xh::ids::effects::kRoomRow,
                                                  xh::ids::effects::kPlateRow};
// Looked up in two steps, because a type number need not equal its row in the shared class table.
const xh::ids::effects::EffectClassRow& Row() { return xh::ids::effects::kEffectClasses[kRows[kType]]; }

}  // namespace

// The caller receives a new factory on each call.
ZWmqFactory* CreateWmqPluginFactory() { return new SReverbFactory; }

namespace PluginInfo {
uint32_t GetUniqueId() { return Row().uniqueId; }
const char* GetName() { return kNames[kType]; }
const char* GetVersionString() { return xh::ids::kSorvoVersion.text; }
// Both class ids follow from the unique id and the name.
const char* GetControllerIdText() { return nullptr; }
const char* GetProcessorIdText() { return nullptr; }
const char* GetAlternateName() { return nullptr; }
const char* GetCategory() { return "Fx|Reverb"; }
int32_t GetChannelSetting() { return 2; }
int32_t GetMeterChannelCount() { return 2; }
int32_t GetVersion() { return xh::ids::kSorvoVersion.number; }
int32_t GetVersionBytes() { return xh::ids::kSorvoVersion.bytes; }
const char* GetShortVersionString() { return xh::ids::kSorvoVersion.shortText; }
// Read from the same row as GetUniqueId, so number and text stay a pair.
const char* GetUniqueIdText() { return Row().uniqueIdText; }
const char* GetPreferenceFileName() { return kPreferenceFiles[kType]; }
const char* GetBaseName() { return kBaseNames[kType]; }
// The same constant that sizes the attached storage; the two have to match.
int32_t GetParameterCount() { return sreverb::kParameterCount; }
// A constant; the figure that depends on the sample rate comes from CSReverb::GetTailSamples.
int32_t GetTailSize() { return 0; }
int32_t GetProgramCount() { return sreverb::kProgramCount; }
int32_t GetInputCount() { return 2; }
int32_t GetOutputCount() { return 2; }
}  // namespace PluginInfo
