/*
 * Builds a plug-in editor of plain coloured blocks, a meter bar, a text field and a menu, and
 * records unhandled input as text. Presses on a block go straight to the editor as a parameter
 * change, while key and wheel events that reach the editor's unhandled hooks end up in its log.
 * UseGainEditor stores a size and installs the maker function that creates editors with it;
 * NoGainEditor clears that function.
 */
#include "gaineditor.h"

#include "controls/zcontrol.h"
#include "controls/zmatrixmenu.h"
#include "controls/ztextedit.h"
#include "gainproduct.h"
#include "gui/zcanvas.h"

namespace qgain {

namespace {

// Kept at namespace scope because the maker lambda captures nothing and reads the size from here.
int32_t gWidth = GainEditor::kWidth;
int32_t gHeight = GainEditor::kHeight;

// A block in one colour that edits its parameter: a press sets the value to 1.
class Block : public ZControl {
public:
    Block(ZGuiEditor* editor, const ZRect& rect, int32_t tag, ZColor color)
        : ZControl(editor, rect, tag), mEditor(editor), mColor(color) {}
    bool OnMouseDown(ZEvent*, const ZPoint&, int32_t buttons, int32_t, uint32_t) override {
        if (!(buttons & kZButtonLeft)) return false;
        // Tells the editor directly; the block's own value is not set here, and its drawing does
        // not depend on it.
        mEditor->ControlValueChanged(GetTag(), 1.0f);
        return true;
    }
    // Consumes the release without sending a value, so letting go does not undo the press.
    bool OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) override { return true; }
    void DrawEnabled(ZCanvas* c, uint32_t) override {
        c->SetColor(mColor, 255);
        c->FillRect(GetRect());
    }

private:
    ZGuiEditor* mEditor;
    ZColor mColor;
};

// Fills value x height from the bottom in green.
class MeterBar : public ZControl {
public:
    MeterBar(ZGuiEditor* editor, const ZRect& rect, int32_t tag) : ZControl(editor, rect, tag) {}
    void DrawEnabled(ZCanvas* c, uint32_t) override {
        const ZRect r = GetRect();
        // Adding 0.5 rounds to the nearest pixel: 0.256 of a height of 100 gives 26.1, so 26 rows
        // are filled.
        const int32_t filled = static_cast<int32_t>(GetValue() * float(r.bottom - r.top) + 0.5f);
        c->SetColor(ZColor{0, 0, 0}, 255);
        c->FillRect(r);
        if (filled <= 0) return;
        c->SetColor(ZColor{0, 255, 0}, 255);
        c->FillRect(ZRect{r.left, r.bottom - filled, r.right, r.bottom});
    }
};

// The character is logged as its number, so Key("down", 'a', 0, 5) gives "down 97 0 5" and
// unprintable keys stay readable.
std::string Key(const char* what, char c, int32_t modifiers, int32_t key) {
    return std::string(what) + " " + std::to_string(int(c)) + " " + std::to_string(modifiers) + " " +
           std::to_string(key);
}

}  // namespace

GainEditor::GainEditor(ZEditorWrapper* wrapper, int32_t width, int32_t height) : ZGuiEditor(wrapper) {
    SetSize(width, height);
}

void GainEditor::BuildGui() {
    AddControl(new Block(this, {0, 0, 40, 40}, kGain, ZColor{255, 0, 0}));
    AddControl(new Block(this, {40, 0, 80, 40}, kBypass, ZColor{0, 0, 255}));
    meter = new MeterBar(this, {80, 0, 100, 100}, kMeterTag);
    AddVuMeter(meter);
    AddControl(new Block(this, {100, 0, 140, 40}, kTagUnlisted, ZColor{255, 255, 0}));
    AddControl(new Block(this, {140, 0, 200, 40}, kZNoTag, ZColor{255, 255, 255}));
    textField = new ZTextEdit(this, {0, 60, 80, 100}, kMakeup);
    AddControl(textField);
    AddControl(new ZMatrixMenu(this, {100, 60, 200, 100}, kMode));
}

bool GainEditor::OnUnhandledKeyDown(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) {
    log.push_back(Key("down", c, modifiers, key));
    // The key is logged whether or not it is claimed; takeKeys decides only the answer.
    return takeKeys;
}

bool GainEditor::OnUnhandledKeyRepeat(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) {
    log.push_back(Key("repeat", c, modifiers, key));
    return takeKeys;
}

bool GainEditor::OnUnhandledKeyUp(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) {
    log.push_back(Key("up", c, modifiers, key));
    return takeKeys;
}

bool GainEditor::OnUnhandledMouseWheel(ZEvent*, const ZPoint&, int32_t delta, uint32_t) {
    log.push_back("wheel " + std::to_string(delta));
    // Claims the wheel regardless of takeKeys.
    return true;
}

void UseGainEditor(int32_t width, int32_t height) {
    gWidth = width;
    gHeight = height;
    // The size is read when an editor is made, so a later call affects only editors made after it.
    gEditorMaker = [](ZEditorWrapper* wrapper) -> ZGuiEditor* { return new GainEditor(wrapper, gWidth, gHeight); };
}

void NoGainEditor() {
    gEditorMaker = nullptr;
}

#if defined(QGAIN_WITH_EDITOR)
// The product modules show the editor at its own size.
namespace {
// The comma expression runs the call during static initialisation and yields true for the
// constant.
const bool gEditorInstalled = (UseGainEditor(GainEditor::kWidth, GainEditor::kHeight), true);
}
#endif

}  // namespace qgain
