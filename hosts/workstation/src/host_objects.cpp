/*
 * Implements the host's side of a plug-in interface: an attribute store, parameters, ports,
 * projects, in-memory streams and views. Callers reach each object through queryInterface; most
 * offer one interface, while a parameter offers more or fewer depending on its kind and matrix
 * number. Parameter changes funnel through setValue, which limits the value, stores it and, when
 * asked, tells the owning controller. Streams share one position between read, write, seek and
 * tell, and attributes keep object references of their own until they are replaced or the store is
 * destroyed.
 */
#include "host_objects.h"

#include <algorithm>

#include "xhplat/text.h"

namespace xh::wshost {

std::string Narrow(const char16* text) { return text ? xhplat::Utf16ToUtf8(text) : std::string(); }

// --- Attributes -------------------------------------------------------------------------

tresult HostAttributes::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IAttributes>(this, iid, obj);
}

// Gives back the reference that set took for each object still stored.
HostAttributes::~HostAttributes() {
    for (auto& [name, v] : values_)
        if (v.object) v.object->release();
}

tresult HostAttributes::set(AttrID id, const Kestrafin::FVariant& value) {
    if (!id) return Kestrafin::kInvalidArgument;
    // The type is tested as a bit mask, so other flags may be set alongside; if both the object
    // and integer bits are set, the object wins.
    const bool isObject = (value.getType() & Kestrafin::FVariant::kObject) != 0;
    // A kind the store does not keep is refused before the old value goes.
    if (!isObject && !(value.getType() & Kestrafin::FVariant::kInteger)) return Kestrafin::kResultFalse;
    Value& v = values_[id];
    // The old object is released last, after the new one has been referenced. Storing the same
    // object again therefore never drops its count to zero midway. Binary data under the same id
    // is left alone.
    FUnknown* old = v.object;
    v.object = nullptr;
    v.isObject = isObject;
    v.hasInteger = !isObject;
    if (isObject) {
        v.object = value.getObject();
        if (v.object) v.object->addRef();
    } else {
        v.integer = value.getInt();
    }
    if (old) old->release();
    return Kestrafin::kResultOk;
}

tresult HostAttributes::get(AttrID id, Kestrafin::FVariant& value) {
    auto it = id ? values_.find(id) : values_.end();
    // An id that holds only binary data has an entry here but no value, so it counts as not found.
    if (it == values_.end() || !(it->second.isObject || it->second.hasInteger)) return Kestrafin::kResultFalse;
    value.empty();
    if (it->second.isObject) {
        value.type = Kestrafin::FVariant::kObject;
        // The pointer is lent without addRef: the store keeps its reference, and a caller that
        // wants the object beyond the entry's life must take its own.
        value.object = it->second.object;
    } else {
        value.setInt(it->second.integer);
    }
    return Kestrafin::kResultOk;
}

tresult HostAttributes::setBinaryData(AttrID id, const void* data, uint32 bytes, TBool) {
    if (!id || (bytes && !data)) return Kestrafin::kInvalidArgument;
    Value& v = values_[id];
    const auto* p = static_cast<const uint8_t*>(data);
    v.bytes.assign(p, p + bytes);  // always a copy: the host outlives the caller's block
    v.hasBytes = true;
    return Kestrafin::kResultOk;
}

tresult HostAttributes::getBinaryData(AttrID id, void* data, uint32 bytes) {
    auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !it->second.hasBytes) return Kestrafin::kResultFalse;
    if (bytes && !data) return Kestrafin::kInvalidArgument;
    // Copies the smaller of the two sizes and does not report how much: with 4 bytes stored and 10
    // asked for, 4 are written and the rest of the buffer is untouched. Callers learn the length
    // from getBinaryDataSize.
    if (const size_t n = std::min<size_t>(bytes, it->second.bytes.size())) std::memcpy(data, it->second.bytes.data(), n);
    return Kestrafin::kResultOk;
}

uint32 HostAttributes::getBinaryDataSize(AttrID id) {
    auto it = id ? values_.find(id) : values_.end();
    return it == values_.end() ? 0 : uint32(it->second.bytes.size());
}

// --- Parameters -------------------------------------------------------------------------

HostParameter::~HostParameter() = default;

// The text list is offered only by list parameters and the matrix interface only when the matrix
// number is not negative. Each cast selects the right base subobject, and success adds a reference
// the caller must release.
tresult HostParameter::queryInterface(const TUID iid, void** obj) {
    if (IsIid(iid, FUnknown::iid) || IsIid(iid, IHostParameter::iid)) {
        *obj = static_cast<IHostParameter*>(this);
    } else if (IsIid(iid, IParameterAttributes::iid)) {
        *obj = static_cast<IParameterAttributes*>(this);
    } else if (IsIid(iid, IParameterTextList::iid) && kind_ == ParameterKind::List) {
        *obj = static_cast<IParameterTextList*>(this);
    } else if (IsIid(iid, IMatrixParameter::iid) && matrixNumber_ >= 0) {
        *obj = static_cast<IMatrixParameter*>(this);
    } else {
        *obj = nullptr;
        return Kestrafin::kNoInterface;
    }
    countUp();
    return Kestrafin::kResultOk;
}

tresult HostParameter::attach(IPlugController* owner, int32 id) {
    owner_ = owner;
    id_ = id;
    return 0;
}

