/*
 * Holds the state and actions of the control panel dialog: it keeps a record for each device path
 * found, asks the devices for their state, fills page models from the answers and sends the user's
 * choices back. A library notification raises a flag, the next enumeration tick rebuilds records,
 * pages and tabs, and refreshes then keep them current. Apply stores the settings before it sends
 * them to the devices. Locks are taken in the order discovery_, listLock_, controlLock_; listLock_
 * is taken again by a thread that already holds it, so it has to be a recursive lock.
 */
#include "panel/controller.h"

#include <algorithm>
#include <cstring>

#include "xh/ids.h"
#include "xhplat/devio.h"
#include "xhplat/text.h"

namespace xhcp::panel {

using namespace xh::zkusb;
using namespace xh::bulk;

// --- device I/O --------------------------------------------------------------------------------

DeviceIo DeviceIo::Platform() {
    // The dialog reaches device handles through these functions alone, so other functions put in
    // Options replace the platform's without a change here.
    DeviceIo io;
    io.enumerate = [] { return xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl)); };
    io.open = [](const std::u16string& p) -> void* { return xhplat::DeviceOpen(p); };
    io.ioctl = [](void* h, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
        return xhplat::DeviceIoctl(h, code, in, inSize, out, outSize);
    };
    io.close = [](void* h) { xhplat::DeviceClose(h); };
    return io;
}

// --- observers ---------------------------------------------------------------------------------

namespace {

// Folds the ASCII letters a to z and nothing else: "usb#A" equals "USB#a", but two accented
// letters that differ in case stay different. Compares interface paths, whose case may differ
// between the system's list and the library's, and tab names.
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Reference counting and QueryInterface for an observer of one interface. The count starts at 1,
// so whoever creates the object owns a reference and ends it with Release, not delete.
template <class Iface>
class ComObject : public Iface {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == Id()) {
            *object = this;
            // The pointer handed out carries its own reference, which the caller releases.
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    virtual ~ComObject() = default;

private:
    static IID Id();
    std::atomic<ULONG> refs_{1};
};
// An explicit specialisation has to come before the use that would instantiate the template's own
// member, so these stand ahead of the observer classes.
template <> IID ComObject<IUsbBulkObserver>::Id() { return kIID_IUsbBulkObserver; }
template <> IID ComObject<IUsbBulkPortObserver>::Id() { return kIID_IUsbBulkPortObserver; }

// Passes library notifications to the dialog until Cut. The library may hold a reference longer
// than the dialog lives, so the link is an atomic pointer that can be emptied while the object
// stays.
class CUsbBulkObserver final : public ComObject<IUsbBulkObserver> {
public:
    explicit CUsbBulkObserver(Czua_cp_mfc3Dlg* dlg) : dlg_(dlg) {}
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        if (Czua_cp_mfc3Dlg* d = dlg_.load()) d->OnLibraryNotify(code);
        return S_OK;
    }
    void Cut() { dlg_ = nullptr; }

private:
    std::atomic<Czua_cp_mfc3Dlg*> dlg_;
};

}  // namespace

// Passes received port bytes to the dialog together with the record they belong to. It stands
// outside the unnamed namespace because DeviceRecord, declared in the header, holds a pointer to
// it.
class CUsbBulkPortObserver final : public ComObject<IUsbBulkPortObserver> {
public:
    CUsbBulkPortObserver(Czua_cp_mfc3Dlg* dlg, DeviceRecord* record) : dlg_(dlg), record_(record) {}
    HRESULT XH_COMCALL Notify(IUsbBulkPort*, uint32_t code, void* data, void*) override {
        // Other codes, and a notification without data, are acknowledged and ignored.
        if (code != 1 || !data) return S_OK;
        DeviceRecord* r = record_.load();
        if (!r) return S_OK;
        const auto* d = static_cast<const UsbBulkPortData*>(data);
        dlg_->appendPortBytes(d->Length, d->Bytes, r);
        return S_OK;
    }
    // The record goes away: no later notification reaches it.
    void Cut() { record_ = nullptr; }
    // Asked by appendPortBytes once it holds the locks, because the record may have been reset
    // after Notify loaded the pointer. After Cut it is false for every real record.
    bool Linked(const DeviceRecord* r) const { return record_.load() == r; }

private:
    Czua_cp_mfc3Dlg* dlg_;
    std::atomic<DeviceRecord*> record_;
};

// --- the dialog --------------------------------------------------------------------------------

Czua_cp_mfc3Dlg::Czua_cp_mfc3Dlg(Options options) : opt_(std::move(options)) {}

// Records are reset while the library is still held, since their devices and ports were opened
// through it. Both locks are taken in the usual order, so port bytes that arrive meanwhile are
// dropped.
Czua_cp_mfc3Dlg::~Czua_cp_mfc3Dlg() {
    std::lock_guard d(discovery_);
    std::lock_guard l(listLock_);
    for (auto& r : records_) resetRecord(r);
    records_.clear();
    // Mask 0 with the observer itself removes it; the library waits for a call in flight.
    if (library_ && libraryObserver_) library_->SetObserver(0, libraryObserver_);
    if (libraryObserver_) {
        static_cast<CUsbBulkObserver*>(libraryObserver_)->Cut();
        libraryObserver_->Release();
    }
    if (library_) library_->Release();
}

