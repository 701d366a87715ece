/*
 * Shows the controller's page models in real dialogs and turns user actions into controller calls.
 * Both dialog procedures find their object through DWLP_USER, and core_ holds the state that the
 * windows reflect. A handler first calls ReadBack, so that the controller knows which lists are
 * open, then runs the controller and ends with Mirror, which brings pages, tabs and controls in
 * line. Tables chosen by page kind decide which attributes of a control take part. WM_INITDIALOG
 * must have set hwnd_ before the rest works, and once the dialog has closed Mirror does nothing.
 */
#include "panel_window.h"

#include <commctrl.h>
#include <objbase.h>

#include "resource.h"
#include "xhplat/text.h"

namespace xhcp::win32 {

using panel::ControlState;
using panel::PageModel;

namespace {

// Page-model slot that names the window showing the model; no template uses this id.
constexpr int32_t kWindowTagId = 0x7FFF0001;

// Bits that combine per control: kVisible | kList is 8 + 2 + 4 = 14, so visibility, entries and
// selection are copied while text, enabling and check mark are left alone.
enum Attr : unsigned { kText = 1, kEntries = 2, kSelection = 4, kVisible = 8, kEnabled = 16, kChecked = 32 };
constexpr unsigned kList = kEntries | kSelection;

// One row ties a control to the ControlState fields that may be copied to it. The same bits filter
// the way back: OnPageCommand ignores a control without a row, takes a selection only with
// kEntries and a click only with kChecked. A new control therefore needs its row to work in both
// directions.
struct Mirrored {
    int id;
    unsigned attrs;
};

// What the controller decides of each control; the rest stays as the template has it.
constexpr Mirrored kDeviceControls[] = {
    {IDC_RATE, kList},
    {IDC_CLOCK_LABEL, kVisible},
    {IDC_CLOCK, kVisible | kList},
    {IDC_FIRMWARE_LABEL, kVisible},
    {IDC_FIRMWARE, kVisible | kText},
    {IDC_FORMAT, kVisible | kText},
    {IDC_PLYX_DEVICE, kVisible | kChecked},
    {IDC_POWER_MANAGEMENT, kVisible | kEnabled | kChecked},
    {IDC_LOOPBACK, kVisible | kEnabled | kChecked},
    {IDC_MIX_LABEL, kVisible | kEnabled},
    {IDC_MIX, kVisible | kEnabled | kList},
};
// Of these, IDC_DEVICE_LIST has its own controller call in OnPageCommand; a change to the buffer
// size, mode or dropout control ends in markSettingsChanged.
constexpr Mirrored kPlyxControls[] = {
    {IDC_DEVICE_LIST, kEnabled | kList},
    {IDC_BUFFER_SIZE, kList},
    {IDC_IN_LATENCY, kText},
    {IDC_OUT_LATENCY, kText},
    {IDC_PLYX_NAME, kVisible | kText},
    {IDC_MODE, kVisible | kEnabled | kList},
    {IDC_DROPOUT, kVisible | kChecked},
};
constexpr Mirrored kAdvancedControls[] = {
    {IDC_FLAG_OVERRIDE, kList},
    {IDC_BASE_PERIOD, kEnabled | kList},
    {IDC_ISO_EXTRA, kEnabled | kList},
    {IDC_BULK_BUF, kVisible | kEnabled | kList},
    {IDC_FRAME_SYNC, kChecked},
    {IDC_SKIP_INITIAL, kChecked},
    {IDC_OVERLOAD, kChecked},
};
// With kText alone these controls are output only: no notification from them passes the tests in
// OnPageCommand, so nothing on this page marks the settings as changed.
constexpr Mirrored kErrorControls[] = {
    {1030, kText}, {1031, kText}, {1032, kText}, {1033, kText}, {1034, kText}, {1035, kText},
    {1036, kText}, {1037, kText}, {1038, kText}, {1039, kText}, {1040, kText}, {1041, kText},
    {1042, kText}, {1043, kText}, {1044, kText}, {1045, kText}, {1050, kText}, {1051, kText},
    {1052, kText}, {1053, kText}, {1054, kText}, {IDC_STREAM_TIME, kText}, {IDC_DRIVER_VALUE, kText},
    {IDC_DEVICE_VALUE, kText}, {IDC_LOG, kText},
};
constexpr Mirrored kAboutControls[] = {
    {IDC_ABOUT_TEXT, kText},
    {IDC_STREAM_TIME, kText},
    {IDC_DEVICE_VALUE, kText},
};

// The array reference lets the compiler deduce N, so a row added to a table is counted without a
// second place to update.
template <size_t N>
std::pair<const Mirrored*, size_t> Table(const Mirrored (&t)[N]) {
    return {t, N};
}

std::pair<const Mirrored*, size_t> ControlsOf(PageKind kind) {
    switch (kind) {
    case PageKind::Device: return Table(kDeviceControls);
    case PageKind::Plyx: return Table(kPlyxControls);
    case PageKind::Advanced: return Table(kAdvancedControls);
    case PageKind::Error: return Table(kErrorControls);
    case PageKind::About: return Table(kAboutControls);
    }
    // The zero count makes the callers' loops run no times, so the null pointer is not read.
    return {nullptr, 0};
}

// An id has a meaning only together with its page kind: 1101 is IDC_LOOPBACK on the device page
// and IDC_OVERLOAD on the advanced page. Null means that the controller does not handle the
// control.
const Mirrored* Find(PageKind kind, int id) {
    const auto [t, n] = ControlsOf(kind);
    for (size_t i = 0; i < n; ++i)
        if (t[i].id == id) return &t[i];
    return nullptr;
}

std::wstring Wide(const std::string& utf8) {
    const std::u16string u = xhplat::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::wstring WindowText(HWND h) {
    // The reported length can exceed the real one and leaves out the terminator, hence the extra
    // place and the cut to the count actually copied.
    std::wstring s(size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    s.resize(size_t(GetWindowTextW(h, s.data(), int(s.size()))));
    return s;
}

std::wstring ListText(HWND combo, int i) {
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    if (n == CB_ERR) return {};
    std::wstring s(size_t(n) + 1, L'\0');
    const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(s.data()));
    s.resize(got == CB_ERR ? 0 : size_t(got));
    return s;
}

void MirrorList(HWND combo, const ControlState& c, unsigned attrs) {
    // A list the user holds open is left alone.
    if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return;
    if (attrs & kEntries) {
        // The count is compared first, so ListText is asked only for positions that exist, and the
        // loop stops at the first difference. An unchanged list is not rebuilt, although the
        // timers run this again and again.
        bool same = SendMessageW(combo, CB_GETCOUNT, 0, 0) == LRESULT(c.entries.size());
        for (size_t i = 0; same && i < c.entries.size(); ++i) same = ListText(combo, int(i)) == Wide(c.entries[i]);
        if (!same) {
            SendMessageW(combo, CB_RESETCONTENT, 0, 0);
            for (const auto& e : c.entries) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(Wide(e).c_str()));
        }
    }
    // Comes after the entries because CB_RESETCONTENT also drops the selection. A selection of -1
    // means none on both sides: CB_GETCURSEL then returns CB_ERR, which is -1, and CB_SETCURSEL
    // with -1 clears the choice.
    if ((attrs & kSelection) && SendMessageW(combo, CB_GETCURSEL, 0, 0) != c.selection)
        SendMessageW(combo, CB_SETCURSEL, WPARAM(c.selection), 0);
}

// Each attribute is compared with the live control and written only when it differs, so a repeated
// call with the same state changes nothing. Setting a selection or check mark by message sends no
// CBN_SELCHANGE or BN_CLICKED, so mirroring does not come back as a user action.
void MirrorControl(HWND page, const Mirrored& m, const ControlState& c) {
    HWND h = GetDlgItem(page, m.id);
    if (!h) return;
    if ((m.attrs & kText) && WindowText(h) != Wide(c.text)) SetWindowTextW(h, Wide(c.text).c_str());
    if (m.attrs & kList) MirrorList(h, c, m.attrs);
    if ((m.attrs & kChecked) && (IsDlgButtonChecked(page, m.id) == BST_CHECKED) != c.checked)
        CheckDlgButton(page, m.id, c.checked ? BST_CHECKED : BST_UNCHECKED);
    if ((m.attrs & kEnabled) && (IsWindowEnabled(h) != FALSE) != c.enabled) EnableWindow(h, c.enabled);
    // The control's own style bit is read because IsWindowVisible also looks at the parents and
    // would report each control of a hidden page as invisible.
    const bool shown = (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
    if ((m.attrs & kVisible) && shown != c.visible) ShowWindow(h, c.visible ? SW_SHOWNA : SW_HIDE);
}

std::wstring LoadText(HINSTANCE module, UINT id) {
    const wchar_t* p = nullptr;
    // A buffer length of 0 makes LoadStringW store a pointer to the resource's own characters in p
    // instead of copying them. They need not end in a null character, so the returned count sets
    // the length.
    const int n = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&p), 0);
    return n > 0 && p ? std::wstring(p, size_t(n)) : std::wstring();
}

// Puts the arguments in place of the format's "%s" in order ("%%" is a percent sign); the
// arguments are never read as formats themselves.
std::wstring FormatTexts(const std::wstring& format, const std::vector<std::wstring>& args) {
    // With the format "%s of 100%%, %d" and the one argument "5" the result is "5 of 100%, %d". A
    // "%s" with no argument left gives nothing; a percent sign before another character or at the
    // end is copied as it stands.
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L's') {
                if (next < args.size()) out += args[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace

PanelWindow::ComScope::~ComScope() {
    if (on) CoUninitialize();
}

PanelWindow::PanelWindow(HINSTANCE resources, panel::Czua_cp_mfc3Dlg::Options options)
    : resources_(resources), core_(std::move(options)) {}

PanelWindow::~PanelWindow() {
    // Must run while the members still live: DestroyWindow sends WM_DESTROY and WM_NCDESTROY
    // through OnMessage, which writes to hwnd_, fixed_ and devices_. The icons go after the window
    // that shows them.
    if (hwnd_) DestroyWindow(hwnd_);
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND PanelWindow::Create() {
    // WM_INITDIALOG arrives before this call returns, so MainProc has already set hwnd_ by then.
    // The dialog keeps the raw pointer, so this object must stay at its address.
    return CreateDialogParamW(resources_, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainProc, LPARAM(this));
}

void PanelWindow::RunModal() {
    if (!hwnd_ && !Create()) return;
    MSG msg;
    // closed_ is tested before GetMessageW, which could otherwise wait on after the dialog has
    // gone. The > 0 test ends the loop on WM_QUIT (0) and on an error (-1).
    while (!closed_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!PreTranslateMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

bool PanelWindow::PreTranslateMessage(MSG& msg) {
    if (!hwnd_) return false;
    if (accelerators_ && TranslateAcceleratorW(hwnd_, accelerators_, &msg)) return true;
    // IsDialogMessageW dispatches what it handles, so after a true result the caller must not
    // dispatch the message again.
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

HWND PanelWindow::Page(PageKind kind) const {
    for (const auto& p : fixed_)
        if (p->kind == kind) return p->hwnd;
    return nullptr;
}

HWND PanelWindow::DevicePage(int deviceIndex) const {
    // A record whose page is already gone is skipped, since its window stays in devices_ until
    // SyncDevicePages runs next.
    for (const auto& [record, p] : devices_)
        if (record->index == deviceIndex && record->page) return p->hwnd;
    return nullptr;
}

INT_PTR CALLBACK PanelWindow::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer; messages sent before that, such as
    // WM_SETFONT, get FALSE and so the default handling.
    auto* self = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<PanelWindow*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, LONG_PTR(self));
        self->hwnd_ = hwnd;
    }
    return self ? self->OnMessage(msg, wp, lp) : FALSE;
}

INT_PTR CALLBACK PanelWindow::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        return FALSE;
    }
    auto* page = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!page || !page->owner) return FALSE;
    // For a control's notification lParam is the control's handle; menu and accelerator commands
    // carry null and are left unhandled.
    if (msg == WM_COMMAND && HWND(lp) != nullptr) {
        page->owner->OnPageCommand(*page, LOWORD(wp), HIWORD(wp));
        return TRUE;
    }
    return FALSE;
}

INT_PTR PanelWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_TIMER:
        if (wp == panel::kTimerEnumerate || wp == panel::kTimerOptions) {
            ReadBack();
            core_.OnTimer(uint32_t(wp));
            Mirror();
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lp);
        // The tab control sends TCN_SELCHANGE after it has switched, so TCM_GETCURSEL already
        // gives the new tab.
        if (n && n->idFrom == IDC_TAB && n->code == TCN_SELCHANGE) {
            ReadBack();
            core_.SelectTab(int(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0)));
            Mirror();
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            Close(true);
            return TRUE;
        case IDCANCEL:
            Close(false);
            return TRUE;
        case IDC_APPLY:
            if (HIWORD(wp) != BN_CLICKED) return FALSE;
            ReadBack();
            core_.OnApply();
            Mirror();
            return TRUE;
        case ID_EXPERT_PAGES:
            ReadBack();
            core_.OnCommand(panel::kCommandExpertPages);
            Mirror();
            return TRUE;
        }
        return FALSE;
    case WM_DEVICECHANGE:
        // Arrival and removal come through the bulk library's observer.
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
        // A dialog procedure's own return value only says that the message was handled; the sender
        // receives what was stored in DWLP_MSGRESULT.
        return TRUE;
    // Also reached when the window is destroyed without Close; closed_ then ends RunModal and
    // stops Mirror.
    case WM_DESTROY:
        KillTimer(hwnd_, panel::kTimerEnumerate);
        KillTimer(hwnd_, panel::kTimerOptions);
        closed_ = true;
        return FALSE;
    // The pages are destroyed along with the main dialog, so the kept handles are cleared and
    // neither the destructor nor ReadBack uses a dead one.
    case WM_NCDESTROY:
        hwnd_ = nullptr;
        for (auto& p : fixed_) p->hwnd = nullptr;
        for (auto& [r, p] : devices_) p->hwnd = nullptr;
        return FALSE;
    }
    return FALSE;
}

