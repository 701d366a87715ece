// Outgoing OLE drags: the data object that offers a kit data package, and the drop source
// that ends the drag on Escape or on releasing the mouse buttons.
//
// Offered: CF_TEXT (UTF-8) and CF_UNICODETEXT from the first non-empty text item, CF_HDROP
// from every path item, and the private byte-block format from the first byte item.
//
// OLE calls them on the thread that started the drag, the UI thread.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <atomic>

#include "../../qpnguievents.h"

namespace QPNGUI {

class IDataPackage;

class Win32DataObject : public IDataObject {
public:
  // Holds a reference to the package.
  explicit Win32DataObject(IDataPackage* package);
  virtual ~Win32DataObject();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* formatIn, FORMATETC* formatOut) override;
  STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA** enumerator) override;

private:
  std::atomic<LONG> refCount{1};
  IDataPackage* package;
};

class Win32DropSource : public IDropSource {
public:
  Win32DropSource() = default;
  virtual ~Win32DropSource() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  STDMETHODIMP GiveFeedback(DWORD effect) override;

private:
  std::atomic<LONG> refCount{1};
};

// Runs DoDragDrop with the package (copy allowed) and maps its outcome.
DragResult doWin32DragAndDrop(IDataPackage* package);

}  // namespace QPNGUI
