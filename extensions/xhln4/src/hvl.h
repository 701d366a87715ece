// XH_HVL: the extension's one main object. The workstation host creates it from the
// factory, initialises it with its context (the start-up gate), registers it for idle
// calls, actions, port, project and dependency notifications, and asks it for the set-up
// page and the channel panes. One instance per process at most.
//
// Threads: host calls come on the host's UI thread; the bulk library's and the device
// memory service's observer calls come on their own threads and set byte flags that the
// idle handler reads. Value notifications also reach the set-up and pane containers and the
// hosted slots, which the UI thread builds and frees: the object's lock guards those. It is
// taken before any lock of the device memory service and never held while calling the
// service's observer registration, nor while waiting for the UI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "hwlink/teskar.h"
#include "interfaces/idependent.h"
#include "interfaces/ipluginbase.h"
#include "managers.h"
#include "observers.h"
#include "pane_table.h"
#include "project_image.h"
#include "wshost/host_services.h"

namespace Kestrafin::Xhln4 {

using xh::host::ICloseWindowNotification;
using xh::host::IPort;
using xh::host::IPortRegistryNotification;
using xh::host::IProject;
using xh::host::IWindow;

// Device request for the firmware versions.
inline constexpr uint32_t kRequestVersions = 9;

class CNXSwitcherHigh;
class CustomPaneQpnPlugin;


class XH_HVL final : public IPluginBase,
               public IMyUsbBulkDevObserver,
               public IMyUsbBulkObserver,
               public CmyMemObserver,
               public CmyStatusObserver,
               public ZHWSetupManager,
               public xh::host::IActionHandler,
               public IDependent,
               public IPortRegistryNotification,
               public ZCustomPaneManager,
               public xh::host::IIdleHandler,
               public Link::ITeskarService,
               public xh::host::IProjectNotification2,
               public xh::host::IProjectStorageNotification,
               public ICloseWindowNotification {
public:
    static constexpr int kHostedSlots = 13;
    static constexpr int kWindows = kProjectWindows;
    // The windows' places: the set-up window, the reverb's, then each pane's insert editor.
    static constexpr int kSetupWindow = 0, kReverbWindow = 1, kFirstInsertWindow = 2;
    static constexpr int kPanes = kPaneCount;

    // Byte flags, set by notifications and read by the idle work.
    struct Flags {
        std::atomic<uint8_t> deviceListChanged{0}, attachRequested{0}, detachRequested{0}, deviceAnswered{0},
            loadDefaultScene{0}, panesDirty{0}, removePanesRequested{0}, assignPanesRequested{0},
            rebuildPanesRequested{0}, toggleReverbWindow{0}, reopenReverbWindow{0}, toggleSetupWindow{0};
        std::array<std::atomic<uint8_t>, kPanes> toggleInsertWindow{}, reopenInsertWindow{};
        std::atomic<uint8_t> inputPortsChanged{0}, sampleRateCheck{0}, insertsAvailable{0}, reverbTimeRefresh{0},
            newStyleHost{0}, projectOpenPending{0}, projectAttachedLoad{0}, earlyHost{0};
    };

    XH_HVL();

    // The process's object while it lives, else null (set by the constructor).
    static XH_HVL* instance();

    // --- FUnknown (one count for every counted face) ---
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    // --- IPluginBase ---
    // The start-up gate; 0, or 1 on any refusal or failure (nothing left registered).
    tresult XH_COMCALL initialize(FUnknown* context) override;
    // 0, or 1 when the device answered and the host's shutdown query says no.
    tresult XH_COMCALL terminate() override;

    // --- Handlers of the embedded observers ---
    bool onDeviceListChanged();
    bool onStatusChanged(uint32_t code, void* data, uint32_t value);
    bool onMemoryChanged(uint16_t element, uint16_t channel, int32_t value, const char16_t* text);
    // True on a thread that is showing a device change in the host parameters.
    static bool showingDeviceValue();

    // --- ZHWSetupManager ---
    bool XH_COMCALL hasSetupFeature(const char8* name) override;
    bool XH_COMCALL createSetupParameters(PValueContainer* container, FUnknown* controller) override;
    bool XH_COMCALL setupParameterChanged(FUnknown* parameter, int32 id) override;
    bool XH_COMCALL setupValueFromText(uint16 element, uint16 channel, const char16* text, int32* value) override;

    // --- IActionHandler ---
    tresult XH_COMCALL handleAction(const char8* category, const char8* name, TBool query) override;
    // --- IDependent ---
    void XH_COMCALL update(FUnknown* changed, int32 message) override;
    // --- IPortRegistryNotification ---
    void XH_COMCALL portRegistryChanged(IPort* port) override;

    // --- ZCustomPaneManager ---
    bool XH_COMCALL getCustomPaneStyle(FUnknown** view, FUnknown* controller, int32 inChannelSettingWindow) override;
    bool XH_COMCALL hasCustomPaneFeature(const char8* name, int32 pane) override;
    bool XH_COMCALL createCustomPaneParameters(PValueContainer* container, int32 pane) override;
    bool XH_COMCALL customPaneParameterChanged(FUnknown* parameter, int32 id, int32 pane) override;
    void XH_COMCALL paneContainerGone(PValueContainer* container, int32 pane) override;

    // --- IIdleHandler ---
    void XH_COMCALL onIdle() override;

    // --- ITeskarService ---
    tresult XH_COMCALL attachPlugin(Link::ITeskarPlugin* plugin) override;
    tresult XH_COMCALL detachPlugin(Link::ITeskarPlugin* plugin) override;
    tresult XH_COMCALL connectPlugin(Link::ITeskarPlugin* plugin) override;
    tresult XH_COMCALL createMemoryApi(xh::client::IXHQuorvel** memory) override;
    tresult XH_COMCALL releaseObject(xh::client::IXHQuorvel* memory) override;

    // --- IProjectNotification2, IProjectStorageNotification ---
    void XH_COMCALL attachProject(IProject* project) override;
    void XH_COMCALL detachProject(IProject* project) override;
    void XH_COMCALL setPendingProject(IProject* project) override;
    void XH_COMCALL releaseProject(IProject* project) override;
    void XH_COMCALL refreshProjectItem(IProject* project) override;
    void XH_COMCALL projectStorageNotify(IProject* project) override;

    // --- ICloseWindowNotification ---
    void XH_COMCALL windowClosed(IWindow* window) override;

    // Device attachment and release, run from the idle work. attachDevice is true when the
    // device was taken; while the mixer has not let go yet it asks and returns false, and
    // the idle work looks again on every call (pollHandover) until the hand-over wait has
    // passed. detachDevice always true.
    bool attachDevice();
    bool detachDevice();
    // A hand-over in progress: true when the device was taken (and attached) on this look.
    bool pollHandover();

    // How long the hand-over waits for the mixer, and how long after a refused hand-over
    // the attachment is tried again (tests shorten both).
    void setHandoverTimes(uint32_t waitMs, uint32_t retryMs);
    // The shared objects' names (the mixer's by default).
    void setHandoverNames(std::string eventName, std::string mutexName);
    bool deviceTaken() const { return switcher_ != nullptr && !handoverPending_; }
    // The mixer has been asked and has not let go yet.
    bool handoverPending() const { return handoverPending_; }

    // Pane work the idle handler has done so far.
    struct PaneWork {
        int rebuilt = 0, removed = 0, assigned = 0;
    };
    PaneWork paneWork() const { return paneWork_; }

    Flags& flags() { return flags_; }
    // The set-up window's and pane i's parameter containers (UI thread), or null.
    PValueContainer* setupContainer() const { return setupParameters_; }
    PValueContainer* paneContainer(int pane) const { return pane >= 0 && pane < kPanes ? paneParameters_[size_t(pane)] : nullptr; }
    // The hosted slots are still loading (one per idle call); the device's work waits for them.
    bool hostedSlotsLoading() const { return slotsLoading_; }
    // Plug-ins loaded into the hosted slots since the device was last taken.
    int hostedPluginsLoaded() const { return pluginsLoaded_; }
    // Slot i's plug-in instance (UI thread), or null.
    CustomPaneQpnPlugin* hostedSlot(int slot) const { return slot >= 0 && slot < kHostedSlots ? slots_[size_t(slot)] : nullptr; }
    const char8* hostName() const { return hostName_; }
    xh::client::IXHQuorvel* deviceMemory() const { return quorvel_; }
    // The interface's device as found at initialisation (null when absent) and its record.
    xh::client::IUsbBulkDev* device() const { return device_; }
    const xh::client::UsbBulkDeviceRecord& deviceRecord() const { return deviceRecord_; }

private:
    ~XH_HVL();

    bool onUsbBulkNotify() override { return onDeviceListChanged(); }
    bool onUsbBulkDevNotify() override { return true; }
    bool onMemoryNotify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        return onMemoryChanged(element, channel, value, text);
    }
    bool onStatusNotify(uint32_t code, void* data, uint32_t value) override {
        return onStatusChanged(code, data, value);
    }

