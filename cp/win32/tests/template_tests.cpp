// The program's resources as built: each dialog template's size, font and controls in their
// initial state (before any page logic runs), the accelerator, the icon and the texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "resource.h"

namespace xhcp::win32 {
namespace {

// Compares the built dialog resources with a hand-written table. Expected gives one Template per
// dialog; for each, ReadHeader parses the raw resource for size, title and font, then the dialog
// is created with a procedure that does nothing, so its controls keep the state the template gave
// them. Collect snapshots the child windows, and Mismatch compares each matched control with its
// row. A second test covers the accelerator table, the icon and the strings.
enum Kind { Label, Push, DefPush, Tab, IconStatic, Static, CenteredStatic, DropList, Check, LogEdit };

struct Item {
    int id;  // -1: a caption without an id
    Kind kind;
    const wchar_t* text;  // nullptr: not checked (lists)
    bool visible;
    bool enabled;
};

// Keeps these defaults when the resource is absent or not in the extended form, so the size and
// font checks fail instead of reading bad memory.
struct Header {
    DWORD style = 0;
    int cx = 0, cy = 0;
    int pointSize = 0;
    std::wstring title, font;
};

// Reads the DLGTEMPLATEEX header of a dialog resource of this module.
Header ReadHeader(int id) {
    Header h;
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
    if (!r) return h;
    const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r)));
    // The extended template has 0xFFFF in its second word, where the older form has the upper half
    // of its style. The fixed offsets below hold only for the extended layout.
    if (!p || *reinterpret_cast<const WORD*>(p + 2) != 0xFFFF) return h;  // not the extended form
    // Version, signature, help id and extended style take the first 12 bytes. After the style come
    // the item count, x and y, which puts cx at 22, cy at 24 and the variable-length part at 26.
    std::memcpy(&h.style, p + 12, 4);
    h.cx = *reinterpret_cast<const short*>(p + 22);
    h.cy = *reinterpret_cast<const short*>(p + 24);
    const auto* w = reinterpret_cast<const wchar_t*>(p + 26);
    // Reads one variable-length field and moves w past it, so the calls must follow the order of
    // the fields in the resource. A field that is absent is a single zero word: it reads as an
    // empty string and advances w by 1.
    auto text = [&w] {
        if (*w == 0xFFFF) {  // an ordinal
            w += 2;
            return std::wstring();
        }
        std::wstring s(w);
        w += s.size() + 1;
        return s;
    };
    text();  // menu
    text();  // class
    h.title = text();
    // The font fields exist only with this style bit; without it the item data would follow the
    // title.
    if (h.style & DS_SETFONT) {
        h.pointSize = w[0];
        w += 3;  // point size, weight, italic and charset
        h.font = text();
    }
    return h;
}

// A snapshot of one window. The handle is kept so that the test can tell direct children of the
// dialog from deeper descendants.
struct Control {
    int id;
    std::wstring cls, text;
    LONG style;
    HWND hwnd;
};

// EnumChildWindows callback; out carries the vector to fill. The id is narrowed to 16 bits and
// sign-extended, so a caption's 65535 becomes the -1 used in the rows. Returning TRUE keeps the
// enumeration going.
BOOL CALLBACK Collect(HWND h, LPARAM out) {
    wchar_t cls[64] = {}, text[256] = {};
    GetClassNameW(h, cls, 64);
    GetWindowTextW(h, text, 256);
    reinterpret_cast<std::vector<Control>*>(out)->push_back(
        {int(short(GetDlgCtrlID(h))), cls, text, GetWindowLongW(h, GWL_STYLE), h});
    return TRUE;
}

// TRUE for WM_INITDIALOG accepts the default focus; zero for the rest leaves them to the dialog
// manager.
INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

bool IsClass(const Control& c, const wchar_t* cls) { return _wcsicmp(c.cls.c_str(), cls) == 0; }

