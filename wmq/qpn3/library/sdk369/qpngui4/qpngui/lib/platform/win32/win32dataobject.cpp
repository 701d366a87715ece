/*
 * Lets a data package be dragged out to other windows through OLE. doWin32DragAndDrop creates a
 * data object and a drop source with one reference each, and DoDragDrop then drives both until the
 * drag ends. A target asks QueryGetData whether a format has a matching item and calls GetData to
 * receive it. GetData copies the bytes into a new global memory block that passes to the receiver,
 * so the package itself is never handed out. The drop source decides from Escape and the mouse
 * buttons when the drag is over.
 */
#include "win32dataobject.h"

#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../idatapackage.h"
#include "win32dragcontainer.h"

namespace QPNGUI {

namespace {

// GetData writes the first path right behind the header and stores the header's size as the offset
// to it.
static_assert(sizeof(DROPFILES) == 20, "the file list follows a 20-byte header");

// The bytes of an item as UTF-16, without a terminating zero that the bytes may carry.
std::wstring wideOf(const void* bytes, uint32_t size) {
  const char* text = static_cast<const char*>(bytes);
  // Strips all zeros at the end, so "ab" followed by two zeros counts as 2 bytes. Otherwise they
  // would become characters of the string.
  while (size > 0 && text[size - 1] == 0)
    --size;
  // The conversion takes its length as an int and fails for a length of 0, so both cases end here.
  if (size == 0 || size > INT32_MAX)
    return {};
  // The first call only counts the UTF-16 units and the second fills them in. As the length is
  // given, no final zero is counted. Without a strict flag, malformed bytes do not make the
  // conversion fail.
  const int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
  if (count <= 0)
    return {};
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), count);
  return wide;
}

// A path of the file list: the item's bytes as UTF-16, or empty when they are no path the
// list can carry (no characters, a zero inside, or not UTF-8).
std::wstring pathOf(const void* bytes, uint32_t size) {
  const char* text = static_cast<const char*>(bytes);
  while (size > 0 && text[size - 1] == 0)
    --size;
  // A zero inside would split the path into two entries of the list.
  if (size == 0 || size > INT32_MAX || std::memchr(text, 0, size))
    return {};
  // Unlike for text, malformed UTF-8 must fail here: a path with replaced characters would name a
  // different file.
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(size), nullptr, 0);
  if (count <= 0)
    return {};
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(size), wide.data(), count);
  return wide;
}

// Returns a movable block that the caller owns, or null when it cannot be allocated or locked.
HGLOBAL globalCopy(const void* bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory)
    return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  if (size)
    std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// Turns a null block, the sign of a failed globalCopy, into an error and leaves the medium empty.
// On success the block belongs to the medium, and the receiver frees it because pUnkForRelease is
// null.
HRESULT putIntoMedium(HGLOBAL memory, STGMEDIUM* medium) {
  if (!memory)
    return E_UNEXPECTED;
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = memory;
  return S_OK;
}

// kError stands for a format that is not offered. QueryGetData relies on that to refuse it.
IDataPackage::Type typeServing(CLIPFORMAT format) {
  switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return IDataPackage::kText;
    case CF_HDROP: return IDataPackage::kFilePath;
    case kByteBlockClipboardFormat: return IDataPackage::kBinary;
    default: return IDataPackage::kError;
  }
}

}  // namespace

// The reference taken here is given back in the destructor. A null package is accepted, and the
// data calls then refuse every format.
Win32DataObject::Win32DataObject(IDataPackage* p) : package(p) {
  if (package)
    package->remember();
}

Win32DataObject::~Win32DataObject() {
  if (package)
    package->forget();
}

