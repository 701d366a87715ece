// MDLs and caller-memory checks. One simulated thread runs at a time (machine.h): bad ranges change unlocked.
#include "caller_memory.h"
#include "io_parts.h"

namespace xh::km {

using iodetail::io;

namespace {
// Marks MDL blocks in the pool; allocation and free must name the same tag.
constexpr ULONG kMdlTag = poolTag("Mdl ");
}  // namespace

// Only describes the range: nothing is checked or locked until MmProbeAndLockPages. A primary MDL
// overwrites irp->MdlAddress, so secondary ones have to be added after it.
MDL* IoAllocateMdl(PVOID va, ULONG length, bool secondary, bool, IRP* irp) {
    auto* mdl = static_cast<MDL*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(MDL), kMdlTag));
    if (!mdl) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(va);
    // Splits the address at its 4 KB page: for 0x12345, StartVa becomes 0x12000 and ByteOffset
    // 0x345.
    mdl->StartVa = reinterpret_cast<PVOID>(addr & ~uintptr_t(0xFFF));
    mdl->ByteOffset = static_cast<ULONG>(addr & 0xFFF);
    mdl->ByteCount = length;
    mdl->Size = sizeof(MDL);
    if (irp) {
        if (!secondary) {
            irp->MdlAddress = mdl;
        } else {
            MDL* m = irp->MdlAddress;
            while (m && m->Next) m = m->Next;
            // On an IRP without MDLs a secondary one becomes the head of the chain.
            if (m) m->Next = mdl; else irp->MdlAddress = mdl;
        }
    }
    return mdl;
}

void IoFreeMdl(MDL* mdl) {
    // A report does not stop the free. Nonpaged-pool MDLs are exempt because they are used without
    // being locked.
    if (mdl->MdlFlags & MDL_PAGES_LOCKED && !(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL))
        Machine::current().report(DiagnosticKind::IrpMisuse, "MDL freed with its pages still locked");
    ExFreePoolWithTag(mdl, kMdlTag);
}

// Stands in for both locking and mapping, so MmGetSystemAddressForMdlSafe returns the address at
// once.
void MmBuildMdlForNonPagedPool(MDL* mdl) {
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL | MDL_MAPPED_TO_SYSTEM_VA;
}

void MmProbeAndLockPages(MDL* mdl, KPROCESSOR_MODE, LOCK_OPERATION operation) {
    void* va = MmGetMdlVirtualAddress(mdl);
    // IoReadAccess needs only a readable buffer; the other operations need a writable one.
    const bool usable = operation == IoReadAccess ? detail::callerRangeReadable(va, mdl->ByteCount)
                                                  : detail::callerRangeWritable(va, mdl->ByteCount);
    // A null address is refused only for a non-empty range. On failure the MDL stays unlocked, so
    // the caller must not unlock it.
    if ((mdl->ByteCount && !va) || io().isBadRange(va, mdl->ByteCount) || !usable)
        throw KernelException{STATUS_ACCESS_VIOLATION};
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
}

void MmUnlockPages(MDL* mdl) {
    if (!(mdl->MdlFlags & MDL_PAGES_LOCKED))
        Machine::current().report(DiagnosticKind::IrpMisuse, "MmUnlockPages on an MDL that is not locked");
    // Drops the mapping flag too, so a later mapping request has to pass the lock check again.
    mdl->MdlFlags &= static_cast<USHORT>(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA));
}

PVOID MmMapLockedPagesSpecifyCache(MDL* mdl, KPROCESSOR_MODE, MEMORY_CACHING_TYPE, PVOID, ULONG, ULONG) {
    if (!(mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL))) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "mapping an MDL whose pages are not locked");
        return nullptr;
    }
    // The system address equals the original one; no second view of the pages is made.
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return mdl->MappedSystemVa;
}

void MmUnmapLockedPages(PVOID, MDL* mdl) { mdl->MdlFlags &= static_cast<USHORT>(~MDL_MAPPED_TO_SYSTEM_VA); }

PVOID MmGetSystemAddressForMdlSafe(MDL* mdl, ULONG priority) {
    if (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) return mdl->MappedSystemVa;
    return MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, 0, priority);
}

namespace {
// Failures leave as exceptions, so callers need a handler. An alignment of 0 or 1 skips the second
// check; with 4, address 0x1002 is refused.
void probe(const void* address, SIZE_T length, ULONG alignment, bool usable) {
    if (!address || io().isBadRange(address, length) || !usable) throw KernelException{STATUS_ACCESS_VIOLATION};
    if (alignment > 1 && reinterpret_cast<uintptr_t>(address) % alignment)
        throw KernelException{STATUS_ACCESS_VIOLATION};
}
}  // namespace

void ProbeForRead(const void* address, SIZE_T length, ULONG alignment) {
    // A zero length passes whatever the address, even null.
    if (length) probe(address, length, alignment, detail::callerRangeReadable(address, length));
}

void ProbeForWrite(void* address, SIZE_T length, ULONG alignment) {
    if (length) probe(address, length, alignment, detail::callerRangeWritable(address, length));
}

void IoManager::markBadRange(const void* begin, size_t size) {
    auto b = reinterpret_cast<uintptr_t>(begin);
    // Kept as a half-open range: the end address itself is not bad.
    badRanges_.emplace_back(b, b + size);
}

void IoManager::clearBadRanges() { badRanges_.clear(); }

bool IoManager::isBadRange(const void* begin, size_t size) const {
    auto b = reinterpret_cast<uintptr_t>(begin), e = b + size;
    // Half-open ranges overlap only if each starts before the other ends. With [0x1000, 0x2000)
    // marked, a request at 0x2000 passes and one at 0x1FFF of two bytes fails.
    for (auto& [rb, re] : badRanges_)
        if (b < re && rb < e) return true;
    return false;
}

}  // namespace xh::km
