// Parameter-type frames of the device protocol, in two forms: the send form builds the frame
// of a command and hands it to the output side; the receive form takes one complete frame
// from the device and applies it to the device memory, the meter relay or the status relay.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "quorvel/sysex_wire.h"

namespace xh::quorvel {

class BulkCodec;

// Output side of the send form (the service's output thread). Post copies the frame before
// it returns; true when it was taken.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool Post(const uint8_t* frame, uint32_t length, OutMode mode) = 0;
};

// What the receive side writes into: the device memory object. Each call is made on the
// receive thread; the object locks, writes, notifies its value observers and sends nothing
// back to the device. Each returns whether the object accepted the data.
class DeviceMemorySink {
public:
    // SetValue(element, channel, value, index, flags, send false).
    virtual bool ApplyValue(uint16_t element, uint16_t channel, int32_t value, uint16_t index,
                            uint32_t flags) = 0;
    // SetCurrentScene(data, length, send mode 0): a "CurrentScene" chunk stream.
    virtual bool ApplyScene(const uint8_t* data, uint32_t length) = 0;
    // LoadAll(data, length): an "All" chunk stream.
    virtual bool ApplyAll(const uint8_t* data, uint32_t length) = 0;
    // Around each step of the receive thread, on that thread. When the memory's owner lost
    // its last reference during the step, EndStep destroys it, and with it the receive
    // thread's object: the thread then touches nothing of it.
    virtual void BeginStep() {}
    virtual void EndStep() {}

protected:
    ~DeviceMemorySink() = default;
};

// The meter relay: the values of one meter frame, each 21 bits; valid during the call.
class MeterSink {
public:
    virtual void OnMeters(const uint32_t* values, uint32_t count) = 0;

protected:
    ~MeterSink() = default;
};

// Status codes the receive side reports.
inline constexpr uint32_t kStatusStoreReply = 0;  // data null, value the 21-bit reply
inline constexpr uint32_t kStatusVersions = 1;    // data: const char16_t* [3], value 12
// The value that goes with kStatusVersions: the byte size of the three text pointers as the
// clients know it.
inline constexpr uint32_t kVersionTextsValue = 12;
inline constexpr int kVersionTextCount = 3;

// The status relay; data and texts are valid during the call.
class StatusSink {
public:
    virtual void OnStatus(uint32_t code, void* data, uint32_t value) = 0;

protected:
    ~StatusSink() = default;
};

class SysexCodec {
public:
    // Send form. Owns the output side.
    explicit SysexCodec(std::unique_ptr<FrameSink> output);
    // Receive form. None of the pointers is owned; any may be null (that target is then
    // skipped). Frames that are not parameter-type frames go to bulk's parser.
    SysexCodec(DeviceMemorySink* memory, MeterSink* meters, StatusSink* status,
               BulkCodec* bulk);

    SysexCodec(const SysexCodec&) = delete;
    SysexCodec& operator=(const SysexCodec&) = delete;

    // Send form, any thread. Builds the command's frame and hands it over: commands 0, 4, 5
    // and 13 with the caller's mode, every other one queued. False when the command makes
    // no frame (2, 7, numbers outside the table), its data is missing or unsendable, memory
    // runs out, or the output side refused the frame.
    bool Build(uint32_t command, OutMode mode, uint32_t length, const void* data);
    // Send form: hands a finished frame to the output side.
    bool Post(const uint8_t* frame, uint32_t length, OutMode mode);

    // Receive form, receive thread only. Takes one complete frame from F0 to F7 and applies
    // it. True when the frame was understood and applied; any other frame is dropped whole,
    // changes nothing and is counted.
    bool Dispatch(const uint8_t* bytes, uint32_t length);
    // Frames dropped by Dispatch so far. Any thread.
    uint32_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

    FrameSink* output() const { return output_.get(); }

private:
    bool DispatchChecked(const uint8_t* bytes, uint32_t length);
    bool ParameterFrame(uint8_t kind, const uint8_t* body, uint32_t n);
    bool VersionReply(const uint8_t* p, uint32_t r);
    bool ParameterChange(const uint8_t* p, uint32_t r);
    bool MeterFrame(uint8_t kind, const uint8_t* p, uint32_t r);
    bool StoreReply(const uint8_t* p, uint32_t r);

    std::unique_ptr<FrameSink> output_;
    DeviceMemorySink* memory_ = nullptr;
    MeterSink* meters_ = nullptr;
    StatusSink* status_ = nullptr;
    BulkCodec* bulk_ = nullptr;
    std::atomic<uint32_t> dropped_{0};
};

}  // namespace xh::quorvel