// Raises the flag and does nothing more, so no lock is taken inside the library's callback;
// OnTimer does the enumeration.
void Czua_cp_mfc3Dlg::OnLibraryNotify(uint32_t code) {
    if (code == 1) reenumerate_.exchange(1);
}

// The order matters: lists get their entries before the settings select rows in them, and the
// remembered path is known before enumerateDevices looks for the PLYX device.
bool Czua_cp_mfc3Dlg::OnInitDialog() {
    reenumerate_.exchange(0);
    rememberedTab_ = "PLYX";
    rememberedPath_.clear();
    if (opt_.library) {
        library_ = opt_.library;
        // The destructor releases library_ whichever way it was obtained, so a library handed in
        // needs a reference of the dialog's own.
        library_->AddRef();
    } else if (opt_.createLibrary) {
        void* p = nullptr;
        // If this fails library_ stays empty and the dialog works through the device handles
        // alone: no ports are opened and no option messages are sent.
        if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidUsbBulk), nullptr, kIID_IUsbBulk, &p) == S_OK)
            library_ = static_cast<IUsbBulk*>(p);
    }
    if (library_) {
        libraryObserver_ = new CUsbBulkObserver(this);
        library_->SetObserver(1, libraryObserver_);
    }
    // PLYX and Advanced pages.
    plyx_[id::kBufferList].entries = BufferSizeEntries(1);
    plyx_[id::kModeList].entries = {"Low Latency", "Standard", "Stable"};
    plyx_[id::kModeList].visible = false;
    plyx_[id::kPlyxName].text = "---";
    plyx_[id::kPlyxName].visible = false;
    plyx_[id::kDropout].visible = false;
    advanced_[id::kFlagOverride].entries = {"Auto", "14434f:Low Latency", "14434f:Standard", "14434f:Stable"};
    std::vector<std::string> extra = {"Auto"};
    // A choice counts steps of 0.125 ms, so a choice of 4 reads as 0.5 ms. Row 0 is "Auto", which
    // is why the loop starts at 1.
    for (size_t i = 1; i < kExtraBufferChoices.size(); ++i)
        extra.push_back(xhplat::FormatFixed(0.125 * kExtraBufferChoices[i], 3) + "ms");
    advanced_[id::kIsoExtra].entries = extra;
    advanced_[id::kBulkBuf].entries = extra;
    advanced_[id::kBulkBuf].visible = false;
    std::vector<std::string> base = {"Auto"};
    for (unsigned i = 1; i <= 8; ++i) base.push_back(xhplat::FormatUInt(i) + "ms");
    advanced_[id::kBasePeriod].entries = base;
    setNoLatency();
    // About and Error Info.
    const AboutTexts about = ReadAboutTexts();
    const std::string version = about.version.empty() ? "1.0.0" : xhplat::Utf16ToUtf8(about.version);
    const std::string year = about.copyrightYear.empty() ? "2026" : xhplat::Utf16ToUtf8(about.copyrightYear);
    about_[id::kAboutText].text = std::string(kTitle) + "\r\nVersion " + version + "\r\nCopyright (C) " + year + " Teskar";
    for (int i = 0; i < 16; ++i) error_[id::kCounter0 + i].text = "N/A";
    for (int i = 0; i < 5; ++i) error_[id::kDeviceValue0 + i].text = "N/A";
    error_[id::kDriverValue].text = error_[id::kDeviceValue].text = error_[id::kStreamTime].text = "N/A";

    settings_ = opt_.loadSettings();
    rememberedPath_ = settings_.plyxDevice;
    giveSettingsToPages();
    enumerateDevices();
    // The enumeration picks the PLYX device through OnPlyxDeviceClicked, which marks the settings
    // as changed. Nothing was changed by the user yet, so both marks are taken back.
    settingsChanged_ = false;
    applyEnabled_ = false;
    refreshStatus(true);
    timer1_ = timer2_ = true;
    return true;
}

// The inverse of takePageSettings; the two must name the same controls. It has to run before the
// first device query, because that query reads the pages back into settings_.
void Czua_cp_mfc3Dlg::giveSettingsToPages() {
    plyx_[id::kBufferList].selection = int(settings_.bufferRow);
    // Modes count from 1 and rows from 0: mode 1 is row 0, "Low Latency".
    plyx_[id::kModeList].selection = int(settings_.latencyMode) - 1;
    advanced_[id::kFlagOverride].selection = int(settings_.flagOverride);
    advanced_[id::kBasePeriod].selection = int(settings_.basePeriod);
    advanced_[id::kIsoExtra].selection = int(settings_.isoExtraBuffer);
    advanced_[id::kBulkBuf].selection = int(settings_.bulkBuffer);
    advanced_[1068].checked = settings_.frameContinuousSync;
    advanced_[1057].checked = settings_.skipInitialSamples;
    advanced_[1101].checked = settings_.overloadDetection;
    plyx_[id::kDropout].checked = settings_.overloadDetection;  // the hidden twin of the box
    updateFlagOverrideControls();
}

