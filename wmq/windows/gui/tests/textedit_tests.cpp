// The native edit field of text edits: where it opens and how it is set up, and how Return,
// VK_CANCEL, Escape and the loss of the focus end it through the text edit.
#include <functional>
#include <string>

#include "test_window.h"
#include "gui/zwintexteditimp.h"
#include "../../../common/gui/tests/editor_fixture.h"
#include "controls/ztextedit.h"

namespace {

using namespace wmqtest;

// Exercises the native EDIT window that a ZTextEdit opens on a double click, in a headless editor
// whose wrapper supplies the Win32 field over a real parent window. Mouse events go through the
// editor, while characters and keys are sent straight to the field's window procedure with
// SendMessage. Everything therefore happens before the call returns, and no message loop is
// needed. What the field did is then read from its window, the editor's modal pane and
// wrapper.edits.
class WinFieldWrapper : public ZHeadlessEditorWrapper {
public:
    ZTextEditImp* CreateTextEditImp() override { return new ZWinTextEditImpWithHandleEvent(hwnd); }
    HWND hwnd = nullptr;
};

// The window is declared before the editor and so outlives it on teardown. The wrapper gets its
// storage and parent window before Open, because building the text edit may already use them.
class WinTextEdit : public ::testing::Test {
public:
    static constexpr ZPoint kInside{20, 15};

    WinTextEdit() : event(&eventImp) {
        storage.Initialize(kParameters, kBank, 1, kParameterCount);
        wrapper.storage = &storage;
        wrapper.hwnd = window.hwnd;
        editor.build = [this](TestEditor& e) {
            // 20 x 10 pixels, centre (20, 15).
            edit = ZTextEdit::Create(&e, {10, 10, 30, 20}, 1, 3);
            e.AddControl(edit);
        };
        editor.Open({0, 0});
        editor.SetSize(200, 200);
    }

    // The cast holds because WinFieldWrapper creates no other type; edit must not be null here.
    ZWinTextEditImpWithHandleEvent* Imp() { return static_cast<ZWinTextEditImpWithHandleEvent*>(edit->GetTextEditImp()); }
    HWND Field() { return Imp()->GetEditWindow(); }
    // Press, release and a second press 100 ms later make the double click, and the jump of five
    // seconds keeps it apart from earlier ones. Succeeds if the second press is handled or a field
    // is open afterwards.
    bool DoubleClick() {
        time += 5000;
        eventImp.SetTime(time);
        editor.OnMouseDown(&event, kInside, kZButtonLeft, 0, time);
        editor.OnMouseUp(&event, kInside, 0, 0, time + 10);
        return editor.OnMouseDown(&event, kInside, kZButtonLeft, 0, time + 100) || Field() != nullptr;
    }
    std::wstring FieldText() {
        wchar_t text[512] = {};
        GetWindowTextW(Field(), text, 512);
        return text;
    }
    void Type(const std::wstring& text) {
        // WM_CHAR is sent directly, so the keyboard layout and key translation play no part.
        for (wchar_t c : text) SendMessageW(Field(), WM_CHAR, c, 1);
    }
    void Key(WPARAM vk) { SendMessageW(Field(), WM_KEYDOWN, vk, 1); }

