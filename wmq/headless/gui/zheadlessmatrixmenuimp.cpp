/*
 * Runs a whole pop-up inside one Popup call: it records the position and item texts, takes the
 * next answer from the queue, and reports the result to the owning menu through EndModal before
 * returning.
 */
#include "gui/zheadlessmatrixmenuimp.h"

#include "gui/zguieditor.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kHeadlessMatrixMenuSource = "wmq/headless/gui/zheadlessmatrixmenuimp";

}  // namespace

bool ZHeadlessMatrixMenuImp::Popup(ZEvent*, const ZPoint& inMousePoint) {
    if (!mMatrixMenu) {
        WMQ_ASSERT("mMatrixMenu != 0L", kHeadlessMatrixMenuSource, __LINE__);
        return false;
    }
    Shown show{GetPopupPosition(inMousePoint), mPlacement == 5 || mPlacement == 6, {}};
    for (const ZMatrixMenuItem& item : mItems) show.texts.emplace_back(item.text);
    shown.push_back(show);
    if (ZGuiEditor* theGuiEditor = mMatrixMenu->GetGuiEditor())
        theGuiEditor->QueryEditorState();
    else
        WMQ_ASSERT("theGuiEditor != 0L", kHeadlessMatrixMenuSource, __LINE__);

    int32_t answer = -1;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // The range check comes first, so the -1 of an empty queue does not reach IsItemEnabled.
    const bool commit = IsValidIndex(answer) && IsItemEnabled(answer);
    // Set before EndModal, so the choice is in place when the owner is told; a dismissal keeps the
    // old index.
    if (commit) mSelectedIndex = answer;
    mMatrixMenu->EndModal(commit);
    return false;
}

bool ZHeadlessMatrixMenuImp::ClosePopup(bool inCommit) {
    closes.push_back(inCommit);
    return false;
}