void PanelWindow::OnInitDialog() {
    bigIcon_ = static_cast<HICON>(LoadImageW(resources_, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(resources_, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (bigIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, LPARAM(bigIcon_));
    if (smallIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(smallIcon_));
    // CoInitializeEx also succeeds with S_FALSE when COM was already set up on this thread, and
    // that call needs its CoUninitialize too. After a failure the flag stays false and ComScope
    // leaves COM alone.
    com_.on = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

    const struct {
        PageKind kind;
        int templateId;
    } fixedPages[] = {{PageKind::Plyx, IDD_PLYX},
                      {PageKind::Advanced, IDD_ADVANCED},
                      {PageKind::About, IDD_ABOUT},
                      {PageKind::Error, IDD_ERROR}};
    for (const auto& f : fixedPages) {
        // The page's window keeps a raw pointer to this object, so it has its own allocation:
        // growing fixed_ moves the unique_ptr, not the PageWindow. Kind and owner are set before
        // CreatePage because PageProc can be called during creation.
        auto p = std::make_unique<PageWindow>();
        p->kind = f.kind;
        p->owner = this;
        CreatePage(f.templateId, *p);
        fixed_.push_back(std::move(p));
    }

    core_.OnInitDialog();
    core_.About()[panel::id::kAboutText].text = AboutText();
    // LoadIconW with a null module gives a shared system icon that must not be destroyed, so it is
    // not kept like bigIcon_ and smallIcon_.
    SendDlgItemMessageW(hwnd_, IDC_WARNING_ICON, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_ERROR)), 0);
    SetTimer(hwnd_, panel::kTimerEnumerate, panel::kTimerEnumerateMs, nullptr);
    SetTimer(hwnd_, panel::kTimerOptions, panel::kTimerOptionsMs, nullptr);
    accelerators_ = LoadAcceleratorsW(resources_, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    Mirror();
}

std::string PanelWindow::AboutText() const {
    // The stored version and year, else the program's own defaults.
    const AboutTexts stored = ReadAboutTexts();
    std::wstring version = LoadText(resources_, IDS_DEFAULT_VERSION);
    std::wstring year = LoadText(resources_, IDS_DEFAULT_YEAR);
    // Version and year fall back separately: a stored version with an empty stored year is shown
    // with the default year.
    if (!stored.version.empty()) version.assign(stored.version.begin(), stored.version.end());
    if (!stored.copyrightYear.empty()) year.assign(stored.copyrightYear.begin(), stored.copyrightYear.end());
    const std::wstring text = FormatTexts(LoadText(resources_, IDS_ABOUT_FORMAT), {version, year});
    return xhplat::Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

HWND PanelWindow::CreatePage(int templateId, PageWindow& page) {
    page.hwnd = CreateDialogParamW(resources_, MAKEINTRESOURCEW(templateId), hwnd_, PageProc, LPARAM(&page));
    if (page.hwnd) PlacePage(page.hwnd);
    return page.hwnd;
}

void PanelWindow::PlacePage(HWND page) {
    HWND tab = GetDlgItem(hwnd_, IDC_TAB);
    RECT rc;
    GetClientRect(tab, &rc);
    // TCM_ADJUSTRECT with FALSE shrinks the tab control's area to the part below its headers.
    // MapWindowPoints then treats the rectangle as two points and moves it into the main dialog's
    // coordinates: with the tab control's client area at (10, 10), a corner at (4, 24) becomes
    // (14, 34).
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&rc));
    MapWindowPoints(tab, hwnd_, reinterpret_cast<POINT*>(&rc), 2);
    SetWindowPos(page, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
}

void PanelWindow::Close(bool ok) {
    ReadBack();
    if (ok)
        core_.OnOK();
    else
        core_.OnCancel();
    // The controller may refuse to close, for example after OK when saving failed; the dialog then
    // stays and Mirror shows the controller's new state.
    if (!core_.Closed()) {
        Mirror();
        return;
    }
    KillTimer(hwnd_, panel::kTimerEnumerate);
    // Set before DestroyWindow so that a Mirror call during the teardown does nothing. Afterwards
    // hwnd_ is null.
    closed_ = true;
    DestroyWindow(hwnd_);
}

// Looked up afresh on each use because an enumeration replaces the device models; do not keep the
// pointer across a controller call. Null means a device page whose record has no page at the
// moment.
PageModel* PanelWindow::ModelOf(const PageWindow& page) {
    switch (page.kind) {
    case PageKind::Plyx: return &core_.Plyx();
    case PageKind::Advanced: return &core_.Advanced();
    case PageKind::About: return &core_.About();
    case PageKind::Error: return &core_.ErrorPage();
    case PageKind::Device: return page.record && page.record->page ? &page.record->page->model : nullptr;
    }
    return nullptr;
}

// Copies only whether each list is open; selections and check marks reach the model in
// OnPageCommand. The has() test keeps the loop from adding slots that the controller has not made.
void PanelWindow::ReadBack() {
    auto read = [this](PageWindow& p) {
        PageModel* m = ModelOf(p);
        if (!m || !p.hwnd) return;
        const auto [t, n] = ControlsOf(p.kind);
        for (size_t i = 0; i < n; ++i)
            if ((t[i].attrs & kEntries) && m->has(t[i].id))
                (*m)[t[i].id].droppedDown = SendDlgItemMessageW(p.hwnd, t[i].id, CB_GETDROPPEDSTATE, 0, 0) != 0;
    };
    for (auto& p : fixed_) read(*p);
    for (auto& [r, p] : devices_) read(*p);
}

void PanelWindow::OnPageCommand(PageWindow& page, int id, int code) {
    PageModel* m = ModelOf(page);
    const Mirrored* control = Find(page.kind, id);
    if (!m || !control) return;
    // Notification codes are numbered per control class: BN_KILLFOCUS and CBN_DROPDOWN are both 7.
    // The attribute bits therefore have to confirm the kind of control before a code is acted on.
    if (code == CBN_DROPDOWN || code == CBN_CLOSEUP) {
        if (control->attrs & kEntries) (*m)[id].droppedDown = code == CBN_DROPDOWN;
        return;
    }
    const bool selection = (control->attrs & kEntries) && code == CBN_SELCHANGE;
    const bool click = (control->attrs & kChecked) && code == BN_CLICKED;
    if (!selection && !click) return;
    // The model takes the new value before the controller runs, because the controller calls below
    // work from the model and Mirror would otherwise put the old value back into the control.
    if (selection) (*m)[id].selection = int(SendDlgItemMessageW(page.hwnd, id, CB_GETCURSEL, 0, 0));
    if (click) (*m)[id].checked = IsDlgButtonChecked(page.hwnd, id) == BST_CHECKED;
    ReadBack();
    if (page.kind == PageKind::Device && id == IDC_RATE) {
        core_.OnSampleRateSelChange();
    } else if (page.kind == PageKind::Device && id == IDC_PLYX_DEVICE) {
        core_.OnPlyxDeviceClicked(page.record->index);
    } else if (page.kind == PageKind::Plyx && id == IDC_DEVICE_LIST) {
        core_.OnDeviceSelChange((*m)[id].selection);
    } else {
        core_.markSettingsChanged();
    }
    // Stays last: SyncDevicePages may replace a device's PageWindow, after which the page
    // reference is no longer valid.
    Mirror();
}

void PanelWindow::SyncDevicePages() {
    for (auto& r : core_.Records()) {
        if (r.fixed != panel::FixedPage::None) continue;
        auto it = devices_.find(&r);
        if (!r.page) {
            if (it != devices_.end()) {
                // The window goes before its PageWindow is erased, since PageProc still follows
                // the stored pointer for messages sent during destruction.
                if (it->second->hwnd) DestroyWindow(it->second->hwnd);
                devices_.erase(it);
            }
            continue;
        }
        PageModel& m = r.page->model;
        // The window fits only while the model carries its tag. The first window gets "1" and
        // writes it into the model; a replacement model lacks that slot, so it gets a window
        // tagged "2". A page whose creation failed has no handle and is tried again here.
        if (it != devices_.end() && it->second->hwnd && m.has(kWindowTagId) && m.at(kWindowTagId).text == it->second->tag)
            continue;
        // A new page model (every enumeration makes new ones): a new window for it.
        if (it != devices_.end() && it->second->hwnd) DestroyWindow(it->second->hwnd);
        auto p = std::make_unique<PageWindow>();
        p->kind = PageKind::Device;
        p->record = &r;
        p->owner = this;
        p->tag = std::to_string(++nextTag_);
        m[kWindowTagId].text = p->tag;
        CreatePage(IDD_DEVICE, *p);
        // Frees the previous PageWindow of this record, whose window has been destroyed above.
        devices_[&r] = std::move(p);
    }
}

void PanelWindow::SyncTabs() {
    HWND tab = GetDlgItem(hwnd_, IDC_TAB);
    const std::vector<std::string> tabs = core_.Tabs();
    // The tabs are rebuilt only when their names or order change. The pages are then placed again,
    // because the headers decide how much room is left for them.
    if (tabs != shownTabs_) {
        SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0);
        for (size_t i = 0; i < tabs.size(); ++i) {
            std::wstring text = Wide(tabs[i]);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text.data();
            SendMessageW(tab, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
        }
        shownTabs_ = tabs;
        for (auto& p : fixed_)
            if (p->hwnd) PlacePage(p->hwnd);
        for (auto& [r, p] : devices_)
            if (p->hwnd) PlacePage(p->hwnd);
    }
    // Follows the rebuild, which loses the earlier selection. TCM_SETCURSEL sends no
    // TCN_SELCHANGE, so this does not call the controller again.
    if (SendMessageW(tab, TCM_GETCURSEL, 0, 0) != core_.SelectedTab())
        SendMessageW(tab, TCM_SETCURSEL, WPARAM(core_.SelectedTab()), 0);
}

void PanelWindow::MirrorPage(PageWindow& page) {
    PageModel* m = ModelOf(page);
    if (!m || !page.hwnd) return;
    const auto [t, n] = ControlsOf(page.kind);
    // A control whose slot the controller has not filled keeps its present state.
    for (size_t i = 0; i < n; ++i)
        if (m->has(t[i].id)) MirrorControl(page.hwnd, t[i], m->at(t[i].id));
    const bool shown = IsWindowVisible(page.hwnd) != FALSE;
    if (m->visible != shown) {
        // A page that becomes visible is also raised, so that it lies above the tab control and
        // the other pages.
        if (m->visible) SetWindowPos(page.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(page.hwnd, m->visible ? SW_SHOWNA : SW_HIDE);
    }
}

void PanelWindow::Mirror() {
    if (!hwnd_ || closed_) return;
    // Device windows are created before the tabs are synchronised, so a change of tabs also places
    // the new ones; page contents come after both.
    SyncDevicePages();
    SyncTabs();
    for (auto& p : fixed_) MirrorPage(*p);
    for (auto& [r, p] : devices_) MirrorPage(*p);
    EnableWindow(GetDlgItem(hwnd_, IDC_APPLY), core_.ApplyEnabled());
    const bool warn = core_.WarningShown();
    ShowWindow(GetDlgItem(hwnd_, IDC_WARNING_ICON), warn ? SW_SHOWNA : SW_HIDE);
    HWND text = GetDlgItem(hwnd_, IDC_WARNING_TEXT);
    if (WindowText(text) != Wide(core_.WarningText())) SetWindowTextW(text, Wide(core_.WarningText()).c_str());
    // The text needs both the warning flag and a non-empty message; the icon depends on the flag
    // alone.
    ShowWindow(text, warn && !core_.WarningText().empty() ? SW_SHOWNA : SW_HIDE);
}

}  // namespace xhcp::win32
