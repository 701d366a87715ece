// A stand-in for the audio stack above PortCls, for driver tests: finds filters by category,
// opens them and their pins through create requests (so the driver's create routing runs),
// sends property requests, and moves wave and MIDI data on the port's notifications.
#pragma once

#include <functional>
#include <vector>

#include "xhkernel/portcls.h"

namespace xh::km {

class AudioStack {
public:
    // Links ("\??\...") of the enabled interfaces of a category.
    std::vector<std::u16string> filters(const GUID& category) const;
    NTSTATUS openFilter(std::u16string_view link, FILE_OBJECT** filter);
    void close(FILE_OBJECT* file);
    NTSTATUS property(FILE_OBJECT* filter, const GUID& set, ULONG id, ULONG verb, void* value, ULONG valueSize,
                      ULONG_PTR* returned);
    // The pin's data intersection for the client's ranges (each a record of FormatSize bytes):
    // the resulting format goes to `format`, its size to *returned.
    NTSTATUS intersect(FILE_OBJECT* filter, ULONG pinId, const std::vector<const KSDATARANGE*>& ranges, void* format,
                       ULONG formatSize, ULONG_PTR* returned);
    NTSTATUS openPin(FILE_OBJECT* filter, ULONG pinId, const KSDATAFORMAT* format, FILE_OBJECT** pin);

    NTSTATUS setState(FILE_OBJECT* pin, KSSTATE state);
    // Wave pins.
    ULONG setNotificationInterval(FILE_OBJECT* pin, ULONG milliseconds);
    NTSTATUS position(FILE_OBJECT* pin, ULONG* bytes);
    // The miniport's stream behind a wave pin (not referenced), for calls the stack has no verb for.
    IMiniportWaveCyclicStream* waveStream(FILE_OBJECT* pin) const;
    // Render pins get bytes from the generator (by running byte index); capture pins append
    // what the driver wrote to `captured`. Both move data at every notification.
    void setRenderSource(FILE_OBJECT* pin, std::function<uint8_t(uint64_t)> generator);
    const std::vector<uint8_t>& captured(FILE_OBJECT* pin) const;
    uint64_t notifications(FILE_OBJECT* pin) const;
    // MIDI pins.
    NTSTATUS write(FILE_OBJECT* pin, const uint8_t* bytes, ULONG length, ULONG* taken);
};

}  // namespace xh::km