// Checks the control against its row; returns what differs.
std::string Mismatch(const Control& c, const Item& want) {
    // The button type is a number in the low four bits, not a set of flags, so it is compared
    // whole. The value is used only in the button cases.
    const LONG type = c.style & 0xF;
    bool kindOk = false;
    switch (want.kind) {
    // Label and Static pass the same check; the two names only tell captions from value fields in
    // the table.
    case Label: kindOk = IsClass(c, L"Static") && (c.style & SS_TYPEMASK) == SS_LEFT; break;
    case Static: kindOk = IsClass(c, L"Static") && (c.style & SS_TYPEMASK) == SS_LEFT; break;
    case CenteredStatic: kindOk = IsClass(c, L"Static") && (c.style & SS_TYPEMASK) == SS_CENTER; break;
    case IconStatic: kindOk = IsClass(c, L"Static") && (c.style & SS_TYPEMASK) == SS_ICON; break;
    case Push: kindOk = IsClass(c, L"Button") && type == BS_PUSHBUTTON; break;
    case DefPush: kindOk = IsClass(c, L"Button") && type == BS_DEFPUSHBUTTON; break;
    case Check: kindOk = IsClass(c, L"Button") && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX); break;
    case Tab: kindOk = IsClass(c, L"SysTabControl32"); break;
    // The combo box type fills the low two bits: simple is 1, drop-down 2, drop-down list 3.
    // Testing for a nonzero result would accept all three.
    case DropList: kindOk = IsClass(c, L"ComboBox") && (c.style & 3) == CBS_DROPDOWNLIST; break;
    case LogEdit:
        kindOk = IsClass(c, L"Edit") && (c.style & ES_MULTILINE) && (c.style & ES_READONLY) && (c.style & WS_VSCROLL);
        break;
    }
    // Collects every difference rather than stopping at the first: a control with the wrong text
    // that is also wrongly hidden gives " text visibility". An empty result means a match.
    std::string out;
    if (!kindOk) out += " kind";
    if (want.text && c.text != want.text) out += " text";
    // Tests the control's own style bit. IsWindowVisible would also depend on the parent, which is
    // never shown here.
    if (((c.style & WS_VISIBLE) != 0) != want.visible) out += " visibility";
    if (((c.style & WS_DISABLED) == 0) != want.enabled) out += " enabled state";
    return out;
}

// What one dialog must contain. The size is in dialog units, as stored in the resource, and items
// must list all direct children because the test also compares the count.
struct Template {
    int id;
    const char* name;
    int cx, cy;
    std::vector<Item> items;
};

