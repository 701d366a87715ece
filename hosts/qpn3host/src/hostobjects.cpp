/*
 * Supplies the host's side of the plug-in interfaces: attribute lists and messages that carry
 * typed values, the application object that creates them, and recorders that log the calls a
 * plug-in makes. A message made through createInstance carries its content in an attribute list,
 * which RecordingConnectionPoint reads back in notify. RecordingComponentHandler and the context
 * menus it creates append to one shared log of text lines, while the plug frame keeps a log of its
 * own; the editor command prints the new lines of both after an action. The objects are reference
 * counted, so holders give them up with release.
 */
#include "qpn3host/hostobjects.h"

#include <cstring>

#include "misc/zassert.h"
#include "qpn3host/runloop.h"
#include "xhplat/text.h"

namespace qpn3host {

namespace {

// A null iid matches nothing, so callers can pass on an unchecked one.
bool asks(const TUID iid, const FUID& wanted) {
    return iid && FUID::fromTUID(iid) == wanted;
}

// The value stored under an attribute id when it is a T, else null.
template <class T, class Values>
const T* storedAs(const Values& values, const char* id) {
    // The result points into the container, so it holds only until that entry is overwritten or
    // removed. A value of another type counts as missing: nothing is converted.
    auto it = values.find(id);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

// T comes from the caller's pointer, so the getter's own type picks the alternative: after
// setInt("n", 3), getFloat("n") gives kResultFalse and leaves the output as it was.
template <class T, class Values>
tresult readStored(const Values& values, const char* id, T* value) {
    if (!id || !value) return kInvalidArgument;
    const T* stored = storedAs<T>(values, id);
    if (!stored) return kResultFalse;
    *value = *stored;
    return kResultOk;
}

}  // namespace

// Stops at a terminator or after max units, whichever comes first, so a fixed field of 128 units
// that is filled to the end is not read past. Null gives an empty string.
std::string toUtf8(const TChar* text, size_t max) {
    if (!text) return {};
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return xhplat::Utf16ToUtf8(std::u16string_view(text, n));
}

std::u16string toUtf16(const std::string& utf8) {
    return xhplat::Utf8ToUtf16(utf8);
}

// --- HostAttributeList -------------------------------------------------------------------

tresult XH_COMCALL HostAttributeList::queryInterface(const TUID iid, void** obj) {
    return answerOne<IAttributeList>(this, iid, obj);
}

tresult XH_COMCALL HostAttributeList::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    // Replaces whatever the id held, even a value of another type, so an id has one value and one
    // type at a time.
    values[id] = value;
    return kResultOk;
}

tresult XH_COMCALL HostAttributeList::getInt(AttrID id, int64* value) {
    return readStored(values, id, value);
}

tresult XH_COMCALL HostAttributeList::setFloat(AttrID id, double value) {
    if (!id) return kInvalidArgument;
    values[id] = value;
    return kResultOk;
}

tresult XH_COMCALL HostAttributeList::getFloat(AttrID id, double* value) {
    return readStored(values, id, value);
}

tresult XH_COMCALL HostAttributeList::setString(AttrID id, const TChar* string) {
    if (!id || !string) return kInvalidArgument;
    // Copies up to the first zero unit with no limit on length, so the caller's text must be
    // terminated.
    values[id] = std::u16string(string);
    return kResultOk;
}

tresult XH_COMCALL HostAttributeList::getString(AttrID id, TChar* string, uint32 size) {
    if (!id || !string) return kInvalidArgument;
    const auto* stored = storedAs<std::u16string>(values, id);
    if (!stored) return kResultFalse;
    const std::u16string& text = *stored;
    // size counts TChar units, not bytes. For "abc" and a size of 8, n is min(4, 8) = 4: three
    // letters and the terminator, with the rest of the buffer untouched.
    const size_t n = std::min<size_t>(text.size() + 1, size);  // + 1: the terminator
    for (size_t i = 0; i < n; ++i) string[i] = i < text.size() ? text[i] : 0;
    return kResultOk;
}

tresult XH_COMCALL HostAttributeList::setBinary(AttrID id, const void* data, uint32 size) {
    // Null data is accepted with size 0 and stores an empty value, which getBinary then finds,
    // unlike an id that was not set.
    if (!id || (!data && size)) return kInvalidArgument;
    const auto* bytes = static_cast<const uint8*>(data);
    values[id] = std::vector<uint8>(bytes, bytes + size);
    return kResultOk;
}

// Hands out a pointer to the stored bytes rather than a copy. It stays good only until the id is
// set again or the list goes away.
tresult XH_COMCALL HostAttributeList::getBinary(AttrID id, const void** data, uint32* size) {
    if (!id || !data || !size) return kInvalidArgument;
    const auto* bytes = storedAs<std::vector<uint8>>(values, id);
    if (!bytes) return kResultFalse;
    *data = bytes->data();
    *size = uint32(bytes->size());
    return kResultOk;
}

// --- HostMessage -------------------------------------------------------------------------

HostMessage::HostMessage() : attributes(new HostAttributeList) {}

HostMessage::~HostMessage() {
    // Gives up only the message's own reference, so the list must not be deleted here: another
    // holder may still have one.
    attributes->release();
}

tresult XH_COMCALL HostMessage::queryInterface(const TUID iid, void** obj) {
    return answerOne<IMessage>(this, iid, obj);
}

void XH_COMCALL HostMessage::setMessageID(FIDString newId) {
    // Both a null and an empty id leave the string empty; hasId is what tells them apart.
    hasId = newId != nullptr;
    id = newId ? newId : "";
}

// --- HostApplication ---------------------------------------------------------------------

HostApplication::HostApplication(bool realTimeRunLoop) : loop(new HostRunLoop(realTimeRunLoop)) {}

HostApplication::~HostApplication() {
    loop->release();
}

tresult XH_COMCALL HostApplication::queryInterface(const TUID iid, void** obj) {
    // The run loop is a separate object, so the query goes to it and not to this one. A null obj
    // falls through to answerOne.
    if (obj && asks(iid, IHostRunLoop::iid)) return loop->queryInterface(iid, obj);
    return answerOne<IHostApplication>(this, iid, obj);
}

tresult XH_COMCALL HostApplication::getName(String128 name) {
    if (!name) return kInvalidArgument;
    const char16_t text[] = u"qpn3host";
    // sizeof counts the terminator: 9 units of 2 bytes, 18 in all, well inside the 128 units of
    // the field.
    std::memcpy(name, text, sizeof text);
    return kResultOk;
}

// Clears the result before the ids are checked, so a caller with a valid obj sees null after a
// failure. Class and interface id must name the same interface, and the caller owns the reference
// to the new object.
tresult XH_COMCALL HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    if (asks(cid, IMessage::iid) && asks(iid, IMessage::iid)) {
        // A refusal comes before the count, so created holds only the messages really made here;
        // attribute lists are not counted.
        if (refuseMessages) return kResultFalse;
        ++created;
        *obj = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (asks(cid, IAttributeList::iid) && asks(iid, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    return kNoInterface;
}

// --- RecordingComponentHandler -----------------------------------------------------------

tresult XH_COMCALL RecordingComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // The bases may lie at different addresses, so the pointer is cast to the very interface asked
    // for before it becomes a void pointer. FUnknown gets the IComponentHandler face, which keeps
    // the object's identity the same for each query. The offer flags hide optional interfaces, to
    // act as a host without them.
    void* face = nullptr;
    if (asks(iid, IComponentHandler::iid) || asks(iid, FUnknown::iid))
        face = static_cast<IComponentHandler*>(this);
    else if (offerHandler2 && asks(iid, IComponentHandler2::iid))
        face = static_cast<IComponentHandler2*>(this);
    else if (offerUnitHandler && asks(iid, IUnitHandler::iid))
        face = static_cast<IUnitHandler*>(this);
    else if (offerHandler3 && asks(iid, IComponentHandler3::iid))
        face = static_cast<IComponentHandler3*>(this);
    *obj = face;
    if (!face) return kNoInterface;
    // Counted only once a face is found, as a failed query hands out no reference.
    addRef();
    return kResultOk;
}

// Lines are only appended here, in call order. printHostCalls in main.cpp keeps an index into this
// log, so removing or reordering lines would make it skip or repeat some.
tresult RecordingComponentHandler::record(std::string call) {
    calls.push_back(std::move(call));
    return kResultOk;
}

tresult XH_COMCALL RecordingComponentHandler::beginEdit(ParamID id) {
    return record("beginEdit " + std::to_string(id));
}
tresult XH_COMCALL RecordingComponentHandler::performEdit(ParamID id, ParamValue value) {
    return record("performEdit " + std::to_string(id) + " " + xhplat::FormatDouble(value));
}
tresult XH_COMCALL RecordingComponentHandler::endEdit(ParamID id) {
    return record("endEdit " + std::to_string(id));
}
tresult XH_COMCALL RecordingComponentHandler::restartComponent(int32 flags) {
    return record("restartComponent " + std::to_string(flags));
}
tresult XH_COMCALL RecordingComponentHandler::setDirty(TBool state) {
    return record("setDirty " + std::to_string(int(state)));
}
tresult XH_COMCALL RecordingComponentHandler::requestOpenEditor(FIDString name) {
    return record(std::string("requestOpenEditor ") + (name ? name : ""));
}
tresult XH_COMCALL RecordingComponentHandler::startGroupEdit() {
    return record("startGroupEdit");
}
tresult XH_COMCALL RecordingComponentHandler::finishGroupEdit() {
    return record("finishGroupEdit");
}
tresult XH_COMCALL RecordingComponentHandler::notifyUnitSelection(UnitID unitId) {
    return record("notifyUnitSelection " + std::to_string(unitId));
}
tresult XH_COMCALL RecordingComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    return record("notifyProgramListChange " + std::to_string(listId) + " " + std::to_string(programIndex));
}

IContextMenu* XH_COMCALL RecordingComponentHandler::createContextMenu(IPlugView*, const ParamID* paramId) {
    // Logged before the refusal, so a refused request shows too. A null paramId is written as "-",
    // which no id can be mistaken for.
    calls.push_back("createContextMenu " + (paramId ? std::to_string(*paramId) : std::string("-")));
    if (refuseMenus) return nullptr;
    // The menu writes its popup line into this handler's log through the pointer, so the handler
    // must outlive the menu.
    return new RecordingContextMenu(&calls);
}

// --- RecordingContextMenu, RecordingPlugFrame ---------------------------------------------

tresult XH_COMCALL RecordingContextMenu::queryInterface(const TUID iid, void** obj) {
    return answerOne<IContextMenu>(this, iid, obj);
}

// Shows nothing and picks no item; it only notes the position and reports success.
tresult XH_COMCALL RecordingContextMenu::popup(UCoord x, UCoord y) {
    if (log) log->push_back("popup " + std::to_string(x) + " " + std::to_string(y));
    return kResultOk;
}

tresult XH_COMCALL RecordingPlugFrame::queryInterface(const TUID iid, void** obj) {
    return answerOne<IPlugFrame>(this, iid, obj);
}

tresult XH_COMCALL RecordingPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    lastView = view;
    // Copies the rectangle, since the caller's may be gone after the call. The view itself is not
    // resized here, and a refused request is recorded like an accepted one.
    lastSize = *newSize;
    calls.push_back("resizeView " + std::to_string(newSize->getWidth()) + " " + std::to_string(newSize->getHeight()));
    return refuse ? kResultFalse : kResultOk;
}

