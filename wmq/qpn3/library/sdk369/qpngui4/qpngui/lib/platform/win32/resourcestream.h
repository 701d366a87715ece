// A read-only COM stream over a module resource, from which bitmaps are decoded.
//
// Seeking may reach any position from 0 to the size, from the start, the current position
// or the end; a seek outside that range fails with STG_E_INVALIDFUNCTION and moves nothing
// (a success code there would let a decoder read from the wrong place).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <cstdint>

#include "../../cresourcedescription.h"

namespace QPNGUI {

class ResourceStream : public IStream {
public:
  // An empty stream (count 1): every read gives 0 bytes and S_FALSE.
  ResourceStream();

  // The resource of the module (GetInstance) by name or integer id, of the given type
  // ("PNG"). False, and the stream stays empty, when it is missing or does not load.
  bool open(const CResourceDescription& resourceDesc, const char* type);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

private:
  virtual ~ResourceStream() = default;

  // Module resources live as long as the module.
  const uint8_t* data{nullptr};
  int32_t position{0};
  int32_t size{0};
  std::atomic<ULONG> refCount{1};
};

}  // namespace QPNGUI
