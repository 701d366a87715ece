/*
 * Builds a plain editor from the parameter storage alone. The constructor sizes the window, and
 * BuildGui creates the main view, a row of controls for each parameter and the two page buttons,
 * then shows the first page. The rows of all pages exist from then on and overlap in position, so
 * turning a page means showing and hiding panes. Value controls carry the parameter index as their
 * tag, while the page buttons have tags of their own that ValueChanged looks for. Close drops the
 * pointers, after which the update and paging code finds nothing to touch.
 */
#include "old/zdefaulteditor.h"

#include <algorithm>

#include "controls/zbutton.h"
#include "controls/zmatrixmenu.h"
#include "controls/zpicture.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "gui/zbitmap.h"
#include "gui/zeditorwrapper.h"
#include "gui/zview.h"
#include "old/zparameterstoragebase.h"

namespace {

constexpr const char* kBackground = "def_bak.png";
constexpr const char* kSwitch = "def_btn_chk.png";
constexpr const char* kTrack = "def_sld_bak.png";
constexpr const char* kKnob = "def_sld_knb.png";
constexpr const char* kPageUp = "def_btn_pup.png";
constexpr const char* kPageDown = "def_btn_pdn.png";

constexpr int32_t kFontIndex = 2;
constexpr int32_t kLabelAlignment = kZAlignLeft | kZAlignMiddle;
constexpr int32_t kValueAlignment = kZAlignRight | kZAlignMiddle;
constexpr int32_t kMenuAlignment = kZAlignCenter | kZAlignMiddle;
constexpr int32_t kSwitchMode = kZOnWhileHeld | kZOffWhileHeld;
constexpr int32_t kSwitchFramePreset = 2;

// A missing bitmap counts as size 0, so a row can still be laid out without its image.
int32_t BitmapWidth(ZBitmap* inBitmap) {
    return inBitmap ? inBitmap->GetWidth() : 0;
}

int32_t BitmapHeight(ZBitmap* inBitmap) {
    return inBitmap ? inBitmap->GetHeight() : 0;
}

}  // namespace

ZDefaultEditor::ZDefaultEditor(ZEditorWrapper* inEditorWrapper) : ZOldGuiEditor(inEditorWrapper) {
    ZParameterStorageBase* storage = nullptr;
    // The storage is asked for directly from the wrapper. Without a wrapper it stays null, the
    // count is 0 and the height is 20.
    if (inEditorWrapper) inEditorWrapper->QueryObject(kZEditorStorage, &storage);
    SetSize(kWidth, HeightFor(storage ? storage->GetNumParameters() : 0));
}

ZDefaultEditor::~ZDefaultEditor() = default;

int32_t ZDefaultEditor::HeightFor(int32_t inParameterCount) {
    // The extra row height is the margin above and below the rows: 5 parameters give 5 * 20 + 20 =
    // 120, and 40 are held to 31 rows, which gives 640.
    return std::clamp(inParameterCount, 0, kRowsPerPage) * kRowHeight + kRowHeight;
}

// Needs a storage and an mRows entry for inIndex. BuildGui ensures both, since it sizes mRows
// first and its count is 0 without a storage.
void ZDefaultEditor::AddRow(int32_t inIndex) {
    ZParameterStorageBase* storage = GetParameterStorage();
    // The position repeats on each page: index 33 is the third row of the second page, so y = 2 *
    // 20 + 10 = 50.
    const int32_t y = (inIndex % kRowsPerPage) * kRowHeight + 10;
    ZBitmap* background = GetBitmap(kBackground);
    Row& row = mRows[size_t(inIndex)];
    char text[kZTextSize] = {};

    auto label = [&](const ZRect& inRect) {
        ZDrawTextEdit* edit = ZDrawTextEdit::Create(this, inRect, kZNoTag, kZWhite, kLabelAlignment, kFontIndex, 0, 0);
        edit->SetMouseEnabled(false);
        // The background is offset by the label's own corner, so that the label matches the part
        // of the picture it covers.
        edit->SetBackBitmap(background, {inRect.left, inRect.top});
        return edit;
    };
    row.name = label({10, y + 2, 70, y + 18});
    storage->GetParameterName(inIndex, text, kZTextSize - 1);
    row.name->SetText(text);

    // Carries the same tag as the value control, so both stand for the same parameter.
    auto* valueText = new ZDrawTextEdit(this, {250, y + 2, 305, y + 18}, inIndex);
    valueText->SetTextFont(kZWhite, kValueAlignment, kFontIndex, 0);
    valueText->SetBackColor(kZBlack);
    row.valueText = valueText;

    row.unit = label({315, y + 2, 350, y + 18});
    // The buffer still holds the name; clearing it keeps the name from appearing as the unit if no
    // label is written.
    text[0] = 0;
    storage->GetParameterLabel(inIndex, text, kZTextSize - 1);
    row.unit->SetText(text);

    switch (storage->GetParameterType(inIndex)) {
        case kZParameterList: {
            auto* menu = new ZDrawMatrixMenu(this, {80, y + 2, 240, y + 18}, inIndex);
            menu->SetTextFont(kZWhite, kMenuAlignment, kFontIndex, 0);
            menu->SetBackColor(kZBlack);
            row.value = menu;
            break;
        }
        case kZParameterSwitch: {
            ZBitmap* strip = GetBitmap(kSwitch);
            // The strip holds two frames one above the other, so a frame is half as high as the
            // bitmap.
            const int32_t frameHeight = BitmapHeight(strip) / 2;
            row.value = ZAnimOnOffButton::Create(this, {80, y + 2, 80 + BitmapWidth(strip), y + frameHeight + 2},
                                                 inIndex, strip, 2, frameHeight, {0, 0}, kSwitchFramePreset,
                                                 kSwitchMode);
            break;
        }
        // Continuous parameters come here, and so does a type that has no case above.
        default: {
            ZBitmap* track = GetBitmap(kTrack);
            ZBitmap* knob = GetBitmap(kKnob);
            // The slider takes the size of its track image, and its orientation is then derived
            // from this rectangle.
            const ZRect rect = {80, y + 2, 80 + BitmapWidth(track), y + 2 + BitmapHeight(track)};
            row.value = ZKnobSlider::Create(this, rect, {0, 0, BitmapWidth(knob), BitmapHeight(knob)}, inIndex, track,
                                            {0, 0}, knob, {0, 0}, ZDefaultOrientation(rect));
            break;
        }
    }
    AddControlToMainView(row.name);
    AddControlToMainView(row.value);
    AddControlToMainView(row.valueText);
    AddControlToMainView(row.unit);
}

