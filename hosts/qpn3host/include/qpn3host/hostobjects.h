// The host side of the QPN3 standard as the test host offers it: host application (creates
// messages and attribute lists, answers the run loop), messages, attribute lists, a
// recording component handler (handlers 1, 2 and 3 and the unit handler) with its context
// menus, a recording plug frame and a recording connection point.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "extbase/answerone.h"
#include "interfaces/icontextmenu.h"
#include "interfaces/ieditcontroller.h"
#include "interfaces/iplugview.h"
#include "interfaces/imessage.h"
#include "interfaces/iunits.h"

namespace qpn3host {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
// Windows' COM headers declare a global IConnectionPoint too: this one is meant here.
using Kestrafin::Qpn::IConnectionPoint;

// Reference counting of a host object (count 1 at creation).
template <class... Interfaces>
class HostObject : public Interfaces... {
public:
    virtual ~HostObject() = default;
    uint32 XH_COMCALL addRef() override { return uint32(++count); }
    uint32 XH_COMCALL release() override {
        const int32 n = --count;
        if (n == 0) delete this;
        return uint32(n);
    }
    int32 refCount() const { return count; }

private:
    std::atomic<int32> count{1};
};

class HostAttributeList : public HostObject<IAttributeList> {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL setInt(AttrID id, int64 value) override;
    tresult XH_COMCALL getInt(AttrID id, int64* value) override;
    tresult XH_COMCALL setFloat(AttrID id, double value) override;
    tresult XH_COMCALL getFloat(AttrID id, double* value) override;
    tresult XH_COMCALL setString(AttrID id, const TChar* string) override;
    // Copies at most size characters: a text that does not fit fills the buffer without a
    // terminator, as some hosts do.
    tresult XH_COMCALL getString(AttrID id, TChar* string, uint32 size) override;
    tresult XH_COMCALL setBinary(AttrID id, const void* data, uint32 size) override;
    tresult XH_COMCALL getBinary(AttrID id, const void** data, uint32* size) override;

private:
    using Value = std::variant<int64, double, std::u16string, std::vector<uint8>>;
    std::map<std::string, Value> values;
};

class HostMessage : public HostObject<IMessage> {
public:
    HostMessage();
    ~HostMessage() override;
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    FIDString XH_COMCALL getMessageID() override { return hasId ? id.c_str() : nullptr; }
    void XH_COMCALL setMessageID(FIDString newId) override;
    IAttributeList* XH_COMCALL getAttributes() override { return attributes; }

private:
    std::string id;
    bool hasId = false;
    HostAttributeList* attributes;
};

class HostRunLoop;

// The host context: also answers IHostRunLoop with its run loop.
class HostApplication : public HostObject<IHostApplication> {
public:
    // realTimeRunLoop: the run loop follows the system clock (Windows hosts pumping messages).
    explicit HostApplication(bool realTimeRunLoop = false);
    ~HostApplication() override;
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    HostRunLoop& runLoop() { return *loop; }
    tresult XH_COMCALL getName(String128 name) override;
    // IMessage's id as class and interface: a new message; IAttributeList's: a new list.
    tresult XH_COMCALL createInstance(TUID cid, TUID iid, void** obj) override;

    void setRefuseMessages(bool refuse) { refuseMessages = refuse; }
    int32 messagesCreated() const { return created; }

private:
    bool refuseMessages = false;
    std::atomic<int32> created{0};
    HostRunLoop* loop;
};

// A context menu of the host: records "popup X Y".
class RecordingContextMenu : public HostObject<IContextMenu> {
public:
    explicit RecordingContextMenu(std::vector<std::string>* log) : log(log) {}
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    int32 XH_COMCALL getItemCount() override { return 0; }
    tresult XH_COMCALL popup(UCoord x, UCoord y) override;

private:
    std::vector<std::string>* log;
};

// Records "resizeView W H", and the view and rectangle of the last request; answers
// kResultOk unless told to refuse.
class RecordingPlugFrame : public HostObject<IPlugFrame> {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL resizeView(IPlugView* view, ViewRect* newSize) override;

    bool refuse = false;
    std::vector<std::string> calls;
    IPlugView* lastView = nullptr;
    ViewRect lastSize;
};

// Records every call as a line of text, e.g. "performEdit 3 0.5", "programListChange 5 -1".
// Context menus: "createContextMenu ID" (or "-" without a parameter), then the menu's own
// "popup X Y".
class RecordingComponentHandler
    : public HostObject<IComponentHandler, IComponentHandler2, IComponentHandler3, IUnitHandler> {
public:
    // Whether queryInterface offers IComponentHandler2, IUnitHandler and IComponentHandler3.
    explicit RecordingComponentHandler(bool offerHandler2 = true, bool offerUnitHandler = true,
                                       bool offerHandler3 = true)
        : offerHandler2(offerHandler2), offerUnitHandler(offerUnitHandler), offerHandler3(offerHandler3) {}

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL beginEdit(ParamID id) override;
    tresult XH_COMCALL performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult XH_COMCALL endEdit(ParamID id) override;
    tresult XH_COMCALL restartComponent(int32 flags) override;
    tresult XH_COMCALL setDirty(TBool state) override;
    tresult XH_COMCALL requestOpenEditor(FIDString name) override;
    tresult XH_COMCALL startGroupEdit() override;
    tresult XH_COMCALL finishGroupEdit() override;
    tresult XH_COMCALL notifyUnitSelection(UnitID unitId) override;
    tresult XH_COMCALL notifyProgramListChange(ProgramListID listId, int32 programIndex) override;
    IContextMenu* XH_COMCALL createContextMenu(IPlugView* plugView, const ParamID* paramId) override;

    std::vector<std::string> calls;
    // createContextMenu answers null when set.
    bool refuseMenus = false;

private:
    // Notes the call; kResultOk.
    tresult record(std::string call);

    bool offerHandler2;
    bool offerUnitHandler;
    bool offerHandler3;
};

// A connection point of the host's own: records connects, disconnects and the messages it
// receives (id and "Text" attribute), and can answer notify with a fixed result.
class RecordingConnectionPoint : public HostObject<IConnectionPoint> {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL connect(IConnectionPoint* other) override;
    tresult XH_COMCALL disconnect(IConnectionPoint* other) override;
    tresult XH_COMCALL notify(IMessage* message) override;

    struct Received {
        std::string id;
        std::u16string text;
        bool hasText = false;
    };
    std::vector<IConnectionPoint*> connected;
    std::vector<IConnectionPoint*> disconnected;
    std::vector<Received> received;
};

// How a loaded module's framework assertions behave (an environment setting the modules
// read when they report): kExit ends the process with code 1, so a run fails on an
// unexpected report; kContinue reports and goes on.
enum class AssertMode { kExit, kContinue };
void setModuleAssertMode(AssertMode mode);

// Text helpers for the host's output and tests.
std::string toUtf8(const TChar* text, size_t max = size_t(-1));
std::u16string toUtf16(const std::string& utf8);

}  // namespace qpn3host