    // A host service, add-referenced, or null.
    template <class T>
    T* service() const {
        void* obj = nullptr;
        return services_ && services_->getService(T::iid, &obj) == 0 ? static_cast<T*>(obj) : nullptr;
    }
    void findDevice();
    enum class Presence { Unchanged, Present, Absent };
    Presence checkPresence();
    void loadDefaultScene();
    // A new device memory object's initial image with the live pairing of inputs 0-3, as a
    // scene chunk (COM task allocator), or null.
    void* buildDefaultScene(uint32_t* size);
    void checkSampleRate();
    void toggleSetupWindow();
    void toggleReverbWindow();
    void toggleInsertWindow(int pane);
    void closeWindow(int index);
    void recountMixerChannels();
    // Hosted slots: loaded once the device is taken, at most one plug-in per idle call (loading
    // one holds the UI thread), and put in place together when the last has loaded.
    void beginHostedSlots();
    void loadNextHostedSlot();
    void releaseHostedSlots();
    void prepareSlotsForRate(uint32_t rate);
    bool attachPluginToDevice(CustomPaneQpnPlugin* slot, xh::client::IXHQuorvel* memory, uint16_t channel,
                              int32 mark);
    void detachSlot(CustomPaneQpnPlugin* slot);
    bool attachReverbOfType(int32_t type);
    int paneOfChannel(uint16_t channel, bool* linked);
    int channelOfInstance(int32_t instance, uint16_t pre, uint16_t post);
    void dispatchMemoryChange(uint16_t element, uint16_t channel, int32_t value, const char16_t* text);
    int followInsertPatch(uint16_t element, uint16_t channel, int32_t value, int pane, bool linked);
    bool followAmpType(int32_t type, int* pane);
    void setPaneEditReverb(int32 value);
    // Insert state of an input channel: the effect instance patched on it (0 none), its
    // position (0 none, 1 post, 2 pre) and kind (0 strip, 1-4 the amps, -1 none). False for
    // an inconsistent patch.
    struct InsertState {
        int32_t instance = 0;
        int32_t position = 0;
        int32_t kind = -1;
    };
    bool readInsertState(uint16_t channel, InsertState* state);
    // The pane's effect kind of an amp of the device's GtrFxType: 1 + the type; one past the
    // list for a type no model has (still an amp, never "none").
    static int32_t ampPaneKind(int32_t ampType);
    // Mode 0 removes the kind's effect from the channel, 1 inserts it post, 2 pre.
    bool insertEffect(int32_t mode, int32_t kind, uint16_t channel);
    bool createCustomPaneParameter(int32 id, PValueContainer* container, int32 pane);
    // Pane parameter `id` of pane `pane` (under the lock), set when it differs.
    bool setPaneParameter(int pane, int32 id, int32 value, bool notify);
    void refreshReverbMatrix(bool allItems);
    // Whether a scene chunk loads, tried on a device memory object of its own.
    bool sceneLoads(const void* data, uint32_t size);
    void rebuildPanes();
    void removePanes();
    void assignPanes();
    void removePane(int pane, xh::host::ICustomPaneHolder* holder);
    void addPane(int pane, xh::host::ICustomPaneHolder* holder);
    void forgetPane(int pane);
    bool insertWindowOpen(int pane) const;
    template <class F>
    void forEachPaneHolder(F visit);
    // Reads the device value and writes `value` (notify, send) only when it differs.
    bool writeIfDifferent(uint16_t element, uint16_t channel, int32_t value);
    void prepareProjectImage();
    bool loadProjectImage();
    // The live image into the project's record (replacing the old one).
    void snapshotImage(IProject* project);
    void storeImage(IProject* project, ProjectImage image);
    void writeProjectAttribute(IProject* project, const ProjectImage& image);
    void forgetAttachedProject();
    void refreshReverbTime();
    bool createSetupParameter(int32 id, PValueContainer* container, FUnknown* controller);
    void readIntoParameter(FUnknown* parameter, uint16_t element, uint16_t channel);
    bool openDeviceMemory();
    // Attachment once the mutex is owned (steps 2 to 7); false leaves the device to the mixer.
    bool completeAttach();
    // Gives the hand-over object up (the mutex, when owned, goes back to the mixer) and looks
    // for the device again after the retry pause.
    void giveUpHandover();
    // Undoes what initialize registered and took, in terminate's order.
    void releaseAll();

