/*
 * Serves a module resource through IStream straight from the module's memory, without a copy. A
 * successful open points data at the locked bytes and sets size and position. Read and Seek then
 * share position, which stays within 0..size because Read clamps its count to the bytes left and
 * Seek refuses targets beyond the ends. Until open succeeds size is 0, so a read finds nothing
 * left. The COM count governs lifetime: the last Release deletes the object. Writing, resizing,
 * copying, locking and cloning answer E_NOTIMPL.
 */
#include "resourcestream.h"

#include <cstring>

#include "win32support.h"

namespace QPNGUI {

ResourceStream::ResourceStream() = default;

bool ResourceStream::open(const CResourceDescription& resourceDesc, const char* type) {
  const char* name = resourceDesc.type == CResourceDescription::kIntegerType
                         ? MAKEINTRESOURCEA(resourceDesc.u.id)
                         : resourceDesc.u.name;
  // Integer id 0 ends here too, because MAKEINTRESOURCEA(0) is a null pointer.
  if (!name)
    return false;
  HMODULE module = GetInstance();
  HRSRC resource = FindResourceA(module, name, type);
  if (!resource)
    return false;
  const DWORD bytes = SizeofResource(module, resource);
  HGLOBAL loaded = LoadResource(module, resource);
  // size and position are int32_t, so a longer resource could not be addressed. The test runs
  // before any member is changed.
  if (!loaded || bytes > INT32_MAX)
    return false;
  data = static_cast<const uint8_t*>(LockResource(loaded));
  if (!data)
    return false;
  size = static_cast<int32_t>(bytes);
  position = 0;
  return true;
}

HRESULT STDMETHODCALLTYPE ResourceStream::QueryInterface(REFIID iid, void** object) {
  if (!object)
    return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
    *object = static_cast<IStream*>(this);
    // The reference added here belongs to the caller, who must release it.
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ResourceStream::AddRef() { return refCount.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE ResourceStream::Release() {
  // fetch_sub gives the count before the decrement. The result is kept in a local because refCount
  // is gone once the object deletes itself.
  const ULONG count = refCount.fetch_sub(1) - 1;
  if (count == 0)
    delete this;
  return count;
}

HRESULT STDMETHODCALLTYPE ResourceStream::Read(void* buffer, ULONG count, ULONG* read) {
  const int64_t left = int64_t(size) - position;
  // With size 10, position 8 and count 5, left is 2, so 2 bytes are copied and position becomes
  // 10; the next read then gives S_FALSE.
  const int64_t n = int64_t(count) < left ? int64_t(count) : left;
  if (n <= 0) {
    if (read)
      *read = 0;
    return S_FALSE;
  }
  std::memcpy(buffer, data + position, static_cast<size_t>(n));
  position += static_cast<int32_t>(n);
  if (read)
    *read = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ResourceStream::Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = position; break;
    case STREAM_SEEK_END: base = size; break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Both terms are far from the int64 limits only when the offset is: test before adding.
  const int64_t move = offset.QuadPart;
  // With move held to the int32 range and base within 0..size, the sum below cannot overflow
  // int64.
  if (move < -int64_t(INT32_MAX) - 1 || move > int64_t(INT32_MAX))
    return STG_E_INVALIDFUNCTION;
  const int64_t target = base + move;
  if (target < 0 || target > size)
    return STG_E_INVALIDFUNCTION;
  position = static_cast<int32_t>(target);
  if (newPosition)
    newPosition->QuadPart = static_cast<ULONGLONG>(position);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ResourceStream::Revert() {
  position = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ResourceStream::Stat(STATSTG* stat, DWORD) {
  if (!stat)
    return STG_E_INVALIDPOINTER;
  // Besides the size the fields stay zero, whatever the flags ask for. The name pointer is
  // therefore null and the caller has no string to free.
  std::memset(stat, 0, sizeof(*stat));
  stat->cbSize.QuadPart = static_cast<ULONGLONG>(size);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ResourceStream::Write(const void*, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ResourceStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ResourceStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE ResourceStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ResourceStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ResourceStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ResourceStream::Clone(IStream**) { return E_NOTIMPL; }

}  // namespace QPNGUI
