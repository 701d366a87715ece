// Incoming OLE drags: the drop target registered on the frame window, and the kit data
// package it makes of the dragged data object (one Unicode text, a list of file paths with
// shell links resolved, or one byte block; in that order of preference).
//
// OLE calls everything here on the thread that registered the target, the UI thread.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../crect.h"
#include "../../idatapackage.h"

namespace QPNGUI {

class Win32Frame;

// The private clipboard format of a byte block.
inline constexpr CLIPFORMAT kByteBlockClipboardFormat = 0x200;  // CF_PRIVATEFIRST

class WinDragContainer : public IDataPackage {
public:
  // Reads the data object at once; data that cannot be read leaves the package empty.
  // A null object gives an empty package.
  explicit WinDragContainer(IDataObject* dataObject);
  ~WinDragContainer() override;

  uint32_t getCount() const override;
  uint32_t getDataSize(uint32_t index) const override;
  Type getDataType(uint32_t index) const override;
  uint32_t getData(uint32_t index, const void*& buffer, Type& type) const override;

private:
  void readText(IDataObject* dataObject);
  void readFiles(IDataObject* dataObject);
  void readBytes(IDataObject* dataObject);

  int32_t count{0};
  bool fileDrop{false};
  std::vector<std::string> texts;
  uint8_t* bytes{nullptr};
  uint32_t byteCount{0};
};

class CDropTarget : public IDropTarget {
public:
  explicit CDropTarget(Win32Frame* frame);
  virtual ~CDropTarget();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP DragEnter(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragLeave() override;
  STDMETHODIMP Drop(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
  CPoint mousePosition() const;
  void endDrag();

  int32_t refCount{0};  // RegisterDragDrop takes the first reference
  Win32Frame* frame;
  WinDragContainer* dragContainer{nullptr};
};

// True when the path's file name ends in ".lnk" (any case).
bool isShellLinkPath(const wchar_t* path);
// The target of a shell link, resolved without user interface; false when the path is no
// link or any step fails. target is written only on success.
bool resolveShellLink(const wchar_t* path, std::wstring& target);

}  // namespace QPNGUI