// Copies the page choices into settings_, stored or not. queryDeviceState calls it on each
// refresh, so settings_ follows what the pages show and not what was last saved.
void Czua_cp_mfc3Dlg::takePageSettings() {
    // A list without a selection (-1) leaves the setting as it was.
    auto sel = [](const ControlState& c, size_t fallback) { return c.selection < 0 ? fallback : size_t(c.selection); };
    settings_.bufferRow = sel(plyx_.at(id::kBufferList), settings_.bufferRow);
    // The fallback is turned into a row and back: mode 2 with no row selected gives 1, then 2
    // again.
    settings_.latencyMode = uint32_t(sel(plyx_.at(id::kModeList), settings_.latencyMode - 1) + 1);
    settings_.flagOverride = uint32_t(sel(advanced_.at(id::kFlagOverride), settings_.flagOverride));
    settings_.basePeriod = sel(advanced_.at(id::kBasePeriod), settings_.basePeriod);
    settings_.isoExtraBuffer = sel(advanced_.at(id::kIsoExtra), settings_.isoExtraBuffer);
    settings_.bulkBuffer = sel(advanced_.at(id::kBulkBuf), settings_.bulkBuffer);
    settings_.frameContinuousSync = advanced_.at(1068).checked;
    settings_.skipInitialSamples = advanced_.at(1057).checked;
    settings_.overloadDetection = advanced_.at(1101).checked;
}

void Czua_cp_mfc3Dlg::setNoLatency() {
    plyx_[id::kInLatency].text = kNoLatency;
    plyx_[id::kOutLatency].text = kNoLatency;
}

// Releases everything the record holds and may be called on a record that is empty or already
// reset, as each pointer is tested and then cleared. The path stays, so that enumerateDevices
// finds the same record when the device is still there. Callers hold discovery_ and listLock_.
void Czua_cp_mfc3Dlg::resetRecord(DeviceRecord& r) {
    // Unhook the port observer and cut its link first: a late notification finds no record.
    if (r.port && r.portObserver) r.port->SetObserver(0, r.portObserver);
    if (r.portObserver) r.portObserver->Cut();
    if (r.port) r.port->Release();
    if (r.portObserver) r.portObserver->Release();
    if (r.dev) r.dev->Release();
    r.port = nullptr;
    r.portObserver = nullptr;
    r.dev = nullptr;
    if (r.handle) opt_.io.close(r.handle);
    r.handle = nullptr;
    r.opened = false;
    r.index = -1;
    r.page.reset();
    r.latencies.clear();
    r.latencyReported = false;
    r.clocks.clear();
    r.clocksHeld = false;
    r.options.Reset();
    // Must go with the page: a new page has an empty rate list, and a cache still equal to the
    // device's mask would keep updateDevicePage from filling it.
    r.rateMaskCache = -1;
    r.rateCache = 44100;
    r.modeCache = 0;
    r.clockCache = -1;
    r.tabPresent = false;
}

// Finds the page's record or adds it at the first enumeration. Tabs, observers and callers keep
// pointers and references to records while others are added, so records_ must be a container that
// does not move its elements.
DeviceRecord& Czua_cp_mfc3Dlg::fixedRecord(FixedPage which, const char* name) {
    for (auto& r : records_)
        if (r.fixed == which) return r;
    records_.emplace_back();
    records_.back().fixed = which;
    records_.back().name = name;
    return records_.back();
}

// Null for a device record without a page, as when the device could not be opened.
PageModel* Czua_cp_mfc3Dlg::pageModel(DeviceRecord& r) {
    switch (r.fixed) {
    case FixedPage::Plyx: return &plyx_;
    case FixedPage::About: return &about_;
    case FixedPage::Error: return &error_;
    case FixedPage::Advanced: return &advanced_;
    case FixedPage::None: return r.page ? &r.page->model : nullptr;
    }
    return nullptr;
}