void ZDefaultEditor::BuildGui() {
    ZParameterStorageBase* storage = GetParameterStorage();
    const int32_t count = storage ? storage->GetNumParameters() : 0;
    const int32_t height = HeightFor(count);
    CreateMainView(kBackground);
    // The view and its picture get the editor's size, which follows the number of parameters.
    if (ZView* view = GetMainView()) view->SetRect({0, 0, kWidth, height});
    if (ZBitmapPicture* background = GetMainBackground()) background->SetRect({0, 0, kWidth, height});

    // The list gets its full length before the loop, because AddRow fills an existing entry by
    // index.
    mRows.assign(size_t(count), Row{});
    for (int32_t i = 0; i < count; ++i) AddRow(i);

    mPageUp = ZBitmapClickButton::Create(this, {360, 12, 376, 28}, kPageUpTag, GetBitmap(kPageUp), {0, 0},
                                         kZClickOnPress, kZDefaultRepeatInterval);
    AddControlToMainView(mPageUp);
    // Placed from the bottom edge: at a height of 640 it spans 614 to 630.
    mPageDown = ZBitmapClickButton::Create(this, {360, height - 26, 376, height - 10}, kPageDownTag,
                                           GetBitmap(kPageDown), {0, 0}, kZClickOnPress, kZDefaultRepeatInterval);
    AddControlToMainView(mPageDown);

    mCurrentPage = 0;
    // Pages count from 0, so 31 parameters give 30 / 31 = 0 and 32 give 31 / 31 = 1. This has to
    // be set before ShowPage, which checks the page against it.
    mLastPage = count > 0 ? (count - 1) / kRowsPerPage : 0;
    ShowPage(0);
}

void ZDefaultEditor::ShowPage(int32_t inPage) {
    if (inPage < 0 || inPage > mLastPage) return;
    for (size_t j = 0; j < mRows.size(); ++j) {
        const bool shown = int32_t(j) / kRowsPerPage == inPage;
        for (ZPane* pane : {static_cast<ZPane*>(mRows[j].name), static_cast<ZPane*>(mRows[j].value),
                            static_cast<ZPane*>(mRows[j].valueText), static_cast<ZPane*>(mRows[j].unit)}) {
            // Fields of a row that have not been filled are passed over.
            if (!pane) continue;
            if (shown)
                pane->Show();
            else
                pane->Hide();
        }
    }
    // The buttons are null before BuildGui and after Close, when page 0 still passes the range
    // check above.
    if (mPageUp) {
        if (inPage == 0)
            mPageUp->Hide();
        else
            mPageUp->Show();
    }
    if (mPageDown) {
        if (inPage < mLastPage)
            mPageDown->Show();
        else
            mPageDown->Hide();
    }
    SetDirty(true);
    mCurrentPage = inPage;
}

void ZDefaultEditor::ValueChanged(int32_t inTag, float inValue) {
    // On the first page this asks for page -1, which ShowPage ignores; the same holds for one past
    // the last page.
    if (inTag == kPageUpTag && inValue >= 0.5f) ShowPage(mCurrentPage - 1);
    if (inTag == kPageDownTag && inValue >= 0.5f) ShowPage(mCurrentPage + 1);
    ZGuiEditor::ControlValueChanged(inTag, inValue);
}

void ZDefaultEditor::UpdateParameter(int32_t inIndex) {
    ZOldGuiEditor::UpdateParameter(inIndex);
    ZParameterStorageBase* storage = GetParameterStorage();
    // The row list is empty before BuildGui and after Close, so an update at those times ends
    // here, after the base has seen it.
    if (!storage || inIndex < 0 || inIndex >= int32_t(mRows.size())) return;
    Row& row = mRows[size_t(inIndex)];
    char text[kZTextSize] = {};
    if (row.name) {
        storage->GetParameterName(inIndex, text, kZTextSize - 1);
        row.name->SetText(text);
        row.name->SetDirty(true);
    }
    if (row.unit) {
        text[0] = 0;
        storage->GetParameterLabel(inIndex, text, kZTextSize - 1);
        row.unit->SetText(text);
        row.unit->SetDirty(true);
    }
}

void ZDefaultEditor::Close() {
    ZOldGuiEditor::Close();
    // The panes are not deleted here, since the list only points at them. Emptying it keeps later
    // calls from using old pointers.
    mRows.clear();
    mPageUp = mPageDown = nullptr;
    mCurrentPage = mLastPage = 0;
}
