#include "gui/zheadlesseditorwrapper.h"

#include <algorithm>

#include "gui/zguieditor.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlessmatrixmenuimp.h"
#include "gui/zheadlesstexteditimp.h"

bool ZHeadlessEditorWrapper::SendToEffect(int32_t inCode, void*) {
    messages.push_back(inCode);
    return false;
}

bool ZHeadlessEditorWrapper::QueryObject(int32_t inCode, void* outData) {
    if (!outData) return false;
    switch (inCode) {
        case kZEditorEffect:
            if (!effect) return false;
            *static_cast<ZEffect**>(outData) = effect;
            return true;
        case kZEditorStorage:
            if (!storage) return false;
            *static_cast<ZParameterStorageBase**>(outData) = storage;
            return true;
        case kZEditorVuBuffer:
            if (!vuBuffer) return false;
            *static_cast<ZVuBuffer**>(outData) = vuBuffer;
            return true;
        case kZEditorSampleRate:
            if (!sampleRate) return false;
            *static_cast<double*>(outData) = *sampleRate;
            return true;
        case kZEditorBlockSize:
            if (!blockSize) return false;
            *static_cast<int32_t*>(outData) = *blockSize;
            return true;
        case kZEditorBypass:
            if (!bypass) return false;
            *static_cast<bool*>(outData) = *bypass;
            return true;
        case kZEditorChannelCount:
            if (!channelCount) return false;
            *static_cast<int32_t*>(outData) = *channelCount;
            return true;
        default:
            return false;
    }
}

void ZHeadlessEditorWrapper::RegisterBitmap(const std::string& inName, int32_t inWidth, int32_t inHeight,
                                            std::vector<uint8_t> inRgba) {
    mBitmaps[inName] = {inWidth, inHeight, std::move(inRgba)};
}

ZBitmapImp* ZHeadlessEditorWrapper::CreateBitmapImp(const char* inName) {
    const std::string name = inName ? inName : "";
    bitmapRequests.push_back(name);
    if (std::find(failBitmaps.begin(), failBitmaps.end(), name) != failBitmaps.end()) return nullptr;
    const auto it = mBitmaps.find(name);
    if (it != mBitmaps.end())
        return new ZHeadlessBitmapImp(name.c_str(), it->second.width, it->second.height, it->second.rgba);
    return new ZHeadlessBitmapImp(name.c_str());
}

ZMatrixMenuImp* ZHeadlessEditorWrapper::CreateMatrixMenuImp() {
    return failImps ? nullptr : new ZHeadlessMatrixMenuImp;
}

ZTextEditImp* ZHeadlessEditorWrapper::CreateTextEditImp() {
    return failImps ? nullptr : new ZHeadlessTextEditImp;
}