// Closes all devices, opens the ones present and rebuilds pages and tabs. Returns how many devices
// answered, but 0 also when the run is put off because the library's list does not match yet.
int Czua_cp_mfc3Dlg::enumerateDevices() {
    std::unique_lock d(discovery_);
    std::unique_lock l(listLock_);
    for (auto& r : records_) {
        if (PageModel* p = pageModel(r)) p->visible = false;
        if (r.fixed == FixedPage::None) resetRecord(r);
        r.tabPresent = false;
    }
    tabs_.clear();
    selectedTab_ = -1;
    plyx_[id::kDeviceList].entries.clear();

    const std::vector<std::u16string> paths = opt_.io.enumerate();
    int n = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        // A path seen before takes its old record again; a new path gets a new one.
        auto it = std::find_if(records_.begin(), records_.end(), [&](const DeviceRecord& r) {
            return r.fixed == FixedPage::None && SameText(r.path, paths[i]);
        });
        if (it == records_.end()) {
            records_.emplace_back();
            it = std::prev(records_.end());
        }
        DeviceRecord& r = *it;
        r.path = paths[i];
        r.handle = opt_.io.open(paths[i]);
        bool ok = false;
        if (r.handle) {
            ok = opt_.io.ioctl(r.handle, IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &r.info, sizeof r.info).ok;
        }
        if (ok) {
            r.name = FieldText(r.info.DeviceName, std::size(r.info.DeviceName));
            r.opened = true;
            // Counts devices that answered, not paths: if the first of three paths fails, the
            // other two become 0 and 1. Tabs and the device list rely on these numbers having no
            // gaps.
            r.index = n++;
        } else {
            resetRecord(r);
        }
        // The first device is the PLYX device unless the remembered path turns up, in this step or
        // a later one.
        if (i == 0) plyxIndex_ = appliedPlyxIndex_ = 0;
        if (ok && !rememberedPath_.empty() && SameText(r.path, rememberedPath_))
            plyxIndex_ = appliedPlyxIndex_ = r.index;
    }
    if (n == 0) {
        plyx_[id::kPlyxName].text = "---";
        setNoLatency();
    }

    UsbBulkDeviceList list{0, nullptr};
    bool haveList = false;
    if (library_) {
        haveList = library_->GetDeviceList(&list) == S_OK;
        if (!haveList) list = {0, nullptr};
        // The driver and the library can see a plugged device at different moments. Until both
        // counts agree the run stops here and raises the flag, so the next tick starts over. The
        // limit ends this when they never agree, or when the list cannot be read and counts as 0;
        // the pages are then built from the driver's devices.
        if (list.Count != uint32_t(n) && postponed_ < kMaxPostponedEnumerations) {
            ++postponed_;
            if (list.Records) xhplat::TaskMemFree(list.Records);
            l.unlock();
            d.unlock();
            reenumerate_.exchange(1);
            return 0;
        }
    }
    postponed_ = 0;

    for (auto& r : records_) {
        if (!r.opened) continue;
        r.page = std::make_unique<DevicePage>();
        // With fewer than two clock sources there is nothing to choose, and the clock list is
        // hidden.
        r.page->variant = r.info.ClockSourceCount < 2 ? 0 : 2;
        r.page->deviceIndex = r.index;
        PageModel& m = r.page->model;
        m[id::kClockLabel].visible = m[id::kClockList].visible = r.page->variant != 0;
        m[id::kFirmwareLabel].visible = false;
        m[id::kFirmware].visible = false;
        m[id::kFirmware].text = FirmwareText(r.info.DeviceRelease);
        m[id::kFormat].text = "PCM";
        m[id::kFormat].visible = false;
        m[id::kPlyxBox].visible = false;
        for (const auto& row : DeviceOptionTable()) {
            m[row.control].visible = m[row.control].enabled = false;
            if (row.label >= 0) m[row.label].visible = m[row.label].enabled = false;
        }
    }
    // Runs with both locks held and takes listLock_ again. No port is open yet, so the refresh it
    // causes sends no option queries.
    for (auto& r : records_)
        if (r.opened && r.index == plyxIndex_) OnPlyxDeviceClicked(r.index);

    for (size_t j = 0; j < paths.size(); ++j) {
        if (haveList && j < list.Count) {
            const UsbBulkDeviceRecord& br = list.Records[j];
            // Matched by path, because the library's order need not be that of r.index; OpenDevice
            // takes the library's position j.
            const std::u16string bp(br.InterfacePath, std::min<size_t>(br.InterfacePathLength, 256));
            for (auto& r : records_) {
                if (r.fixed != FixedPage::None || !r.opened || !SameText(r.path, bp)) continue;
                if (!r.dev && library_->OpenDevice(uint32_t(j), &r.dev) != S_OK) r.dev = nullptr;
                if (r.dev && !r.port && r.dev->OpenPort(0, &r.port) != S_OK) r.port = nullptr;
                if (r.port) {
                    if (!r.portObserver) r.portObserver = new CUsbBulkPortObserver(this, &r);
                    // Bytes may arrive before the next line has made the buffer. appendPortBytes
                    // then finds discovery_ held and drops them.
                    r.port->SetObserver(1, r.portObserver);
                    r.options.AllocateBuffer();
                }
            }
        }
        for (auto& r : records_) {
            // Going through j in rising order puts each device at the tab and list position equal
            // to its index.
            if (r.fixed == FixedPage::None && r.opened && r.index == int(j)) {
                plyx_[id::kDeviceList].entries.push_back(r.name);
                tabs_.push_back(&r);
                r.tabPresent = true;
            }
        }
    }
    if (list.Records) xhplat::TaskMemFree(list.Records);

    ControlState& devList = plyx_[id::kDeviceList];
    devList.enabled = n > 0;
    if (n > 0) {
        devList.selection = plyxIndex_;
    } else {
        devList.selection = -1;
        setNoLatency();
    }
    DeviceRecord& p = fixedRecord(FixedPage::Plyx, "PLYX");
    DeviceRecord& a = fixedRecord(FixedPage::About, "About");
    DeviceRecord& e = fixedRecord(FixedPage::Error, "Error Info");
    DeviceRecord& v = fixedRecord(FixedPage::Advanced, "Advanced");
    // The fixed pages continue the numbering: with two devices PLYX is 2, About 3, Error Info 4
    // and Advanced 5. The last two get no tab until OnCommand adds them.
    p.index = n;
    a.index = n + 1;
    e.index = n + 2;
    v.index = n + 3;
    tabs_.push_back(&p);
    tabs_.push_back(&a);
    p.tabPresent = a.tabPresent = true;

    // The tab is found again by name, since its position changes with the number of devices. A
    // name no longer among the tabs gives the first tab.
    int sel = 0;
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (SameText(xhplat::Utf8ToUtf16(tabs_[i]->name), xhplat::Utf8ToUtf16(rememberedTab_)))
            sel = int(i);
    selectedTab_ = sel;
    // Released before the refresh, which sends option queries: answers that came while discovery_
    // is held would be dropped.
    l.unlock();
    d.unlock();
    OnTabSelChange();
    return n;
}

