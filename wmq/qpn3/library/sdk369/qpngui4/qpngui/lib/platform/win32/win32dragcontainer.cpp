/*
 * Turns an incoming OLE drag into a data package and reports it to the frame's callbacks.
 * DragEnter reads the data object once; DragOver, DragLeave and Drop work on that same package,
 * and leaving or dropping lets it go. Reading goes through a scoped medium, and sizes come from
 * the memory block itself rather than from its contents. Texts and paths are kept as UTF-8, and a
 * dragged shell link is replaced by its target when it resolves.
 */
#include "win32dragcontainer.h"

#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <memory>

#include "win32frame.h"
#include "win32support.h"

namespace QPNGUI {

namespace {

// Index -1 asks for the whole content. Global memory is the one storage requested, because the
// readers below rely on GlobalSize and GlobalLock.
FORMATETC formatOf(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

std::string toUTF8(const wchar_t* wide) {
  UTF8StringHelper helper(wide);
  const char* utf8 = helper.getUTF8String();
  // Copied, because the helper ends with this call; a failed conversion becomes an empty string.
  return utf8 ? std::string(utf8) : std::string();
}

// Medium taken from a data object, unlocked and released on every path.
class LockedMedium {
public:
  LockedMedium(IDataObject* dataObject, CLIPFORMAT format) {
    FORMATETC f = formatOf(format);
    // Anything but S_OK means there is no medium to read, and the destructor then releases
    // nothing.
    ok = dataObject->GetData(&f, &medium) == S_OK;
  }
  ~LockedMedium() {
    if (!ok)
      return;
    // Unlock before the release, which may free the block.
    if (data)
      GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
  }
  LockedMedium(const LockedMedium&) = delete;
  LockedMedium& operator=(const LockedMedium&) = delete;

  // Only memory blocks are read; other storage is released unread.
  bool valid() const { return ok && medium.tymed == TYMED_HGLOBAL; }
  HGLOBAL handle() const { return medium.hGlobal; }
  // Locks once and gives the same pointer on later calls. It is null when the data could not be
  // fetched or is no memory block, and otherwise holds until this object ends.
  void* lock() {
    if (valid() && !data)
      data = GlobalLock(medium.hGlobal);
    return data;
  }

private:
  STGMEDIUM medium{};
  bool ok{false};
  void* data{nullptr};
};

// A file list from another program is read only when its paths lie inside the block and end
// with an empty path there: the shell's reader trusts the offset and runs to that end.
bool wellFormedFileList(const void* block, SIZE_T size) {
  if (!block || size < sizeof(DROPFILES))
    return false;
  DROPFILES header;
  std::memcpy(&header, block, sizeof(header));
  // The list must start behind the header and inside the block, or the subtraction below would
  // wrap around.
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size)
    return false;
  const auto* list = static_cast<const uint8_t*>(block) + header.pFiles;
  const SIZE_T unitSize = header.fWide ? sizeof(wchar_t) : 1;
  const SIZE_T units = (size - header.pFiles) / unitSize;
  bool pathStart = true;
  // Traced: "A", zero, "B", zero, zero returns true at the last zero, since it stands where a path
  // would start. "A", zero alone runs out of units and returns false.
  for (SIZE_T i = 0; i < units; ++i) {
    wchar_t unit = 0;
    // Copied unit by unit because the offset may leave wide characters unaligned; a single byte
    // fills the low byte of the zeroed unit.
    std::memcpy(&unit, list + i * unitSize, unitSize);
    if (unit != 0)
      pathStart = false;
    else if (pathStart)
      return true;
    else
      pathStart = true;
  }
  return false;
}

bool available(IDataObject* dataObject, CLIPFORMAT format) {
  FORMATETC f = formatOf(format);
  return dataObject->QueryGetData(&f) == S_OK;
}

}  // namespace

// ---- drag container ----

WinDragContainer::WinDragContainer(IDataObject* dataObject) {
  if (!dataObject)
    return;
  // The first offered format decides. If reading it fails, the others are not tried and the
  // package stays empty.
  if (available(dataObject, CF_UNICODETEXT))
    readText(dataObject);
  else if (available(dataObject, CF_HDROP))
    readFiles(dataObject);
  else if (available(dataObject, kByteBlockClipboardFormat))
    readBytes(dataObject);
}

WinDragContainer::~WinDragContainer() { delete[] bytes; }

void WinDragContainer::readText(IDataObject* dataObject) {
  LockedMedium medium(dataObject, CF_UNICODETEXT);
  const auto* text = static_cast<const wchar_t*>(medium.lock());
  if (!text)
    return;
  // The size bounds the search for the end: a 10 byte block holds 5 characters, and "Hi" followed
  // by a zero gives length 2. An empty text still counts as one item of size 0.
  const SIZE_T characters = GlobalSize(medium.handle()) / sizeof(wchar_t);
  if (characters == 0)
    return;
  // Up to the first zero, never beyond the block.
  SIZE_T length = 0;
  while (length < characters && text[length] != 0)
    ++length;
  const std::wstring copy(text, length);
  texts.push_back(toUTF8(copy.c_str()));
  count = 1;
}

void WinDragContainer::readFiles(IDataObject* dataObject) {
  LockedMedium medium(dataObject, CF_HDROP);
  if (!wellFormedFileList(medium.lock(), GlobalSize(medium.handle())))
    return;
  // Set after the check, since it makes getDataType report the texts as file paths.
  fileDrop = true;
  auto drop = static_cast<HDROP>(medium.handle());
  // The index 0xFFFFFFFF asks for the number of files instead of a path.
  const UINT files = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < files; ++i) {
    // Paths of any length are read whole.
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0)
      continue;
    std::unique_ptr<wchar_t[]> path(new wchar_t[length + 1]);
    if (DragQueryFileW(drop, i, path.get(), length + 1) == 0)
      continue;
    std::wstring target;
    // A link that cannot be resolved is passed on as the path of the link file itself.
    if (isShellLinkPath(path.get()) && resolveShellLink(path.get(), target))
      texts.push_back(toUTF8(target.c_str()));
    else
      texts.push_back(toUTF8(path.get()));
  }
  // Taken from the list, not from files: skipped entries leave no gap, so every index below count
  // has a text.
  count = static_cast<int32_t>(texts.size());
}