STDMETHODIMP Win32DataObject::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IDataObject || iid == IID_IUnknown) {
    *object = static_cast<IDataObject*>(this);
    // The pointer handed out counts as a reference of its own, which the caller releases.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Win32DataObject::AddRef() { return static_cast<ULONG>(++refCount); }

STDMETHODIMP_(ULONG) Win32DataObject::Release() {
  // The count is kept in a local variable because the object may be deleted before the return.
  const LONG left = --refCount;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP Win32DataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium)
    return E_INVALIDARG;
  // Cleared before the package is read, so that each later failure leaves the receiver an empty
  // medium with nothing to free.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
  if (!package)
    return E_UNEXPECTED;
  const uint32_t count = package->getCount();
  switch (format->cfFormat) {
    case CF_TEXT:
    case CF_UNICODETEXT:
      for (uint32_t i = 0; i < count; ++i) {
        const void* bytes = nullptr;
        IDataPackage::Type type = IDataPackage::kError;
        const uint32_t size = package->getData(i, bytes, type);
        // Items of other types and empty texts are passed over. The first usable text is returned,
        // and later ones are ignored.
        if (type != IDataPackage::kText || size == 0 || !bytes)
          continue;
        if (format->cfFormat == CF_UNICODETEXT) {
          const std::wstring wide = wideOf(bytes, size);
          // The added 1 covers the final zero that c_str provides: a single two-byte "é" becomes
          // one unit plus the zero, 4 bytes.
          return putIntoMedium(globalCopy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)), medium);
        }
        // The bytes as they are, ending in a zero that readers of CF_TEXT rely on.
        std::vector<char> text(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
        // back() is valid because items of size 0 were skipped above.
        if (text.back() != 0)
          text.push_back(0);
        return putIntoMedium(globalCopy(text.data(), text.size()), medium);
      }
      return E_UNEXPECTED;
    case CF_HDROP: {
      std::vector<std::wstring> paths;
      size_t characters = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const void* bytes = nullptr;
        IDataPackage::Type type = IDataPackage::kError;
        const uint32_t size = package->getData(i, bytes, type);
        if (type != IDataPackage::kFilePath || !bytes)
          continue;
        // An empty path would end the list early: a bad one is left out, the others kept.
        std::wstring path = pathOf(bytes, size);
        if (path.empty())
          continue;
        // Counts UTF-16 units with each path's zero. Paths of 4 and 5 units give 5 + 6 = 11, and
        // the block then takes 20 + 22 + 2 = 44 bytes.
        characters += path.size() + 1;
        paths.push_back(std::move(path));
      }
      if (paths.empty())
        return E_UNEXPECTED;
      // Header, each path with its zero, one final zero.
      const size_t size = sizeof(DROPFILES) + characters * sizeof(wchar_t) + sizeof(wchar_t);
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
      if (!memory)
        return E_UNEXPECTED;
      auto* block = static_cast<uint8_t*>(GlobalLock(memory));
      if (!block) {
        GlobalFree(memory);
        return E_UNEXPECTED;
      }
      auto* header = reinterpret_cast<DROPFILES*>(block);
      // Receivers find the list through this offset, counted from the start of the block.
      header->pFiles = sizeof(DROPFILES);
      header->pt.x = 0;
      header->pt.y = 0;
      header->fNC = FALSE;
      // Tells the receiver that the paths are UTF-16 and not in the ANSI code page.
      header->fWide = TRUE;
      auto* out = reinterpret_cast<wchar_t*>(block + sizeof(DROPFILES));
      for (const std::wstring& path : paths) {
        std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        // Steps over the path and its zero, so after the last path out points at the place of the
        // list's final zero.
        out += path.size() + 1;
      }
      *out = 0;
      GlobalUnlock(memory);
      return putIntoMedium(memory, medium);
    }
    case kByteBlockClipboardFormat:
      for (uint32_t i = 0; i < count; ++i) {
        const void* bytes = nullptr;
        IDataPackage::Type type = IDataPackage::kError;
        const uint32_t size = package->getData(i, bytes, type);
        // The first binary item decides the result, even if copying it fails.
        if (type == IDataPackage::kBinary)
          return putIntoMedium(globalCopy(bytes, size), medium);
      }
      return E_UNEXPECTED;
    default:
      return E_UNEXPECTED;
  }
}

STDMETHODIMP Win32DataObject::QueryGetData(FORMATETC* format) {
  if (!format || !package)
    return DV_E_FORMATETC;
  const IDataPackage::Type wanted = typeServing(format->cfFormat);
  if (wanted == IDataPackage::kError)
    return DV_E_FORMATETC;
  // Compares item types only and reads no data, so it is cheap enough to be asked repeatedly
  // during a drag.
  for (uint32_t i = 0; i < package->getCount(); ++i)
    if (package->getDataType(i) == wanted)
      return S_OK;
  return DV_E_FORMATETC;
}

STDMETHODIMP Win32DataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
STDMETHODIMP Win32DataObject::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

// ---- drop source ----

STDMETHODIMP Win32DropSource::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IDropSource || iid == IID_IUnknown) {
    *object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Win32DropSource::AddRef() { return static_cast<ULONG>(++refCount); }

STDMETHODIMP_(ULONG) Win32DropSource::Release() {
  const LONG left = --refCount;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP Win32DropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Tested before the buttons, so Escape cancels even when the button is released at the same
  // moment.
  if (escapePressed)
    return DRAGDROP_S_CANCEL;
  // The drag goes on while either button is down, and the drop happens once both are up.
  if (!(keyState & (MK_LBUTTON | MK_RBUTTON)))
    return DRAGDROP_S_DROP;
  return S_OK;
}

// Leaves the cursor to OLE, which shows its standard one for the current effect.
STDMETHODIMP Win32DropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

DragResult doWin32DragAndDrop(IDataPackage* package) {
  auto* dataObject = new Win32DataObject(package);
  auto* dropSource = new Win32DropSource;
  DWORD effect = DROPEFFECT_NONE;
  // Blocks in a message loop of its own until the drag ends, and calls both objects meanwhile.
  const HRESULT result = DoDragDrop(dataObject, dropSource, DROPEFFECT_COPY, &effect);
  // Gives back the references from creation. If a target still holds the data object, it lives on
  // with its package until that reference is released.
  dataObject->Release();
  dropSource->Release();
  // A drop that the target answered with no effect took nothing.
  if (result != DRAGDROP_S_DROP || effect == DROPEFFECT_NONE)
    return kDragRefused;
  // Any effect other than a move counts as a copy here, since the case of no effect has already
  // returned.
  return effect == DROPEFFECT_MOVE ? kDragMoved : kDragCopied;
}

}  // namespace QPNGUI