// Reads the device's state into the record. True when the clock list was read and, if the device
// offers a latency table, that too; on false the callers neither update the page nor send
// settings. The latencies are asked for with the current page choices, so they show the effect
// before Apply.
bool Czua_cp_mfc3Dlg::queryDeviceState(DeviceRecord& r) {
    if (!r.opened || !r.handle) return false;
    auto& io = opt_.io;
    io.ioctl(r.handle, IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &r.version, 4);
    io.ioctl(r.handle, IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &r.info, sizeof r.info);
    io.ioctl(r.handle, IOCTL_ZKUSB_GET_STATUS, nullptr, 0, &r.status, sizeof r.status);
    r.latencies.clear();
    r.latencyReported = false;
    takePageSettings();
    const xh::ZKUSB_STREAM_PARAMS params = BuildBufferSettings(settings_);
    // Asked without a buffer first: ERROR_MORE_DATA gives the size needed, and 36 bytes mean three
    // entries of 12. Any other answer counts as a device without a table, which is no failure.
    auto res = io.ioctl(r.handle, IOCTL_ZKUSB_GET_LATENCY_TABLE, nullptr, 0, nullptr, 0);
    bool latencyHeld = false;
    if (!res.ok && res.error == ERROR_MORE_DATA && res.bytesReturned >= 12) {
        r.latencyReported = true;
        std::vector<ZKUSB_LATENCY_ENTRY> rows(res.bytesReturned / 12);
        res = io.ioctl(r.handle, IOCTL_ZKUSB_GET_LATENCY_TABLE, &params, sizeof params, rows.data(),
                       uint32_t(rows.size() * 12));
        if (res.ok) {
            // The second answer may be shorter than the first announced, so rows it did not fill
            // are cut off.
            rows.resize(std::min<size_t>(rows.size(), res.bytesReturned / 12));
            r.latencies = std::move(rows);
            latencyHeld = true;
        }
    }
    r.clocks.clear();
    r.clocksHeld = false;
    res = io.ioctl(r.handle, IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, nullptr, 0);
    if (!res.ok && res.error == ERROR_MORE_DATA && res.bytesReturned >= 88) {
        // The list: a count word, then its entries.
        std::vector<uint8_t> raw(res.bytesReturned);
        res = io.ioctl(r.handle, IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, raw.data(), uint32_t(raw.size()));
        if (res.ok && res.bytesReturned >= 4) {
            uint32_t count = 0;
            std::memcpy(&count, raw.data(), 4);
            // The device's count is trusted no further than the bytes received: a count of 5 with
            // room for two entries gives two.
            const size_t fit = (std::min<size_t>(res.bytesReturned, raw.size()) - 4) / sizeof(ZKUSB_CLOCK_SOURCE_ENTRY);
            count = uint32_t(std::min<size_t>(count, fit));
            r.clocks.resize(count);
            if (count) std::memcpy(r.clocks.data(), raw.data() + 4, count * sizeof(ZKUSB_CLOCK_SOURCE_ENTRY));
            r.clocksHeld = true;
        }
    }
    return r.clocksHeld && (!r.latencyReported || latencyHeld);
}

// The pointer leads into the page's rate list and is good until that list is rebuilt or the page
// is reset.
const RateEntry* Czua_cp_mfc3Dlg::selectedRate(const DeviceRecord& r) const {
    if (!r.page) return nullptr;
    const int s = r.page->model.at(id::kRateList).selection;
    if (s < 0 || size_t(s) >= r.page->rates.size()) return nullptr;
    return &r.page->rates[size_t(s)];
}

DeviceRecord* Czua_cp_mfc3Dlg::plyxRecord() {
    for (auto& r : records_)
        if (r.fixed == FixedPage::None && r.opened && r.index == plyxIndex_) return &r;
    return nullptr;
}

// The page belongs to its record; the next enumeration destroys it.
DevicePage* Czua_cp_mfc3Dlg::PageOf(int deviceIndex) {
    for (auto& r : records_)
        if (r.page && r.index == deviceIndex) return r.page.get();
    return nullptr;
}