void WinDragContainer::readBytes(IDataObject* dataObject) {
  LockedMedium medium(dataObject, kByteBlockClipboardFormat);
  const void* data = medium.lock();
  if (!data)
    return;
  const SIZE_T size = GlobalSize(medium.handle());
  // byteCount has 32 bits, so a larger block is refused rather than cut short.
  if (size == 0 || size > UINT32_MAX)
    return;
  byteCount = static_cast<uint32_t>(size);
  bytes = new uint8_t[byteCount];
  std::memcpy(bytes, data, byteCount);
  count = 1;
}

uint32_t WinDragContainer::getCount() const { return static_cast<uint32_t>(count); }

uint32_t WinDragContainer::getDataSize(uint32_t index) const {
  if (index >= getCount())
    return 0;
  // One format is read per package, so a byte block means the texts are empty and index 0 is the
  // block.
  if (bytes)
    return byteCount;
  // Length in UTF-8 bytes without the closing zero: a single "é" gives 2.
  return static_cast<uint32_t>(texts[index].size());
}

IDataPackage::Type WinDragContainer::getDataType(uint32_t index) const {
  if (index >= getCount())
    return kError;
  if (bytes)
    return kBinary;
  return fileDrop ? kFilePath : kText;
}

// The buffer points into the package and is valid no longer than the package. An index out of
// range returns 0 and leaves buffer and type untouched.
uint32_t WinDragContainer::getData(uint32_t index, const void*& buffer, Type& type) const {
  if (index >= getCount())
    return 0;
  if (bytes) {
    buffer = bytes;
    type = kBinary;
    return byteCount;
  }
  buffer = texts[index].c_str();
  type = fileDrop ? kFilePath : kText;
  return static_cast<uint32_t>(texts[index].size());
}

// ---- drop target ----

CDropTarget::CDropTarget(Win32Frame* f) : frame(f) {}

CDropTarget::~CDropTarget() { endDrag(); }