std::vector<Template> Expected() {
    std::vector<Item> error = {
        {-1, Label, L"Driver", true, true},   {-1, Label, L"Device", true, true},
        {-1, Label, L"Time", true, true},     {1048, Static, L"N/A", true, true},
        {1049, Static, L"N/A", true, true},   {1047, Static, L"N/A", true, true},
        {1046, LogEdit, L"", true, true},
    };
    // Adds 16 rows here and 5 below to the 7 above, 28 in all. Ids 1046 to 1049 are left out of
    // both loops because they are listed above.
    for (int id = 1030; id <= 1045; ++id) error.push_back({id, Static, L"N/A", true, true});
    for (int id = 1050; id <= 1054; ++id) error.push_back({id, Static, L"N/A", true, true});
    return {
        {102, "main", 214, 143,
         {
             {1, DefPush, L"OK", true, true},
             {2, Push, L"Cancel", true, true},
             {1000, Tab, nullptr, true, true},
             {1018, Push, L"Apply", false, true},
             {1055, IconStatic, nullptr, false, true},
             {1056, Static, L"", false, true},
         }},
        {103, "device", 200, 100,
         {
             {-1, Label, L"Sample Rate :", true, true},
             {1006, DropList, nullptr, true, true},
             {1013, Static, L"Clock Source :", false, true},
             {1014, DropList, nullptr, false, true},
             {1016, Static, L"Firmware Version :", false, true},
             {1015, Static, L"V--.--", false, true},
             {1029, Static, L"PCM", false, true},
             {1009, Check, L"PLYX Device", false, true},
             {1100, Check, L"Enable Power Management", false, false},
             {1101, Check, L"Enable Loopback", false, false},
             {1201, Static, L"Mix:", false, false},
             {1200, DropList, nullptr, false, false},
         }},
        {130, "PLYX", 200, 100,
         {
             {-1, Label, L"Device :", true, true},
             {1005, DropList, nullptr, true, true},
             {-1, Label, L"Buffer Size :", true, true},
             {1004, DropList, nullptr, true, true},
             {-1, Label, L"Input Latency :", true, true},
             {1010, Static, L"--- ms", true, true},
             {-1, Label, L"Output Latency :", true, true},
             {1011, Static, nullptr, true, true},
             {1008, Static, L"---", false, true},
             {-1, Label, L"Mode:", false, true},
             {1007, DropList, nullptr, false, true},
             {1020, Check, L"Dropout Detection", false, true},
         }},
        {140, "Advanced", 200, 100,
         {
             {-1, Label, L"Flag Override:", true, true},
             {1063, DropList, nullptr, true, true},
             {-1, Label, L"Base Period:", true, true},
             {1067, DropList, nullptr, true, true},
             {-1, Label, L"ISO Extra buffer:", true, true},
             {1065, DropList, nullptr, true, true},
             {-1, Label, L"BULK Buf:", false, true},
             {1066, DropList, nullptr, false, true},
             {1068, Check, L"USB Frame Continuous Sync", true, true},
             {1057, Check, L"Skip Initial Samples", true, true},
             {1101, Check, L"Overload Detection", true, true},
         }},
        {105, "Error Info", 200, 100, error},
        {129, "About", 200, 100,
         {
             {-1, IconStatic, nullptr, true, true},
             {1003, CenteredStatic, nullptr, true, true},
             {1060, Static, nullptr, false, true},
             {1061, Static, L"Stream Time", false, true},
             {1047, Static, nullptr, false, true},
             {1062, Static, L"Device Error #3", false, true},
             {1049, Static, nullptr, false, true},
         }},
    };
}

