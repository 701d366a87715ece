/*
 * Serves preset browsing over files on disk. A client's folder text is checked and kept relative
 * to a root, and the user's acts turn a plain file name into a counted item that goes to the
 * registered client; without a client they do nothing. The item's path then leads the stream
 * service to the file, which is read whole at opening or written whole at closing. The service
 * holds its own reference to each open stream, so closing has to go through closeStream for
 * written bytes to reach the disk.
 */
#include "media.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "xhplat/replacing_file.h"
#include "xhplat/text.h"

namespace xh::wshost {

namespace fs = std::filesystem;

// Gathers characters into name and checks it at each separator. Empty names are skipped, so
// "Bass//Pads/" gives Bass/Pads and empty text gives an empty path with true. After a refusal, out
// may still hold the names taken before it, so use it only on true.
bool SafeRelativePath(std::u16string_view text, fs::path& out) {
    out.clear();
    std::u16string name;
    auto take = [&]() {
        if (name.empty()) return true;
        // A colon could make a name such as "C:" a drive on Windows, and appending a path with
        // another drive replaces what was gathered so far.
        if (name == u"." || name == u".." || name.find(u':') != std::u16string::npos) return false;
        out /= fs::path(name);
        name.clear();
        return true;
    };
    // Must be tested before the loop, which would skip the empty first name and accept "/Bass" as
    // "Bass".
    if (!text.empty() && (text.front() == u'/' || text.front() == u'\\')) return false;
    for (char16 c : text) {
        // System calls end a path at a zero, so the file opened would differ from the name checked
        // here.
        if (c == 0) return false;
        if (c == u'/' || c == u'\\') {
            if (!take()) return false;
        } else {
            name.push_back(c);
        }
    }
    // The last name has no separator after it, so it is still waiting to be checked and added.
    return take();
}

tresult HostMediaItem::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IMediaItem>(this, iid, obj);
}

// The copy is a separate object with a count of 1, which belongs to the caller.
tresult HostMediaItem::copyItem(IMediaItem** copy) {
    if (!copy) return Kestrafin::kInvalidArgument;
    *copy = new HostMediaItem(path_);
    return 0;
}

tresult HostMediaItemAttributes::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IMediaItemAttributes>(this, iid, obj);
}

tresult HostMediaItemAttributes::setAttribute(const char8* key, const Kestrafin::FVariant& value, int32 mode) {
    // The type is tested as a bit mask before string8 is read, so other kinds of value are turned
    // away.
    if (!key || !(value.getType() & Kestrafin::FVariant::kString8)) return Kestrafin::kInvalidArgument;
    const char8* text = value.string8 ? value.string8 : "";
    log_("media: attribute " + std::string(key) + " = \"" + text + "\" (mode " + std::to_string(mode) + ")");
    return 0;
}

tresult HostMediaService::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IMediaService>(this, iid, obj);
}

tresult HostMediaService::createView(const char8* name, int32, FUnknown** view) {
    if (!view) return Kestrafin::kInvalidArgument;
    *view = nullptr;
    // The null test comes first because building a string_view from null is undefined. The view
    // made below has no parameters, and its initial count is the caller's.
    if (!name || std::string_view(name) != "presets") return Kestrafin::kResultFalse;
    *view = static_cast<IView*>(new HostView(name, {}));
    log_("media: view presets of \"" + xhplat::Utf16ToUtf8(folderText_) + "\"");
    return 0;
}

// The pointer is stored without a count, so a client has to pass null here before it goes away, or
// Create would call a dead object.
tresult HostMediaService::setCreateClient(IMediaCreateClient* client) {
    create_ = client;
    log_(std::string("media: create client ") + (client ? "set" : "cleared"));
    return 0;
}

tresult HostMediaService::setSelectClient(IMediaSelectClient* client) {
    select_ = client;
    log_(std::string("media: select client ") + (client ? "set" : "cleared"));
    return 0;
}

tresult HostMediaService::setPresetFolder(const char16* path) {
    // Parsed into a local first: a refused text leaves the earlier folder in force, and folder_
    // and folderText_ change together. Null counts as empty text, which selects the root itself.
    fs::path folder;
    const std::u16string text = path ? path : u"";
    if (!SafeRelativePath(text, folder)) {
        log_("media: folder \"" + xhplat::Utf16ToUtf8(text) + "\" refused");
        return Kestrafin::kInvalidArgument;
    }
    folder_ = folder;
    folderText_ = text;
    log_("media: folder \"" + xhplat::Utf16ToUtf8(text) + "\"");
    return 0;
}

tresult HostMediaService::setSettingsKey(const char8* key) {
    settingsKey_ = key ? key : "";
    log_("media: settings key \"" + settingsKey_ + "\"");
    return 0;
}

std::vector<std::u16string> HostMediaService::Items() const {
    std::vector<std::u16string> out;
    std::error_code error;
    // With the error_code forms a folder that does not exist gives an empty list instead of an
    // exception. A failing is_regular_file drops just that entry, because increment sets error
    // anew.
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) out.push_back(it->path().filename().u16string());
    // Directory order is unspecified. The sort compares UTF-16 units, so "Zoo" comes before
    // "alto".
    std::sort(out.begin(), out.end());
    return out;
}