STDMETHODIMP CDropTarget::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IDropTarget || iid == IID_IUnknown) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDropTarget::AddRef() { return static_cast<ULONG>(++refCount); }

STDMETHODIMP_(ULONG) CDropTarget::Release() {
  // Kept in a local because the member is gone after the delete.
  const int32_t left = --refCount;
  if (left <= 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

// Asks the frame for the cursor position relative to its window; the screen point that OLE passes
// to the handlers is not used.
CPoint CDropTarget::mousePosition() const {
  CPoint where;
  frame->getCurrentMousePosition(where);
  return where;
}

void CDropTarget::endDrag() {
  if (dragContainer) {
    dragContainer->forget();
    dragContainer = nullptr;
  }
}

namespace {
// On entry the value holds the effects the source allows, on return the one chosen: copy before
// move before link. Copy and link together give copy; with none of the three the value stays as it
// was.
void chooseEffect(DWORD* effect) {
  if (!effect)
    return;
  if (*effect & DROPEFFECT_COPY)
    *effect = DROPEFFECT_COPY;
  else if (*effect & DROPEFFECT_MOVE)
    *effect = DROPEFFECT_MOVE;
  else if (*effect & DROPEFFECT_LINK)
    *effect = DROPEFFECT_LINK;
}
}  // namespace

STDMETHODIMP CDropTarget::DragEnter(IDataObject* dataObject, DWORD, POINTL, DWORD* effect) {
  if (!dataObject || !frame) {
    if (effect)
      *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // Lets go of a package left from a drag that ended without a leave or a drop.
  endDrag();
  dragContainer = new WinDragContainer(dataObject);
  frame->getFrame()->platformOnDragEnter(dragContainer, mousePosition());
  chooseEffect(effect);
  return S_OK;
}

STDMETHODIMP CDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (!dragContainer || !frame)
    return S_OK;
  frame->getFrame()->platformOnDragMove(dragContainer, mousePosition());
  // Chosen again on each move, because OLE hands in the allowed effects anew every time.
  chooseEffect(effect);
  return S_OK;
}

STDMETHODIMP CDropTarget::DragLeave() {
  if (dragContainer && frame) {
    frame->getFrame()->platformOnDragLeave(dragContainer, mousePosition());
    // After the callback, which still receives the package.
    endDrag();
  }
  return S_OK;
}

STDMETHODIMP CDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD*) {
  // Delivers the package read in DragEnter; the data object passed here is not read again.
  if (dragContainer && frame) {
    frame->getFrame()->platformOnDrop(dragContainer, mousePosition());
    endDrag();
  }
  return S_OK;
}

// ---- shell links ----

bool isShellLinkPath(const wchar_t* path) {
  if (!path)
    return false;
  // The extension of the file name itself: dots in folder names do not count.
  const wchar_t* name = path;
  // Finds the start of the file name: in "C:\a.lnk\file" the name is "file", which has no dot, so
  // the path is no link.
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/')
      name = p + 1;
  const wchar_t* dot = wcsrchr(name, L'.');
  return dot && CompareStringOrdinal(dot, -1, L".lnk", -1, TRUE) == CSTR_EQUAL;
}

bool resolveShellLink(const wchar_t* path, std::wstring& target) {
  if (!isShellLinkPath(path))
    return false;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool ok = false;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    // No user interface, any match, 500 ms in the high word.
    const DWORD kResolveFlags = static_cast<DWORD>(SLR_NO_UI) | static_cast<DWORD>(SLR_ANY_MATCH) | (500u << 16);
    wchar_t buffer[1024] = {};
    // The order matters: the link is loaded, then resolved, then asked for its path. GetPath is
    // compared with S_OK because it can return S_FALSE, a success code, when the link has no path.
    if (SUCCEEDED(file->Load(path, STGM_READ)) && SUCCEEDED(link->Resolve(nullptr, kResolveFlags)) &&
        link->GetPath(buffer, 1024, nullptr, SLGP_SHORTPATH) == S_OK) {
      target = buffer;
      ok = true;
    }
    file->Release();
  }
  link->Release();
  return ok;
}

}  // namespace QPNGUI
