/*
 * Creates the plug-in's effect, core, storage and editor on request and answers queries about the
 * product. One build switch, XH_CHSTRIP_STEREO, selects the mono or stereo identity, names and
 * channel counts, and the storage is given the same layout before it is handed out.
 */
#include "zwmqpluginfactory.h"

#include <new>

#include "channel_strip.h"
#include "chstrip_parameters.h"
#include "xh/chstrip_ids.h"
#include "zchannel_stripeditor.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zpluginfo.h"

ZEffect* ZWmqPluginFactory::CreateEffect(ZEffectWrapper* inEffectWrapper) {
    return new ZChannel_StripEffect(inEffectWrapper);
}

ZPluginCore* ZWmqPluginFactory::CreatePluginCore(ZEffect* inEffect) {
    return new Channel_Strip(inEffect);
}

// The layout comes from the build switch and not from the channel count argument. With an effect,
// the storage is attached together with the tables; without one it is initialised directly with
// the same tables.
ZParameterStorageBase* ZWmqPluginFactory::CreateParameterStorage(ZEffect* inEffect, int32_t /*inNumChannels*/) {
    auto* storage = new ZChannel_StripStorage;
    storage->SetStereo(XH_CHSTRIP_STEREO != 0);
    if (inEffect)
        inEffect->AttachParameterStorage(storage, chstrip::kParameterTable, chstrip::kPrograms,
                                         chstrip::kProgramCount, chstrip::kDefinitionCount);
    else
        storage->Initialize(chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                            chstrip::kDefinitionCount);
    return storage;
}

// Gives null when memory for the editor runs out, so callers must check. The effect, core and
// storage use plain new, which throws instead.
ZGuiEditor* ZWmqPluginFactory::CreateEditor(ZEditorWrapper* inEditorWrapper) {
    // The editor takes its mono or stereo look from the storage's flag when it is built.
    return new (std::nothrow) ZChannel_StripEditor(inEditorWrapper);
}

ZWmqFactory* CreateWmqPluginFactory() {
    return new (std::nothrow) ZWmqPluginFactory;
}

namespace PluginInfo {
namespace {
// Tested in ordinary conditional expressions, so the mono and stereo constants must both exist in
// every build.
constexpr bool kStereo = XH_CHSTRIP_STEREO != 0;
}  // namespace

uint32_t GetUniqueId() { return kStereo ? xh::ids::kChStripStereoId : xh::ids::kChStripMonoId; }
const char* GetName() { return kStereo ? xh::ids::kChStripStereoName : xh::ids::kChStripMonoName; }
const char* GetVersionString() { return xh::ids::kChStripVersion; }
// Null here and for the processor: callers must test before using the text.
const char* GetControllerIdText() { return nullptr; }
const char* GetProcessorIdText() { return nullptr; }
const char* GetAlternateName() {
    return kStereo ? xh::ids::kChStripStereoAlternateName : xh::ids::kChStripMonoAlternateName;
}
const char* GetCategory() { return xh::ids::kChStripCategory; }
// A code and not a channel count: stereo is 1 and mono 0, where GetInputCount gives 2 and 1.
int32_t GetChannelSetting() { return kStereo ? 1 : 0; }
int32_t GetMeterChannelCount() { return Channel_Strip::kMeterChannels; }
int32_t GetVersion() { return xh::ids::kChStripVersionNumber; }
int32_t GetVersionBytes() { return xh::ids::kChStripVersionBytes; }
const char* GetShortVersionString() { return xh::ids::kChStripShortVersion; }
const char* GetUniqueIdText() { return kStereo ? xh::ids::kChStripStereoIdText : xh::ids::kChStripMonoIdText; }
// Separate names keep the preferences of the mono and stereo builds apart.
const char* GetPreferenceFileName() { return kStereo ? "Kaleo_Strip_s.pref" : "Kaleo_Strip_m.pref"; }
const char* GetBaseName() { return kStereo ? xh::ids::kChStripStereoBaseName : xh::ids::kChStripMonoBaseName; }
int32_t GetParameterCount() { return chstrip::kDefinitionCount; }
int32_t GetTailSize() { return 0; }
int32_t GetProgramCount() { return chstrip::kProgramCount; }
int32_t GetInputCount() { return kStereo ? 2 : 1; }
int32_t GetOutputCount() { return kStereo ? 2 : 1; }
}  // namespace PluginInfo
