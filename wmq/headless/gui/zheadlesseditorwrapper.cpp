/*
 * Plays the host for an editor under test. Queries and creation calls are answered from public
 * fields and registered pixels that the test fills in beforehand, while effect messages and bitmap
 * names are appended to vectors for the test to read afterwards. QueryObject passes the field
 * behind a code to Answer, which treats a null pointer or an empty optional as no answer.
 */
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

namespace {

// Writes the answer to outData; false, writing nothing, while the answer is not set.
template <class T>
bool Answer(void* outData, T* inValue) {
    if (!inValue) return false;
    *static_cast<T**>(outData) = inValue;
    return true;
}

// The optional tells a set zero or false from no answer: bypass = false writes false and returns
// true.
template <class T>
bool Answer(void* outData, const std::optional<T>& inValue) {
    if (!inValue) return false;
    *static_cast<T*>(outData) = *inValue;
    return true;
}

}  // namespace

// outData must point to a variable of the same type as the field behind the code, such as a double
// for kZEditorSampleRate, because Answer writes through a cast from void*.
bool ZHeadlessEditorWrapper::QueryObject(int32_t inCode, void* outData) {
    if (!outData) return false;
    switch (inCode) {
        case kZEditorEffect: return Answer(outData, effect);
        case kZEditorStorage: return Answer(outData, storage);
        case kZEditorVuBuffer: return Answer(outData, vuBuffer);
        case kZEditorSampleRate: return Answer(outData, sampleRate);
        case kZEditorBlockSize: return Answer(outData, blockSize);
        case kZEditorBypass: return Answer(outData, bypass);
        case kZEditorChannelCount: return Answer(outData, channelCount);
        default: return false;
    }
}

void ZHeadlessEditorWrapper::RegisterBitmap(const std::string& inName, int32_t inWidth, int32_t inHeight,
                                            std::vector<uint8_t> inRgba) {
    // Registering a name again replaces its earlier image.
    mBitmaps[inName] = {inWidth, inHeight, std::move(inRgba)};
}

ZBitmapImp* ZHeadlessEditorWrapper::CreateBitmapImp(const char* inName) {
    const std::string name = inName ? inName : "";
    // Logged before the failure check, so refused names show up too; a null name is logged as an
    // empty string.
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