TEST(Resources, DialogTemplatesHoldTheirControlsInTheirInitialState) {
    // A hidden owner for the pages, which are child dialogs and cannot be created without a
    // parent.
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    for (const Template& t : Expected()) {
        SCOPED_TRACE(t.name);
        const Header h = ReadHeader(t.id);
        EXPECT_EQ(h.cx, t.cx);
        EXPECT_EQ(h.cy, t.cy);
        EXPECT_EQ(h.font, L"Verdana");
        EXPECT_EQ(h.pointSize, 9);
        // The main dialog has the title; the pages are untitled children.
        if (t.id == IDD_MAIN) {
            EXPECT_EQ(h.title, L"Teskar Kestrafin USB Driver");
            EXPECT_TRUE(h.style & WS_CAPTION);
        } else {
            EXPECT_EQ(h.title, L"");
            EXPECT_TRUE(h.style & WS_CHILD);
            // WS_CAPTION is two bits, border and dialog frame, so the whole mask is compared; a
            // page with just a border still passes.
            EXPECT_FALSE((h.style & WS_CAPTION) == WS_CAPTION);
        }

        HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(t.id),
                                      t.id == IDD_MAIN ? nullptr : parent, Quiet, 0);
        ASSERT_NE(dlg, nullptr);
        std::vector<Control> controls;
        EnumChildWindows(dlg, Collect, LPARAM(&controls));
        // Marks controls already claimed by a row, so that rows sharing the id -1 cannot match the
        // same control twice.
        std::vector<bool> used(controls.size(), false);
        for (const Item& want : t.items) {
            // Controls with an id are found by it; captions by their text.
            size_t found = controls.size();
            // The value controls.size() stands for "not found", and the first match ends the loop.
            for (size_t i = 0; i < controls.size() && found == controls.size(); ++i) {
                // Skips windows that a control created inside itself, since the enumeration also
                // returns deeper descendants.
                if (used[i] || GetParent(controls[i].hwnd) != dlg || controls[i].id != want.id) continue;
                // For captions the text is part of the search, so a changed caption is reported as
                // missing, not as a text difference.
                if (want.id == -1 && want.text && controls[i].text != want.text) continue;
                // An icon row has no text to search by, so the static type has to tell it from the
                // other controls with id -1.
                if (want.id == -1 && want.kind == IconStatic && (controls[i].style & SS_TYPEMASK) != SS_ICON) continue;
                found = i;
            }
            const std::string what = want.id == -1 ? "caption" : std::to_string(want.id);
            if (found == controls.size()) {
                // Does not end the test, so the remaining rows are still checked.
                ADD_FAILURE() << "missing " << what;
                continue;
            }
            used[found] = true;
            const std::string diff = Mismatch(controls[found], want);
            EXPECT_TRUE(diff.empty()) << what << ":" << diff;
        }
        // Nothing more than the rows.
        size_t own = 0;
        // Adds 1 for each direct child. As a control can satisfy one row at most, an equal count
        // with no row missing rules out extra controls.
        for (const auto& c : controls) own += GetParent(c.hwnd) == dlg;
        EXPECT_EQ(own, t.items.size());
        if (t.id == IDD_ABOUT) {
            // The about text: 168 x 32 units.
            RECT want{0, 0, 168, 32};
            // Converts dialog units to pixels with this dialog's font. The left and top are 0, so
            // right and bottom become the expected width and height; the actual rectangle is in
            // screen coordinates, so only its differences are compared.
            MapDialogRect(dlg, &want);
            RECT got{};
            GetWindowRect(GetDlgItem(dlg, IDC_ABOUT_TEXT), &got);
            EXPECT_EQ(got.right - got.left, want.right);
            EXPECT_EQ(got.bottom - got.top, want.bottom);
        }
        DestroyWindow(dlg);
    }
    DestroyWindow(parent);
}

TEST(Resources, AcceleratorIconAndTexts) {
    // Ctrl+Shift+A is command 32771, the table's only entry.
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(137));
    ASSERT_NE(table, nullptr);
    // Has room for more than the one expected entry, so that a larger table gives a count above 1
    // and fails.
    ACCEL entries[4] = {};
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 1);
    // FNOINVERT does not affect which keys trigger the command, so it is masked out. With FVIRTKEY
    // the key is a virtual-key code, and that of the A key equals 'A'.
    EXPECT_EQ(entries[0].fVirt & ~FNOINVERT, FVIRTKEY | FCONTROL | FSHIFT);
    EXPECT_EQ(entries[0].key, 'A');
    EXPECT_EQ(entries[0].cmd, 32771);
    DestroyAcceleratorTable(table);

    EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0), nullptr);

    // LoadStringW returns the length without the terminator, or 0 for an absent id, which gives an
    // empty string here.
    auto load = [](UINT id) {
        wchar_t buf[256] = {};
        return std::wstring(buf, size_t(LoadStringW(GetModuleHandleW(nullptr), id, buf, 256)));
    };
    // The about format puts the version text, then the year text, in its two places.
    const std::wstring format = load(132);
    const size_t first = format.find(L"%s");
    // Must stop the test on failure: npos + 2 wraps round to 1, and the next search would start
    // from there.
    ASSERT_NE(first, std::wstring::npos);
    const size_t second = format.find(L"%s", first + 2);
    ASSERT_NE(second, std::wstring::npos);
    // A third percent sign would start a conversion with no argument to go with it.
    EXPECT_EQ(format.find(L'%', second + 2), std::wstring::npos);
    // Also fails when the word is absent, because npos is greater than any position.
    EXPECT_LT(format.find(L"Version"), first);
    EXPECT_FALSE(load(134).empty());
    EXPECT_FALSE(load(135).empty());
}

}  // namespace
}  // namespace xhcp::win32