HostMediaItem* HostMediaService::ItemFor(std::u16string_view fileName) {
    fs::path name;
    // "Pad" has one component and passes; "a/b" has two and "" has none, so both give null. The
    // file need not exist, which lets Create name a new one.
    if (!SafeRelativePath(fileName, name) || name.empty() || std::distance(name.begin(), name.end()) != 1)
        return nullptr;
    return new HostMediaItem(folder() / name);
}

bool HostMediaService::Select(std::u16string_view fileName) {
    // A null item stands for both a missing client and a refused name, so one test below covers
    // the two.
    HostMediaItem* item = select_ ? ItemFor(fileName) : nullptr;
    if (!item) return false;
    const bool ok = select_->selectItem(item);
    // Ends the reference from ItemFor; a client that wants the item for longer needs one of its
    // own.
    item->release();
    log_("media: select " + xhplat::Utf16ToUtf8(fileName) + (ok ? " taken" : " refused"));
    return ok;
}

bool HostMediaService::Create(std::u16string_view fileName) {
    HostMediaItem* item = create_ ? ItemFor(fileName) : nullptr;
    if (!item) return false;
    auto* attributes = new HostMediaItemAttributes(log_);
    const bool ok = create_->createItem(item, attributes);
    attributes->release();
    item->release();
    log_("media: create " + xhplat::Utf16ToUtf8(fileName) + (ok ? " done" : " refused"));
    return ok;
}

bool HostMediaService::BeginBrowse() { return select_ && select_->beginBrowse(); }
bool HostMediaService::CancelBrowse() { return select_ && select_->cancelBrowse(); }

std::u16string HostMediaService::Current() {
    IMediaItem* item = select_ ? select_->currentItem() : nullptr;
    if (!item) return {};
    // The text is copied before the release, since the pointer may die with the item.
    std::u16string path = item->getPath() ? item->getPath() : u"";
    item->release();
    return path;
}

bool MediaFileStream::Load() {
    // A folder opens as a file here but throws on the first read.
    std::error_code error;
    if (!fs::is_regular_file(path_, error)) return false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    try {
        bytes().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    return !in.bad();
}

bool MediaFileStream::Store() {
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, the write below fails and
    // gives the result.
    fs::create_directories(path_.parent_path(), error);
    // Put in place only when whole: a write that fails keeps the item that was there.
    std::string why;
    return xhplat::WriteWholeFile(path_, bytes(), why);
}

// Covers streams that were never closed. Only the service's reference is dropped and nothing is
// stored, because Store is called from closeStream alone.
HostMediaStreams::~HostMediaStreams() {
    for (MediaFileStream* s : open_) s->release();
}

// Does not use AnswerOne, as there is no count: addRef and release return fixed numbers, and the
// life of the service is up to whoever made it.
tresult HostMediaStreams::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IMediaStreamService::iid)) {
        *obj = static_cast<IMediaStreamService*>(this);
        return 0;
    }
    *obj = nullptr;
    return Kestrafin::kNoInterface;
}

tresult HostMediaStreams::Open(IMediaItem* item, bool writing, Kestrafin::IBStream** stream) {
    if (!stream) return Kestrafin::kInvalidArgument;
    *stream = nullptr;
    const char16* path = item ? item->getPath() : nullptr;
    if (!path) return Kestrafin::kInvalidArgument;
    auto* s = new MediaFileStream(fs::path(std::u16string(path)), writing);
    // A stream for writing is not loaded: it starts empty, and the file on disk stays as it was
    // until closing.
    if (!writing && !s->Load()) {
        log_("media streams: " + Narrow(path) + " cannot be read");
        s->release();
        return Kestrafin::kResultFalse;
    }
    // The reference from new passes to the set. With the caller's the count is 2, which the two
    // releases in closeStream take back.
    open_.insert(s);
    s->countUp();  // the caller's
    *stream = s;
    log_(std::string("media streams: open ") + (writing ? "for writing" : "for reading"));
    return 0;
}

tresult HostMediaStreams::openWrite(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) {
    // Reading and writing each accept a single mode, 1 and 2. On another mode the return comes
    // before Open, so *stream is left untouched.
    if (mode != 2) return Kestrafin::kInvalidArgument;
    return Open(item, true, stream);
}

tresult HostMediaStreams::openRead(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) {
    if (mode != 1) return Kestrafin::kInvalidArgument;
    return Open(item, false, stream);
}

tresult HostMediaStreams::closeStream(Kestrafin::IBStream* stream) {
    // The set's streams are converted to IBStream for the comparison and the given pointer is
    // never followed, so an unknown or already closed stream is simply not found.
    auto it = std::find_if(open_.begin(), open_.end(),
                           [&](MediaFileStream* s) { return static_cast<Kestrafin::IBStream*>(s) == stream; });
    if (it == open_.end()) return Kestrafin::kResultFalse;
    MediaFileStream* s = *it;
    open_.erase(it);
    // A stream for reading counts as stored. A failed write still closes the stream and releases
    // it, so the caller cannot try again with the same pointer.
    const bool stored = !s->writing() || s->Store();
    log_(std::string("media streams: closed") + (stored ? "" : ", file not written"));
    s->release();  // the service's
    s->release();  // the one opening gave
    return stored ? 0 : Kestrafin::kResultFalse;
}

}  // namespace xh::wshost
