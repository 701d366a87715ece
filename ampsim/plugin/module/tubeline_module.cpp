// A Tubeline plug-in module: its factory and product description. The build names the model
// (TUBELINE_MODEL, TUBELINE_FACTORY) and the module (TUBELINE_MODULE_NAME).
#include "amp_model.h"
#include "tubeline_products.h"
#include "xh/plugin_vendor.h"
#include "zpluginfo.h"

ZWmqFactory* CreateWmqPluginFactory() {
    return new ampsim::TUBELINE_FACTORY;
}

namespace PluginInfo {
namespace {
const ampsim::AmpProductDescription& Product() { return ampsim::GetAmpProduct(ampsim::TUBELINE_MODEL); }
}  // namespace
uint32_t GetUniqueId() { return Product().classRow.uniqueId; }
const char* GetName() { return Product().name; }
const char* GetVersionString() { return ampsim::kAmpVersion; }
const char* GetControllerIdText() { return nullptr; }
const char* GetProcessorIdText() { return nullptr; }
const char* GetAlternateName() { return nullptr; }
const char* GetCategory() { return "Fx|Distortion"; }
const char* GetVendorEmail() { return xh::ids::kPluginVendorEmail; }
const char* GetVendorName() { return xh::ids::kPluginVendorName; }
const char* GetVendorUrl() { return xh::ids::kPluginVendorUrl; }
int32_t GetChannelSetting() { return 1; }
bool HasMidiInput() { return false; }
int32_t GetMeterChannelCount() { return ampsim::kAmpMeterChannels; }
int32_t GetVersion() { return ampsim::kAmpVersionNumber; }
int32_t GetVersionBytes() { return ampsim::kAmpVersionBytes; }
int32_t GetFileVersion() { return ampsim::kAmpVersionBytes; }
const char* GetShortVersionString() { return ampsim::kAmpShortVersion; }
uint32_t GetUniqueIdNumber() { return GetUniqueId(); }
const char* GetUniqueIdText() { return Product().classRow.uniqueIdText; }
const char* GetProductName() { return GetName(); }
const char* GetEffectName() { return GetName(); }
const char* GetProductString() { return GetName(); }
const char* GetPreferenceFileName() { return TUBELINE_MODULE_NAME ".pref"; }
const char* GetBaseName() { return Product().baseName; }
int32_t GetParameterCount() { return ampsim::GetAmpParameterModel(ampsim::TUBELINE_MODEL).parameterCount; }
int32_t GetInitialDelay() { return 0; }
int32_t GetTailSize() { return int32_t(ampsim::TubelineTailSamples(44100.0)); }
int32_t GetProgramCount() { return ampsim::kAmpProgramCount; }
int32_t GetInputCount() { return ampsim::kAmpChannels; }
int32_t GetOutputCount() { return ampsim::kAmpChannels; }
int32_t HasEditor() { return 1; }
int32_t CanProcessReplacing() { return 1; }
int32_t GetPluginType() { return 2; }
bool IsSynth() { return false; }
}  // namespace PluginInfo
