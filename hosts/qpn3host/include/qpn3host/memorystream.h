// A host byte stream in memory, as hosts hand plug-ins for states and XML.
#pragma once

#include <vector>

#include "interfaces/ibstream.h"
#include "qpn3host/hostobjects.h"

namespace qpn3host {

class MemoryStream : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8> bytes) : data(std::move(bytes)) {}

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    // Reads up to numBytes from the position; 0 bytes at the end.
    tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    // Writes at the position, growing the data.
    tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    // kInvalidArgument for an unknown mode or a position before 0; a position past the end
    // is allowed (a later write fills the gap with zeros).
    tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) override;
    tresult XH_COMCALL tell(int64* pos) override;

    const std::vector<uint8>& bytes() const { return data; }
    int64 position() const { return pos; }
    void rewind() { pos = 0; }

private:
    std::vector<uint8> data;
    int64 pos = 0;
};

}  // namespace qpn3host