    std::atomic<int32> refs_{1};

    // Host side.
    FUnknown* context_ = nullptr;  // not add-referenced
    xh::host::IHostServices* services_ = nullptr;
    xh::host::ISkinService* skin_ = nullptr;
    xh::host::IPortRegistry* portRegistry_ = nullptr;
    FUnknown* mixerConsole_ = nullptr;
    IProject* project_ = nullptr;
    std::map<IProject*, ProjectImage> projectImages_;
    char8 hostName_[256] = {};
    bool comInitialized_ = false;
    bool registered_ = false;

    // Device side.
    xh::client::IUsbBulk* bulk_ = nullptr;
    xh::client::IUsbBulkDev* device_ = nullptr;
    xh::client::UsbBulkDeviceRecord deviceRecord_{};
    xh::client::IXHQuorvel* quorvel_ = nullptr;
    xh::client::IModelService* model_ = nullptr;
    CNXSwitcherHigh* switcher_ = nullptr;
    uint32_t handoverWaitMs_;
    uint32_t handoverRetryMs_;
    std::string handoverEvent_;
    std::string handoverMutex_;
    // After a refused hand-over: when presence is checked again.
    std::chrono::steady_clock::time_point attachRetryAt_{};
    bool attachRetryPending_ = false;
    // A hand-over waiting for the mixer, and when it is given up.
    std::chrono::steady_clock::time_point handoverDeadline_{};
    bool handoverPending_ = false;
    int32 mixerChannelCount_ = 0;
    PaneWork paneWork_;
    std::recursive_mutex lock_;

    // Parameters.
    PValueContainer* setupParameters_ = nullptr;
    std::array<PValueContainer*, kPanes> paneParameters_{};  // owned by the pane controllers
    // A pane is assigned from its container's creation until the pane is removed, even when
    // the host dropped its controller (and the container) first.
    std::array<bool, kPanes> paneAssigned_{};
    int32 setupPage_ = 0;

    std::array<CustomPaneQpnPlugin*, kHostedSlots> slots_{};
    // Slots loaded so far while they load (UI thread only), and the next to load.
    std::array<CustomPaneQpnPlugin*, kHostedSlots> loadingSlots_{};
    int nextSlot_ = 0;
    bool slotsLoading_ = false;
    int pluginsLoaded_ = 0;
    std::array<IWindow*, kWindows> windows_{};

    Flags flags_;
};

// Process-wide counters of the idle work and the project hand-over.
extern std::atomic<int32> gIdleCounter;
extern std::atomic<IProject*> gPendingProject;

}  // namespace Kestrafin::Xhln4