// Brings the page in line with the record's last query; r.page must be set. Lists the user has
// dropped down keep their selection.
void Czua_cp_mfc3Dlg::updateDevicePage(DeviceRecord& r, bool forced) {
    DevicePage& page = *r.page;
    PageModel& m = page.model;
    const bool isPlyx = r.index == plyxIndex_;
    ControlState& rates = m[id::kRateList];
    bool rebuilt = false;
    if (int64_t(r.info.RateMask) != r.rateMaskCache) {
        page.rates = BuildRateEntries(r.info.RateMask, r.info.FormatCapability);
        rates.entries.clear();
        for (const auto& e : page.rates) rates.entries.push_back(e.text);
        rates.selection = -1;
        r.rateMaskCache = r.info.RateMask;
        rebuilt = true;
    }
    // The selection follows the device when the device's rate or mode changed, the list is new or
    // the update is forced. Otherwise a rate picked but not yet applied survives the timer's
    // refreshes.
    if (!rates.droppedDown && (int64_t(r.info.SampleRate) != r.rateCache || int64_t(r.info.FormatMode) != r.modeCache ||
                               rebuilt || forced)) {
        r.rateCache = r.info.SampleRate;
        r.modeCache = r.info.FormatMode;
        for (size_t i = 0; i < page.rates.size(); ++i)
            if (page.rates[i].rate == r.info.SampleRate && page.rates[i].mode == r.info.FormatMode)
                rates.selection = int(i);
        // Buffer sizes depend on the rate, so the PLYX page follows the rate of its own device.
        if (isPlyx) {
            const RateEntry* e = selectedRate(r);
            fillBufferSizes(e ? e->rate : 44100, e ? e->mode : 0);
        }
    }
    ControlState& clocks = m[id::kClockList];
    if (!clocks.droppedDown) {
        int current = 0;
        bool differs = clocks.entries.size() != r.clocks.size();
        for (size_t i = 0; i < r.clocks.size(); ++i) {
            if (r.clocks[i].Selected) current = int(i);
            const std::string name = FieldText(r.clocks[i].Name, std::size(r.clocks[i].Name));
            if (i >= clocks.entries.size() || clocks.entries[i] != name) differs = true;
        }
        // New names or a forced update rebuild the list. With the same names the selection moves
        // just when the device's own clock differs from the one last seen, which leaves a choice
        // not yet applied in place.
        if (differs || forced) {
            clocks.entries.clear();
            for (const auto& c : r.clocks) clocks.entries.push_back(FieldText(c.Name, std::size(c.Name)));
            clocks.selection = r.clocks.empty() ? -1 : current;
        } else if (current != r.clockCache) {
            clocks.selection = current;
        }
        r.clockCache = current;
    }
    m[id::kFormat].text = FormatText(r.info.FormatMode);
    UpdateDependentControls(r.options, m);
    ++m.redraws;
}

// The row selects a period in frames, which LatencyText gets with the multiplier for the rate and
// the latency in that direction.
void Czua_cp_mfc3Dlg::updatePlyxLatencies(DeviceRecord& r) {
    const RateEntry* e = selectedRate(r);
    const int row = plyx_.at(id::kBufferList).selection;
    const auto offered = OfferedPeriodFrames();
    if (!e || row < 0 || size_t(row) >= offered.size()) {
        setNoLatency();  // no rate or buffer chosen
        return;
    }
    const auto [in, out] = LatenciesFor(r.latencies, r.info, e->rate);
    const uint32_t m = RateMultiplier(e->rate);
    plyx_[id::kInLatency].text = LatencyText(offered[size_t(row)], m, in, e->rate);
    plyx_[id::kOutLatency].text = LatencyText(offered[size_t(row)], m, out, e->rate);
}

// Does nothing for a device without a port, and a failed send is not reported.
void Czua_cp_mfc3Dlg::send(DeviceRecord& r, const std::vector<uint8_t>& m) {
    if (r.port) r.port->Send(kUsbBulkSendSynchronous, uint32_t(m.size()), m.data(), nullptr);
}

// Queries the opened devices and updates their pages; forced also overwrites choices that were not
// applied. A device whose query fails keeps the page it has. The error counters and flags are
// those of the PLYX device.
void Czua_cp_mfc3Dlg::refreshStatus(bool forced) {
    uint32_t flags = 0;
    {
        std::lock_guard l(listLock_);
        bool any = false;
        for (auto& r : records_) {
            if (r.fixed != FixedPage::None || !r.opened) continue;
            std::lock_guard c(controlLock_);
            if (!queryDeviceState(r) || !r.page) continue;
            any = true;
            updateDevicePage(r, forced);
            if (r.index == plyxIndex_ && !r.page->model.at(id::kRateList).droppedDown) {
                updatePlyxLatencies(r);
                errorInfo_.Refresh(r.status, error_, &about_);
                flags = r.status.ErrorFlags;
            }
            if (r.port)
                for (const auto& q : TakeOptionQueries(r.options, forced)) send(r, q);
        }
        if (!any) {
            setNoLatency();
            ++plyx_.redraws;
        }
    }
    // The warning is set again on a change of the flags or of the save result, not on every tick.
    // A failed save takes precedence over the bandwidth text.
    if (flags != lastErrorFlags_ || saveFailed_ != saveFailedShown_) {
        warningShown_ = flags != 0 || saveFailed_;
        warningText_ = saveFailed_ ? kSaveFailedWarning : (flags & 1) ? kBandwidthWarning : "";
        lastErrorFlags_ = flags;
        saveFailedShown_ = saveFailed_;
    }
}

