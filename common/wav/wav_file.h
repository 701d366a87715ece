// The one WAV codec of the offline tools and test hosts: reads 8/16/24/32-bit integer and
// 32/64-bit float PCM (plain or extensible format chunk), writes 32/64-bit float or 16-bit
// integer PCM. Samples are carried as doubles, one vector per channel; float files round trip
// exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "xhplat/replacing_file.h"

namespace xhwav {

struct WavData {
    double sampleRate = 0;
    std::vector<std::vector<double>> channels;
};

enum class WavSampleFormat { kFloat32, kPcm16, kFloat64 };

// What a reader holds against a file beyond a sample format it can read. By default a data
// chunk that runs past the end (a stream written without its final size) reads the frames
// that are there, and the block size is not looked at.
struct WavReadRules {
    bool blockAlignChecked = false;  // the block size must be channels x sample bytes
    bool cutDataRefused = false;     // a data chunk past the end is an error; its whole frames are still given
};

// Parses a whole file image. False with a message for anything it cannot read; `out` is only
// written on success, or with the frames of a data chunk that a rule refused as cut short.
bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error, WavReadRules rules = {});
bool ReadWavFile(const std::string& path, WavData& out, std::string& error);

// Frames are the first channel's samples; a shorter channel is filled with silence. The rate
// field holds the rate rounded, limited to 32 bits.
std::vector<uint8_t> EncodeWav(double sampleRate, const std::vector<std::vector<double>>& channels,
                               WavSampleFormat format);
std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format);
// Put in place only when whole: a failed write leaves what was at path as it was.
bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error);

// Bytes a reader takes: a file image in memory, or a file read as it goes.
class WavSource {
public:
    // The size of a stream (a pipe) whose end has not been read yet.
    static constexpr uint64_t kUnknownSize = UINT64_MAX;
    virtual ~WavSource() = default;
    virtual uint64_t Size() const = 0;
    // True when all n bytes at `at` were read. A stream that ends within them reads those it
    // holds, and its Size() is from then on its length.
    virtual bool Read(uint64_t at, uint8_t* to, size_t n) = 0;
};

class WavMemorySource : public WavSource {
public:
    WavMemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t at, uint8_t* to, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
};

// An open file; Size is its size when opened. Anything else but a folder (a pipe, a FIFO,
// /dev/stdin fed by another program) is a stream, read once from the front: its size is
// unknown until its end is read.
class WavFileSource : public WavSource {
public:
    ~WavFileSource() override;
    bool Open(const std::string& path, std::string& error);
    // Lets go of the file (Windows renames nothing over a file held open).
    void Close();
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t at, uint8_t* to, size_t n) override;

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool stream_ = false;
};

// Reads a WAV file a block of frames at a time, so a long file needs no more memory than a
// block: Open reads the chunks up to the data chunk under the rules ParseWav applies, and
// ReadFrames gives the data chunk's whole frames in order.
class WavReader {
public:
    // False with ParseWav's message; a data chunk cut short under cutDataRefused opens with
    // its message in `error` and IsCut() true, its whole frames still readable.
    bool Open(WavSource& source, std::string& error, WavReadRules rules = {});
    double SampleRate() const { return rate_; }
    size_t Channels() const { return channels_; }
    // From a stream, the data chunk's frames at most until ReadFrames reaches the stream's
    // end, then the frames it held (a data chunk running to the end of the stream is read as
    // a cut one is).
    uint64_t Frames() const { return frames_; }
    // Whether the source is a stream whose length was unknown when the reader opened.
    bool Streamed() const { return streamed_; }
    bool IsCut() const { return cut_; }
    // The next frames, at most `frames`, into block[c][0..]: how many were read (fewer only
    // at the end of a stream); 0 at the end or when the source fails (then `error` says so).
    size_t ReadFrames(std::vector<std::vector<double>>& block, size_t frames, std::string& error);

private:
    WavSource* source_ = nullptr;
    double rate_ = 0;
    size_t channels_ = 0;
    uint16_t code_ = 0, bits_ = 0;
    uint64_t data_ = 0, frames_ = 0, done_ = 0;
    bool cut_ = false, cutRefused_ = false, streamed_ = false;
    std::vector<uint8_t> bytes_;
};

// Whether a data chunk of that many frames fits the 32-bit sizes of a WAV file.
bool WavDataFits(uint64_t frames, size_t channels, WavSampleFormat format);

// Frames announced for an output whose length is not known when it starts (the render of a
// stream): its header holds the sizes of a stream (0xFFFFFFFF) until Finish writes them.
inline constexpr uint64_t kUnknownFrames = UINT64_MAX;

// Writes a float or 16-bit WAV file a block at a time into an open file; Finish writes the
// sizes into the header. The file stays the caller's to close.
class WavWriter {
public:
    bool Open(std::FILE* file, double sampleRate, size_t channels, WavSampleFormat format, std::string& error);
    // The header announces `frames`: when that many are written, Finish seeks nowhere, so the
    // file may be a pipe. False ("too long for a WAV file") when they would not fit. With
    // kUnknownFrames on a pipe, the header keeps the sizes of a stream.
    bool Open(std::FILE* file, double sampleRate, size_t channels, WavSampleFormat format, uint64_t frames,
              std::string& error);
    // block[c][0..frames) for every channel; "too long for a WAV file" past the 32-bit sizes.
    bool Write(const std::vector<std::vector<double>>& block, size_t frames, std::string& error);
    bool Finish(std::string& error);

private:
    std::FILE* file_ = nullptr;
    WavSampleFormat format_ = WavSampleFormat::kFloat32;
    uint32_t channels_ = 0;
    uint64_t frames_ = 0, announced_ = 0;
    std::vector<uint8_t> bytes_;
};

// A WAV file written a block at a time beside its path and put in its place by Commit only
// when whole: a run that fails or ends early leaves what was at the path as it was. Messages
// name the path: "cannot create PATH", "cannot write PATH".
class WavFileOutput {
public:
    explicit WavFileOutput(std::filesystem::path path);
    // False with a message when the frames would not fit a WAV file or the file cannot be
    // made; frames may be kUnknownFrames.
    bool Open(double sampleRate, size_t channels, WavSampleFormat format, uint64_t frames, std::string& error);
    // block[c][0..frames) for every channel.
    bool Write(const std::vector<std::vector<double>>& block, size_t frames, std::string& error);
    bool Commit(std::string& error);
    // Whether the output opened is standard output (--out /dev/stdout into a pipe).
    bool IsStandardOutput() const { return file_.isStandardOutput(); }

private:
    xhplat::ReplacingFile file_;
    WavWriter writer_;
};

}  // namespace xhwav