// main calls this before it loads the module, so the setting is in place when the module's code
// first runs.
void setModuleAssertMode(AssertMode mode) {
    wmq::SetAssertModeSetting(mode == AssertMode::kExit ? wmq::kAssertModeExit : wmq::kAssertModeContinue);
}

// --- RecordingConnectionPoint ------------------------------------------------------------

tresult XH_COMCALL RecordingConnectionPoint::queryInterface(const TUID iid, void** obj) {
    return answerOne<IConnectionPoint>(this, iid, obj);
}

// Only notes the peer and does not connect back. Repeated and null peers are kept as they come,
// and disconnect does not check them against this list.
tresult XH_COMCALL RecordingConnectionPoint::connect(IConnectionPoint* other) {
    connected.push_back(other);
    return kResultOk;
}

tresult XH_COMCALL RecordingConnectionPoint::disconnect(IConnectionPoint* other) {
    disconnected.push_back(other);
    return kResultOk;
}

tresult XH_COMCALL RecordingConnectionPoint::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    Received r;
    if (FIDString id = message->getMessageID()) r.id = id;
    if (IAttributeList* attributes = message->getAttributes()) {
        // Room for 1023 units and a terminator. If all 1024 are filled, the string's own
        // terminator still ends the text for c_str.
        std::u16string buffer(1024, u'\0');
        if (attributes->getString("Text", buffer.data(), uint32(buffer.size())) == kResultOk) {
            r.text = buffer.c_str();
            // Tells an empty text from a missing one, as both leave the text empty.
            r.hasText = true;
        }
    }
    received.push_back(std::move(r));
    return kResultOk;
}

}  // namespace qpn3host