// On entry size holds the buffer's capacity in characters, terminator included; it is not updated.
// With a capacity of 4, "12345" becomes "123" plus the terminator. A list value with no matching
// text is written as a number.
tresult HostParameter::toString(char16* text, int32* size) {
    if (!text || !size || *size <= 0) return Kestrafin::kInvalidArgument;
    std::u16string s;
    if (kind_ == ParameterKind::List && texts_ && value_ >= 0 && value_ < countTexts())
        s = texts_[value_];
    else
        s = xhplat::Utf8ToUtf16(std::to_string(value_));
    const size_t n = std::min<size_t>(s.size(), size_t(*size) - 1);
    std::copy_n(s.data(), n, text);
    text[n] = 0;
    return 0;
}

tresult HostParameter::selectText(const char16* text, int32) {
    if (!text || !texts_) return 1;
    // The first match wins when texts repeat. Passing 0 for notify means the owner is not told of
    // the selection.
    for (int32 i = 0; texts_[i]; ++i)
        if (std::u16string_view(texts_[i]) == text) return setValue(i, 0);
    return 1;
}

tresult HostParameter::setValue(int32 value, TBool notify) {
    // std::clamp needs its bounds in order, so an upper limit below the minimum is raised to it:
    // with minimum 5 and maximum 2, every value becomes 5. Matrix values bypass the limits.
    if (kind_ != ParameterKind::Matrix) value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    // Stored before the owner is called, so an owner that reads the parameter back sees the new
    // value.
    value_ = value;
    // A notifying change goes to the owner, as a user's edit would.
    if (notify && owner_) {
        log_("parameter " + std::to_string(id_) + " = " + std::to_string(value_));
        owner_->parameterChanged(static_cast<IHostParameter*>(this), id_);
    }
    return 0;
}

// Changing a limit does not adjust the current value; the new range applies from the next
// setValue.
tresult HostParameter::setMinimum(int32 value) {
    minimum_ = value;
    return 0;
}

tresult HostParameter::setMaximum(int32 value) {
    maximum_ = value;
    return 0;
}

// Keeps the caller's pointer, not a copy, so the null-terminated array must outlive its use here.
// Three texts give the range 0 to 2; a null or empty list gives 0 to 0.
tresult HostParameter::setTexts(const char16* const* texts) {
    texts_ = texts;
    minimum_ = 0;
    maximum_ = std::max(0, countTexts() - 1);
    return 0;
}

int32 HostParameter::countTexts() {
    int32 n = 0;
    while (texts_ && texts_[n]) ++n;
    return n;
}

void HostParameter::noteMatrix(const std::string& what) {
    log_("matrix " + std::to_string(matrixNumber_) + ": " + what);
}

tresult HostParameter::setMatrixDef(IMatrixDef* definition) {
    matrixDef_ = definition;
    noteMatrix(definition ? "definition set" : "definition cleared");
    return 0;
}

tresult HostParameter::setFirstSetting(int32 value) {
    noteMatrix("first setting " + std::to_string(value));
    return 0;
}

tresult HostParameter::setSecondSetting(int32 value) {
    noteMatrix("second setting " + std::to_string(value));
    return 0;
}

int32 HostParameter::countItems() {
    noteMatrix("item count " + std::to_string(matrixItems_));
    return matrixItems_;
}

// The request is logged even when the item is out of range, which then returns 1.
tresult HostParameter::refreshItem(int32 item) {
    noteMatrix("refresh item " + std::to_string(item));
    return item >= 0 && item < matrixItems_ ? 0 : 1;
}

// --- Ports, projects, views ---------------------------------------------------------------

tresult HostPort::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IPort>(this, iid, obj);
}

TBool HostPort::isKind(const char8* kind) {
    return kind && std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
}

tresult HostProject::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IProject>(this, iid, obj);
}

// --- Memory streams ----------------------------------------------------------------------

tresult HostMemoryStream::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IBStream>(this, iid, obj);
}

tresult HostMemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return Kestrafin::kInvalidArgument;
    // The position never passes the end, so this subtraction cannot wrap. Reading near the end
    // succeeds with fewer bytes, and numBytesRead is how a caller notices.
    const size_t n = std::min<size_t>(size_t(numBytes), bytes_.size() - position_);
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (numBytesRead) *numBytesRead = int32(n);
    return 0;
}

tresult HostMemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return Kestrafin::kInvalidArgument;
    const size_t n = size_t(numBytes);
    // Writing overwrites in place and grows the stream only past its end: 4 bytes written at
    // position 8 of 10 make it 12 long.
    if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
    if (n) std::memcpy(bytes_.data() + position_, buffer, n);
    position_ += n;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return 0;
}

tresult HostMemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == kIBSeekCur) base = int64(position_);
    else if (mode == kIBSeekEnd) base = int64(bytes_.size());
    else if (mode != kIBSeekSet) return Kestrafin::kInvalidArgument;
    // Offsets beyond any stream's size are refused before they are added.
    if (pos < -int64(bytes_.size()) || pos > int64(bytes_.size())) return Kestrafin::kInvalidArgument;
    const int64 target = base + pos;
    // The end itself is a valid target, but nothing beyond it, which upholds what read relies on.
    // In a 10-byte stream, -3 from the end lands on 7, while +5 from position 8 is refused and the
    // position stays at 8.
    if (target < 0 || target > int64(bytes_.size())) return Kestrafin::kInvalidArgument;
    position_ = size_t(target);
    if (result) *result = target;
    return 0;
}

tresult HostMemoryStream::tell(int64* pos) {
    if (!pos) return Kestrafin::kInvalidArgument;
    *pos = int64(position_);
    return 0;
}

tresult HostView::queryInterface(const TUID iid, void** obj) {
    return AnswerOne<IView>(this, iid, obj);
}

}  // namespace xh::wshost
