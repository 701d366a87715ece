/*
 * Casts the given effect once, at construction; another kind, or null, leaves mAudioEffect null
 * and is reported.
 */
#include "old/zoldplugincore.h"

#include "misc/zassert.h"
#include "old/zoldeffect.h"

namespace {
constexpr const char* kOldPluginCoreSource = "wmq/common/old/zoldplugincore";
}  // namespace

ZOldPluginCore::ZOldPluginCore(ZEffect* inEffect)
    : ZPluginCore(inEffect), mAudioEffect(dynamic_cast<ZOldEffect*>(inEffect)) {
    WMQ_CHECK(mAudioEffect != 0L, kOldPluginCoreSource);
}

ZOldPluginCore::~ZOldPluginCore() = default;