    AssertCapture asserts;
    TestWindow window{30, 40, 300, 200};
    ZParameterStorageBase storage;
    WinFieldWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    TestEditor editor{&wrapper};
    ZTextEdit* edit = nullptr;
    uint32_t time = 0;
};

TEST_F(WinTextEdit, FieldOpensOverTheControlReadyToType) {
    ASSERT_TRUE(DoubleClick());
    HWND field = Field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(editor.GetModalPane(), edit);
    wchar_t className[16] = {};
    GetClassNameW(field, className, 16);
    EXPECT_EQ(std::wstring(className).size(), 4u);
    // Compared without regard to case, since the system may report the class name in its own
    // spelling.
    EXPECT_EQ(CompareStringOrdinal(className, -1, L"EDIT", -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(GetParent(field), window.hwnd);

    // 20 x 10 grows to 28 x 14 around the centre (20, 15): {6, 8, 34, 22}.
    ZRect r;
    Imp()->GetRect(r);
    EXPECT_EQ(r, (ZRect{6, 8, 34, 22}));
    // The hit rect grows along with the field, so both cover the same area while editing.
    EXPECT_EQ(edit->GetHitRect(), r);
    RECT screen{};
    GetWindowRect(field, &screen);
    EXPECT_EQ(screen.left, 30 + 6);
    EXPECT_EQ(screen.bottom - screen.top, 14);

    LOGFONTW font{};
    ASSERT_NE(GetObjectW(HGDIOBJ(SendMessageW(field, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    // A positive lfHeight is the cell height, here the full height of the field.
    EXPECT_EQ(font.lfHeight, 14);
    EXPECT_EQ(SendMessageW(field, EM_GETMARGINS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 255);
    EXPECT_EQ(GetFocus(), field);
    // Claims all keys, so that a dialog around the parent does not take Return or Escape for
    // itself.
    EXPECT_EQ(SendMessageW(field, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);

    // The value's text, all selected.
    char want[256] = {};
    edit->GetEditText(edit->GetValue(), want, 255);
    EXPECT_EQ(FieldText(), std::wstring(want, want + std::string(want).size()));
    // The start values are wrong on purpose, so the check fails if EM_GETSEL writes nothing.
    DWORD from = 1, to = 0;
    SendMessageW(field, EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, FieldText().size());

    // A second open does nothing.
    EXPECT_FALSE(Imp()->Open(&event, kInside, kZButtonLeft | kZButtonDoubleClick, 0, time));
    EXPECT_EQ(Field(), field);
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(WinTextEdit, ReturnAndCancelCommitEscapeAndFocusLossDiscard) {
    const struct {
        const char* how;
        std::function<void(WinTextEdit&)> end;
        bool commits;
    } cases[] = {
        {"Return", [](WinTextEdit& t) { t.Key(VK_RETURN); }, true},
        {"VK_CANCEL", [](WinTextEdit& t) { t.Key(VK_CANCEL); }, true},
        {"Escape", [](WinTextEdit& t) { t.Key(VK_ESCAPE); }, false},
        {"focus elsewhere", [](WinTextEdit& t) { SetFocus(t.window.hwnd); }, false},
    };
    // Each round types a different value, 0.3, 0.5, 0.7 and 0.9, so a commit is a real change and
    // cannot be mistaken for the one before.
    float typed = 0.1f;
    for (const auto& c : cases) {
        typed += 0.2f;
        wrapper.edits.clear();
        ASSERT_TRUE(DoubleClick()) << c.how;
        // Kept because Field() no longer gives this handle once the field has closed.
        HWND field = Field();
        Type(std::to_wstring(typed).substr(0, 3));  // replaces the selected text
        c.end(*this);
        EXPECT_FALSE(IsWindow(field)) << c.how;
        EXPECT_FALSE(edit->IsEditing()) << c.how;
        EXPECT_EQ(editor.GetModalPane(), nullptr) << c.how;
        if (c.commits) {
            ASSERT_EQ(wrapper.edits.size(), 1u) << c.how;
            EXPECT_FLOAT_EQ(wrapper.edits[0].value, std::stof(std::to_string(typed).substr(0, 3))) << c.how;
        } else {
            EXPECT_TRUE(wrapper.edits.empty()) << c.how;
        }
    }
    EXPECT_FALSE(Imp()->Close(true));  // closed already
    EXPECT_TRUE(asserts.reports.empty());
}

// The committed value reaches a listener that removes the text edit, and with it the field
// whose window procedure is still running.
class RemoveOnValue : public ZListener {
public:
    RemoveOnValue(ZGuiEditor& editor, ZControl* control) : mEditor(editor), mControl(control) {
        control->AddListener(this);
    }
    void ValueChanged(int32_t, float) override {
        if (ZControl* control = mControl) {
            // Cleared before the removal, so a value change arriving during it does not remove the
            // control twice.
            mControl = nullptr;
            mEditor.RemovePane(control, true);
        }
    }
    bool Removed() const { return mControl == nullptr; }

private:
    ZGuiEditor& mEditor;
    ZControl* mControl;
};

TEST_F(WinTextEdit, AListenerMayRemoveTheTextEditForTheCommittedValue) {
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_CANCEL)}) {
        // The first round removed the text edit, so the second needs a new one.
        if (!edit) {
            edit = ZTextEdit::Create(&editor, {10, 10, 30, 20}, 1, 3);
            editor.AddControl(edit);
        }
        RemoveOnValue remover(editor, edit);
        ASSERT_TRUE(DoubleClick());
        HWND field = Field();
        Type(L"0.5");
        // Key looks up the field before it sends, so nothing goes through edit after the listener
        // has removed it.
        Key(key);
        ASSERT_TRUE(remover.Removed()) << key;
        // The pointer is stale from here on; clearing it also makes the next round build a new
        // text edit.
        edit = nullptr;
        EXPECT_FALSE(IsWindow(field)) << key;
        EXPECT_EQ(editor.GetControlList().Count(), 0) << key;
        EXPECT_EQ(editor.GetModalPane(), nullptr) << key;
        ASSERT_FALSE(wrapper.edits.empty()) << key;
        EXPECT_FLOAT_EQ(wrapper.edits.back().value, 0.5f) << key;
    }
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(WinTextEdit, TypingStopsAt255CharactersAndCommitsKeepThemAll) {
    ASSERT_TRUE(DoubleClick());
    Type(std::wstring(300, L'7'));
    // The field's own limit drops the last 45 characters as they arrive.
    EXPECT_EQ(GetWindowTextLengthW(Field()), 255);
    Key(VK_RETURN);
    char text[300] = {};
    // The text can still be read after Return has closed the field.
    Imp()->GetText(text, 299);
    EXPECT_EQ(std::string(text), std::string(255, '7'));

    // 200 two-byte characters: cut to 127 whole characters (254 bytes), terminated.
    ASSERT_TRUE(DoubleClick());
    Type(std::wstring(200, L'\u00F6'));
    Key(VK_RETURN);
    // The limit counts bytes here: a 128th character would need 256, so the cut falls back to 254
    // and never splits a character.
    Imp()->GetText(text, 299);
    std::string want;
    for (int i = 0; i < 127; ++i) want += "\xC3\xB6";
    EXPECT_EQ(std::string(text), want);
}

TEST_F(WinTextEdit, FieldFollowsTheContentScale) {
    // The hit rect {10, 10, 30, 20} times 2: {20, 20, 60, 40}, large enough as it is.
    event.SetScale(2.0f, 2.0f);
    ASSERT_TRUE(DoubleClick());
    ZRect r;
    Imp()->GetRect(r);
    EXPECT_EQ(r, (ZRect{20, 20, 60, 40}));
    LOGFONTW font{};
    GetObjectW(HGDIOBJ(SendMessageW(Field(), WM_GETFONT, 0, 0)), sizeof font, &font);
    // The font follows the scaled height, 10 * 2.
    EXPECT_EQ(font.lfHeight, 20);
    Key(VK_ESCAPE);
}

TEST_F(WinTextEdit, AFieldDestroyedWithItsParentIsForgotten) {
    ASSERT_TRUE(DoubleClick());
    HWND field = Field();
    ASSERT_TRUE(IsWindow(field));
    // Destroying the parent takes the child window with it, without Return, Escape or a call to
    // Close. The fixture's later DestroyWindow on the same handle just fails.
    DestroyWindow(window.hwnd);
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(Field(), nullptr);
    // Starts non-empty, so the check proves that GetRect writes an empty rect when there is no
    // field.
    ZRect r{1, 1, 1, 1};
    Imp()->GetRect(r);
    EXPECT_EQ(r, ZRect{});
}

TEST(WinTextEditAlone, MissingParentIsReported) {
    AssertCapture asserts;
    ZWinTextEditImp imp(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inHWND != 0L");
    EXPECT_FALSE(imp.Open(nullptr, {0, 0}, 9, 0, 0));
}

}  // namespace
