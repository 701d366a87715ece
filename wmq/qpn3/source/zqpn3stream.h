// A framework stream over a host's byte stream, living on the stack around one state or
// XML call. Positions and counts are 32-bit towards the framework and cut from the host's
// 64-bit values. Host results are not examined: a failed call shows as a count or position
// of 0. Runs on the thread of the host call that wraps it.
#pragma once

#include "interfaces/ibstream.h"
#include "misc/zstream.h"

class ZQpn3Stream : public ZStream {
public:
    // Holds a reference to the host stream (a null stream is reported).
    explicit ZQpn3Stream(Kestrafin::IBStream* inQpn3Stream);
    ~ZQpn3Stream() override;
    ZQpn3Stream(const ZQpn3Stream&) = delete;
    ZQpn3Stream& operator=(const ZQpn3Stream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Modes 0, 1 and 2 pass unchanged; any other mode is taken as 0.
    int32_t Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override;
    // Seeks to the end and back; the position is kept.
    int32_t GetSize() override;

private:
    Kestrafin::IBStream* mQpn3Stream;
};