// Stores the settings, then sends them to every opened device, even when storing failed. The
// forced refresh at the end shows what the devices made of them.
void Czua_cp_mfc3Dlg::OnApply() {
    applyEnabled_ = false;
    {
        std::lock_guard l(listLock_);
        takePageSettings();
        // After a complete enumeration the four fixed pages alone exceed this, so the path is
        // rewritten, and becomes empty when no PLYX device is open. Before that a short list
        // leaves the remembered path alone.
        if (records_.size() > 2) {
            settings_.plyxDevice.clear();
            for (auto& r : records_)
                if (r.fixed == FixedPage::None && r.opened && r.index == plyxIndex_) settings_.plyxDevice = r.path;
            rememberedPath_ = settings_.plyxDevice;
        }
        saveFailed_ = opt_.saveSettings(settings_) != 0;
        // Not stored: Apply stays, so the user sees it and can try again.
        if (saveFailed_) applyEnabled_ = true;
        for (auto& r : records_)
            if (r.fixed == FixedPage::None && r.opened) applyToDevice(r);
    }
    appliedPlyxIndex_ = plyxIndex_;
    refreshStatus(true);
}

// Sends mode, stream parameters with the rate, clock, reset and then the option messages. The
// query first refreshes the fallback values and leaves the page's selections alone; if it fails
// nothing is sent. The result tells whether the clock was accepted.
bool Czua_cp_mfc3Dlg::applyToDevice(DeviceRecord& r) {
    std::lock_guard c(controlLock_);
    if (!queryDeviceState(r)) return false;
    auto& io = opt_.io;
    // Without a selected rate or clock the device's current ones are sent.
    const RateEntry* e = selectedRate(r);
    const uint32_t mode = e ? e->mode : r.info.FormatMode;
    const uint32_t rate = e ? e->rate : r.info.SampleRate;
    io.ioctl(r.handle, IOCTL_ZKUSB_SET_FORMAT_MODE, &mode, 4, nullptr, 0);
    ZKUSB_STREAM_PARAMS_RATE pr{};
    pr.Params = BuildBufferSettings(settings_);
    pr.SampleRate = rate;
    pr.Restart = 0;
    io.ioctl(r.handle, IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, &pr, sizeof pr, nullptr, 0);
    int clock = r.page ? r.page->model.at(id::kClockList).selection : -1;
    // The clock marked as selected, or position 0 when none is.
    if (clock < 0) {
        clock = 0;
        for (size_t i = 0; i < r.clocks.size(); ++i)
            if (r.clocks[i].Selected) clock = int(i);
    }
    const uint32_t position = uint32_t(clock);
    const bool ok = io.ioctl(r.handle, IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &position, 4, nullptr, 0).ok;
    io.ioctl(r.handle, IOCTL_ZKUSB_RESET, nullptr, 0, nullptr, 0);
    if (r.port && r.page)
        for (const auto& m : BuildSetMessages(r.options, r.page->model)) send(r, m);
    return ok;
}

// settingsChanged_ stays set after Apply, so OK stores and sends once more; after a failed save
// that makes OK a second try.
void Czua_cp_mfc3Dlg::OnOK() {
    if (settingsChanged_) OnApply();
    // Settings that could not be stored keep the dialog open with the warning shown.
    if (saveFailed_) return;
    timer1_ = false;
    closed_ = true;
}

void Czua_cp_mfc3Dlg::OnCancel() {
    timer1_ = false;
    closed_ = true;
}

void Czua_cp_mfc3Dlg::OnTimer(uint32_t timer) {
    if (timer == kTimerEnumerate) {
        // Cleared before the enumeration starts, so a notification that comes during it, or a run
        // that is put off, raises the flag for the next tick.
        if (reenumerate_.exchange(0) != 0) {
            if (enumerateDevices() == 0) fillBufferSizes(44100, 0);
        }
        refreshStatus(false);
    } else if (timer == kTimerOptions) {
        // Bytes from the ports are collected as they arrive and reach the controls here.
        std::lock_guard l(listLock_);
        for (auto& r : records_)
            if (r.page) ShowOptionValues(r.options, r.page->model);
    }
}

void Czua_cp_mfc3Dlg::SelectTab(int i) {
    selectedTab_ = i;
    OnTabSelChange();
}

void Czua_cp_mfc3Dlg::OnTabSelChange() {
    {
        std::lock_guard l(listLock_);
        // A tab's position equals its record's index. A reset record has index -1 and stays hidden
        // even when no tab is selected.
        for (auto& r : records_)
            if (PageModel* p = pageModel(r)) p->visible = r.index >= 0 && r.index == selectedTab_;
    }
    refreshStatus(false);
    std::lock_guard l(listLock_);
    if (selectedTab_ >= 0 && size_t(selectedTab_) < tabs_.size()) rememberedTab_ = tabs_[size_t(selectedTab_)]->name.substr(0, 256);
}

// Adds the Error Info and Advanced tabs and shows Advanced. Repeating the command adds no second
// tab, but the next enumeration removes both until it is given again.
void Czua_cp_mfc3Dlg::OnCommand(uint32_t command) {
    if (command != kCommandExpertPages) return;
    std::lock_guard l(listLock_);
    DeviceRecord* advanced = nullptr;
    for (auto& r : records_) {
        PageModel* p = pageModel(r);
        if (r.fixed == FixedPage::Error || r.fixed == FixedPage::Advanced) {
            if (!r.tabPresent) {
                // The next free position, so index and position stay equal.
                r.index = int(tabs_.size());
                tabs_.push_back(&r);
                r.tabPresent = true;
            }
            if (r.fixed == FixedPage::Advanced) advanced = &r;
        }
        if (p) p->visible = false;
    }
    if (advanced) {
        selectedTab_ = advanced->index;
        advanced_.visible = true;
        rememberedTab_ = advanced->name;
    }
}

std::vector<std::string> Czua_cp_mfc3Dlg::Tabs() const {
    std::vector<std::string> out;
    for (const DeviceRecord* r : tabs_) out.push_back(r->name);
    return out;
}

void Czua_cp_mfc3Dlg::updateFlagOverrideControls() {
    // With "Auto", or no selection, the mode list applies; with a fixed choice the three expert
    // lists do. One side is enabled at a time.
    const bool autoFlags = advanced_.at(id::kFlagOverride).selection <= 0;
    plyx_[id::kModeList].enabled = autoFlags;
    advanced_[id::kBasePeriod].enabled = !autoFlags;
    advanced_[id::kIsoExtra].enabled = !autoFlags;
    advanced_[id::kBulkBuf].enabled = !autoFlags;
}

void Czua_cp_mfc3Dlg::markSettingsChanged() {
    updateFlagOverrideControls();
    refreshStatus(false);
    applyEnabled_ = true;
    settingsChanged_ = true;
}

// Keeps the row, not the frame count: the rows stand for the same choices at every rate and just
// their texts scale. The stored setting is the row as well.
void Czua_cp_mfc3Dlg::fillBufferSizes(uint32_t rate, uint32_t mode) {
    ControlState& list = plyx_[id::kBufferList];
    const int keep = list.selection;
    list.entries = BufferSizeEntries(BufferMultiplier(rate, mode));
    list.selection = keep;
}

// Makes this device the PLYX device and clears the box on all other pages. Called by the user's
// click and by enumerateDevices, which already holds listLock_.
void Czua_cp_mfc3Dlg::OnPlyxDeviceClicked(int device) {
    {
        std::lock_guard l(listLock_);
        DeviceRecord* chosen = nullptr;
        for (auto& r : records_) {
            if (!r.page) continue;
            r.page->model[id::kPlyxBox].checked = r.index == device;
            if (r.index == device) chosen = &r;
        }
        if (chosen) {
            const RateEntry* e = selectedRate(*chosen);
            fillBufferSizes(e ? e->rate : 44100, e ? e->mode : 0);
            plyx_[id::kPlyxName].text = chosen->name;
        }
        plyxIndex_ = device;
        plyx_[id::kDeviceList].selection = device;
    }
    markSettingsChanged();
}

// The list was filled in index order, so its position is the device index.
void Czua_cp_mfc3Dlg::OnDeviceSelChange(int position) { OnPlyxDeviceClicked(position); }

void Czua_cp_mfc3Dlg::OnSampleRateSelChange() {
    {
        std::lock_guard l(listLock_);
        DeviceRecord* r = plyxRecord();
        const RateEntry* e = r ? selectedRate(*r) : nullptr;
        fillBufferSizes(e ? e->rate : 44100, e ? e->mode : 0);
    }
    refreshStatus(false);
    markSettingsChanged();
}

// Called from the port's notification. The record is used once both locks are held and its
// observer still links to it; bytes for a record reset in between are dropped.
void Czua_cp_mfc3Dlg::appendPortBytes(uint32_t length, const uint8_t* bytes, DeviceRecord* record) {
    // Must not wait: an enumeration holds discovery_ while it removes observers, and if that
    // removal waits for a notification in flight, each would wait for the other. Once discovery_
    // is held no record can be reset, so waiting for listLock_ does not meet that case.
    std::unique_lock d(discovery_, std::try_to_lock);
    if (!d.owns_lock()) return;  // an enumeration runs: drop them
    std::lock_guard l(listLock_);
    if (!record || !record->portObserver || !record->portObserver->Linked(record)) return;
    AppendPortBytes(record->options, bytes, length);
}

}  // namespace xhcp::panel
