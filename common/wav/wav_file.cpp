/*
 * Reads and writes RIFF WAVE audio as one vector of doubles per channel. For reading, a source
 * hands out bytes by offset, WavReader::Open walks the chunks up to the samples, and ReadFrames
 * decodes them block by block until it returns 0; ParseWav runs that same reader over an image in
 * memory, and ReadWavFile loads a file and passes it to ParseWav. For writing, EncodeWav and
 * WavWriter share PutHeader and PutSample, so whole images and block-wise files get the same
 * bytes. A WavWriter goes through Open, Write and Finish in that order, and WavFileOutput wraps
 * those steps around a file that takes its final place only at Commit.
 */
#include "wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "xh/le_bytes.h"
#include "xhplat/replacing_file.h"

namespace xhwav {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 64;
// The largest value of the 32-bit rate field, kept as a double so that a rate can be limited
// before it becomes an integer.
constexpr double kMaxRate = 4294967295.0;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(tag[i]));
}

// Decodes one little-endian sample. Only formats that passed Readable may come here, since a float
// that is not 32 bits is read as 64 and an integer of another width as 32. Integers are divided by
// 2^(bits-1), giving -1.0 up to just below 1.0.
double Sample(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            const uint32_t u = U32(p);
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        const uint64_t u = uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    switch (bits) {
    // Eight-bit samples are unsigned with silence at 128: 0x40 gives (64 - 128) / 128 = -0.5.
    case 8: return (double(p[0]) - 128.0) / 128.0;
    case 16: return int16_t(U16(p)) / 32768.0;
    case 24: {
        // The three bytes fill the top of the 32 bits, so the sample's sign bit becomes the
        // integer's; the low byte is zero, so the division is exact. 00 00 C0 becomes 0xC0000000,
        // then -4194304, then -0.5.
        const int32_t v = int32_t((uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) / 256;
        return v / 8388608.0;
    }
    default: return int32_t(U32(p)) / 2147483648.0;
    }
}

// The fields of a format chunk. For an extensible chunk, code is replaced by the sub-format's
// code, so later steps see only the plain codes.
struct Format {
    uint16_t code = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// Accepts just the combinations Sample can decode. Refusing zero channels also keeps the frame
// size above zero, which WavReader divides by. The block size is compared only when the rules ask
// for it: two channels of 24 bits must then give 6.
bool Readable(const Format& f, const WavReadRules& rules) {
    const bool pcm = f.code == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool flt = f.code == kFormatFloat && (f.bits == 32 || f.bits == 64);
    if (!(pcm || flt) || f.channels == 0 || f.channels > kMaxChannels || f.rate == 0) return false;
    return !rules.blockAlignChecked || f.blockAlign == f.channels * (f.bits / 8);
}

}  // namespace

bool WavMemorySource::Read(uint64_t at, uint8_t* to, size_t n) {
    // The subtraction comes after the first test, so it cannot wrap, whereas at + n could for a
    // huge offset.
    if (at > size_ || n > size_ - at) return false;
    std::memcpy(to, data_ + at, n);
    return true;
}

WavFileSource::~WavFileSource() {
    Close();
}

void WavFileSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool WavFileSource::Open(const std::string& path, std::string& error) {
    Close();
    position_ = 0;
    std::error_code failed;
    const std::filesystem::path name(path);
    const std::filesystem::file_status status = std::filesystem::status(name, failed);
    // Whatever exists and is neither a regular file nor a folder, such as a pipe or a device, is a
    // stream: it has no size to ask for and is read forwards only.
    stream_ = !failed && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
              !std::filesystem::is_directory(status);
    const uintmax_t size = stream_ ? kUnknownSize : std::filesystem::file_size(name, failed);
    file_ = failed ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path;
        return false;
    }
    size_ = size;
    return true;
}

// Reads n bytes at an offset without seeking: position_ follows how far the file has been read.
// False means that not all the bytes came, though the buffer may already hold the first of them;
// ReadFrames relies on that at the end of a stream.
bool WavFileSource::Read(uint64_t at, uint8_t* to, size_t n) {
    if (!file_ || at > size_ || n > size_ - at) return false;
    // Forward reads skip; a read further back starts again from the front (of a file).
    if (at < position_) {
        // The earlier bytes of a stream are gone, so it cannot start again.
        if (stream_) return false;
        std::rewind(file_);
        position_ = 0;
    }
    // What a stream holds shows as it is read: at its end, its length is known.
    auto take = [this](uint8_t* into, size_t count) {
        const size_t got = std::fread(into, 1, count, file_);
        position_ += got;
        // Only a clean end fixes the size. After a read error it stays unknown, which is how
        // WavReader tells a finished stream from a failed one.
        if (got != count && stream_ && std::feof(file_) && !std::ferror(file_)) size_ = position_;
        return got == count;
    };
    // Gaps are read and thrown away in pieces of at most 64 KiB, which works for pipes too: a gap
    // of 70000 bytes takes reads of 65536 and 4464.
    uint8_t skip[65536];
    while (position_ < at)
        if (!take(skip, size_t(std::min<uint64_t>(sizeof skip, at - position_)))) return false;
    return take(to, n);
}

// Finds the format and data chunks and stops at the data; no sample is read yet. Under
// cutDataRefused, data known to be cut still opens with true, with IsCut() set and the message in
// error, so that its frames can be read. Callers who refuse cut data must therefore look at
// IsCut() as well.
bool WavReader::Open(WavSource& source, std::string& error, WavReadRules rules) {
    *this = WavReader{};
    // Only the address is kept: the source must outlive the reader.
    source_ = &source;
    cutRefused_ = rules.cutDataRefused;
    const uint64_t size = source.Size();
    // Holds a chunk's 8-byte head followed by up to 32 bytes of a format body, just enough to
    // reach the sub-format code at offset 32.
    uint8_t head[40];
    if (size < 12 || !source.Read(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    Format f;
    bool haveFormat = false;
    uint64_t pos = 12;
    // The chunk before: where its body ends (its pad byte aside), and what a cut one is.
    uint64_t bodyEnd = 0;
    const char* cutShort = "chunk cut short";
    // A remainder of fewer than 8 bytes cannot be a chunk and ends the walk. The size of a stream
    // was taken before its end was known, so there the walk ends when a read fails.
    while (pos + 8 <= size) {
        if (!source.Read(pos, head, 8)) {
            // A stream that ended within the chunk before is refused as a file would be.
            if (source.Size() < bodyEnd) {
                error = cutShort;
                return false;
            }
            break;
        }
        const uint32_t length = U32(head + 4);
        const uint64_t available = size - (pos + 8);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The body goes behind the chunk head, so the tag stays in place for the comparison
            // further down. Anything past the first 32 body bytes is ignored.
            if (length < 16 || length > available || !source.Read(pos + 8, head + 8, std::min<uint32_t>(length, 32))) {
                error = "format chunk too short";
                return false;
            }
            uint8_t* chunk = head;
            // These offsets count from the chunk's head, so the body starts at 8. The byte rate at
            // 16 is passed over.
            f.code = U16(chunk + 8);
            f.channels = U16(chunk + 10);
            f.rate = U32(chunk + 12);
            f.blockAlign = U16(chunk + 20);
            f.bits = U16(chunk + 22);
            // The sub-format's first field; a chunk too short for it stays unreadable.
            if (f.code == kFormatExtensible && length >= 40) f.code = U16(chunk + 32);
            // An extensible chunk under 40 bytes still has code 0xFFFE here and is refused, with
            // format 65534 in the message.
            if (!Readable(f, rules)) {
                error = "unsupported sample format (format " + std::to_string(f.code) + ", " + std::to_string(f.bits) +
                        " bits, " + std::to_string(f.channels) + " channels)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            const uint64_t bytes = std::min<uint64_t>(length, available);
            rate_ = f.rate;
            channels_ = f.channels;
            code_ = f.code;
            bits_ = f.bits;
            data_ = pos + 8;
            // Only whole frames count: 14 bytes of 16-bit stereo give 14 / 4 = 3 frames. For a
            // stream this is just what the header announces, and ReadFrames lowers it if the end
            // comes sooner.
            frames_ = bytes / (uint64_t(f.channels) * (f.bits / 8));
            streamed_ = size == WavSource::kUnknownSize;
            // A stream of unknown size does not show its cut here; ReadFrames finds it.
            if (bytes < length && rules.cutDataRefused) {
                cut_ = true;
                error = "data chunk cut short";
            }
            return true;
        }
        if (length > available) {
            error = "chunk cut short";
            return false;
        }
        // The pad byte is left out, so a stream that lacks only its last pad byte does not count
        // as cut.
        bodyEnd = pos + 8 + uint64_t(length);
        cutShort = std::memcmp(head, "fmt ", 4) == 0 ? "format chunk too short" : "chunk cut short";
        // Chunks start at even offsets: a body of 3 bytes takes 8 + 3 + 1 = 12. The sum is made in
        // 64 bits, so a length near 2^32 does not wrap.
        pos += 8 + uint64_t(length) + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

// Returns the frames decoded, at most the number asked for. Zero means either the end or a
// failure, and a failure sets error. The channels of block grow when needed but never shrink, so
// only their first n entries belong to this call.
size_t WavReader::ReadFrames(std::vector<std::vector<double>>& block, size_t frames, std::string& error) {
    if (!source_ || done_ >= frames_) return 0;
    size_t n = size_t(std::min<uint64_t>(frames, frames_ - done_));
    const size_t sampleBytes = bits_ / 8u;
    const size_t frameBytes = channels_ * sampleBytes;
    const uint64_t at = data_ + done_ * frameBytes;
    bytes_.resize(n * frameBytes);
    if (!source_->Read(at, bytes_.data(), bytes_.size())) {
        // A stream that ended holds the whole frames read; anything else is a failure.
        const uint64_t size = source_->Size();
        if (!streamed_ || size == WavSource::kUnknownSize || size < at) {
            error = "cannot read the samples";
            return 0;
        }
        // The bytes before the end are already in the buffer. With 4-byte frames, a block starting
        // at 52 and a stream ending at 58, (58 - 52) / 4 = 1 frame is kept and the half frame
        // dropped.
        n = size_t((size - at) / frameBytes);
        // Frames() now gives the true total, and the next call returns 0.
        frames_ = done_ + n;
        if (cutRefused_) {
            cut_ = true;
            error = "data chunk cut short";
        }
    }
    block.resize(channels_);
    for (std::vector<double>& channel : block)
        if (channel.size() < n) channel.resize(n);
    const uint8_t* p = bytes_.data();
    // The file holds the samples frame by frame, one per channel in turn; they are split into
    // channels here.
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < channels_; ++c, p += sampleBytes) block[c][i] = Sample(p, code_, bits_);
    done_ += n;
    return n;
}

// Leaves out untouched when Open fails. Data cut short under cutDataRefused also returns false,
// but out then holds the frames that were there.
bool ParseWav(const uint8_t* data, size_t size, WavData& out, std::string& error, WavReadRules rules) {
    WavMemorySource source(data, size);
    WavReader reader;
    if (!reader.Open(source, error, rules)) return false;
    WavData result;
    result.sampleRate = reader.SampleRate();
    // The image's size is known, so the frame count is limited by the bytes present, not by the
    // length the header claims.
    result.channels.assign(reader.Channels(), std::vector<double>(size_t(reader.Frames())));
    constexpr size_t kBlock = 65536;
    std::vector<std::vector<double>> block;
    std::string readError;
    for (size_t at = 0, n; (n = reader.ReadFrames(block, kBlock, readError)) > 0; at += n)
        for (size_t c = 0; c < block.size(); ++c)
            std::copy(block[c].begin(), block[c].begin() + std::ptrdiff_t(n), result.channels[c].begin() + std::ptrdiff_t(at));
    out = std::move(result);
    return !reader.IsCut();
}

bool ReadWavFile(const std::string& path, WavData& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    // A read that fails (a folder opens but cannot be read) is an error, not the end. Bytes
    // that begin no WAV file (a device such as /dev/zero never ends) are read no further.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Leaving the loop is enough: ParseWav makes the same test and gives the message.
        if (bytes.size() >= 12 && (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0))
            break;
    }
    // Taken before fclose, which may change errno.
    const int cause = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (cause != 0) {
        error = "cannot read " + path + " (" + std::strerror(cause) + ")";
        return false;
    }
    return ParseWav(bytes.data(), bytes.size(), out, error);
}

namespace {

uint32_t BytesPerSample(WavSampleFormat format) {
    return format == WavSampleFormat::kFloat64 ? 8 : format == WavSampleFormat::kFloat32 ? 4 : 2;
}

// The 44-byte header of a file of that many data bytes. Sizes and the byte rate are 32-bit
// fields: larger values keep their low 32 bits.
void PutHeader(std::vector<uint8_t>& v, double sampleRate, uint32_t channels, WavSampleFormat format,
               uint32_t dataBytes) {
    const uint32_t bytesPerSample = BytesPerSample(format);
    PutTag(v, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 bytes of header plus the
    // data.
    xh::PutLe32(v, 36 + dataBytes);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    xh::PutLe32(v, 16);
    xh::PutLe16(v, format == WavSampleFormat::kPcm16 ? kFormatPcm : kFormatFloat);
    xh::PutLe16(v, channels);
    // Negative and NaN rates both fail the comparison and become 0. The limit comes before
    // llround, so 1e12 is written as 4294967295; halves go up, 44100.5 to 44101.
    const uint32_t rate = uint32_t(std::llround(sampleRate > 0 ? std::min(sampleRate, kMaxRate) : 0.0));
    xh::PutLe32(v, rate);
    xh::PutLe32(v, rate * channels * bytesPerSample);
    xh::PutLe16(v, channels * bytesPerSample);
    xh::PutLe16(v, bytesPerSample * 8);
    PutTag(v, "data");
    xh::PutLe32(v, dataBytes);
}

void PutSample(std::vector<uint8_t>& v, double x, WavSampleFormat format) {
    switch (format) {
    case WavSampleFormat::kFloat32: {
        const float f = float(x);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        xh::PutLe32(v, u);
        break;
    }
    case WavSampleFormat::kFloat64: {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        xh::PutLe32(v, uint32_t(u));
        xh::PutLe32(v, uint32_t(u >> 32));
        break;
    }
    // Scaled and rounded before it is limited: -1.0 fits exactly as -32768, while 1.0 would be
    // 32768 and is held at 32767.
    case WavSampleFormat::kPcm16: {
        // Not a number is silence (fmin would turn it into full scale).
        const double s = std::isnan(x) ? 0.0 : std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(x * 32768.0)));
        // The value passes through int16_t because converting a negative double straight to an
        // unsigned type is undefined.
        xh::PutLe16(v, uint16_t(int16_t(s)));
        break;
    }
    }
}

}  // namespace

// The first channel sets the number of frames. Shorter channels are filled up with silence, longer
// ones end there.
std::vector<uint8_t> EncodeWav(double sampleRate, const std::vector<std::vector<double>>& channelData,
                               WavSampleFormat format) {
    const uint32_t channels = uint32_t(channelData.size());
    const uint32_t frames = channels ? uint32_t(channelData[0].size()) : 0;
    const uint32_t bytesPerSample = BytesPerSample(format);
    std::vector<uint8_t> v;
    v.reserve(44 + size_t(frames) * channels * bytesPerSample);
    PutHeader(v, sampleRate, channels, format, frames * channels * bytesPerSample);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            PutSample(v, i < channelData[c].size() ? channelData[c][i] : 0.0, format);
    return v;
}

std::vector<uint8_t> EncodeWav(const WavData& in, WavSampleFormat format) {
    return EncodeWav(in.sampleRate, in.channels, format);
}

bool WriteWavFile(const std::string& path, const WavData& in, WavSampleFormat format, std::string& error) {
    return xhplat::WriteWholeFile(path, EncodeWav(in, format), error);
}

// The limit is 36 below the 32-bit maximum because the RIFF size is the data plus 36. Dividing it
// avoids a product that could overflow: with 8-byte frames, 4294967259 / 8 allows 536870907
// frames.
bool WavDataFits(uint64_t frames, size_t channels, WavSampleFormat format) {
    const uint64_t limit = 0xFFFFFFFFu - 36;
    const uint64_t frameBytes = uint64_t(channels) * BytesPerSample(format);
    return frameBytes == 0 || frames <= limit / frameBytes;
}

// Announces no frames, so Finish has to go back and correct the header once any are written.
bool WavWriter::Open(std::FILE* file, double sampleRate, size_t channels, WavSampleFormat format,
                     std::string& error) {
    return Open(file, sampleRate, channels, format, 0, error);
}

// The frames argument is what the header announces. If exactly that many are written, Finish has
// no need to seek. The file stays the caller's to close.
bool WavWriter::Open(std::FILE* file, double sampleRate, size_t channels, WavSampleFormat format, uint64_t frames,
                     std::string& error) {
    if (frames != kUnknownFrames && !WavDataFits(frames, channels, format)) {
        error = "too long for a WAV file";
        return false;
    }
    file_ = file;
    format_ = format;
    channels_ = uint32_t(channels);
    frames_ = 0;
    announced_ = frames;
    bytes_.clear();
    PutHeader(bytes_, sampleRate, channels_, format, uint32_t(frames * channels_ * BytesPerSample(format)));
    if (frames == kUnknownFrames) {
        // Bytes 4 and 40 hold the RIFF and data sizes. Both replace what PutHeader worked out from
        // the placeholder count.
        std::fill_n(bytes_.begin() + 4, 4, uint8_t(0xFF));
        std::fill_n(bytes_.begin() + 40, 4, uint8_t(0xFF));
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
        error = "cannot write the header";
        return false;
    }
    return true;
}

// Appends one block, interleaved; block must hold at least that many samples for each channel
// given to Open. The total is checked before anything is written, and frames_ grows only after the
// whole block went out.
bool WavWriter::Write(const std::vector<std::vector<double>>& block, size_t frames, std::string& error) {
    if (!WavDataFits(frames_ + frames, channels_, format_)) {
        error = "too long for a WAV file";
        return false;
    }
    bytes_.clear();
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels_; ++c) PutSample(bytes_, block[c][i], format_);
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
        error = "cannot write the samples";
        return false;
    }
    frames_ += frames;
    return true;
}

// Corrects the sizes if the count differs from the announced one, then flushes. Correcting leaves
// the file position at 44, on the first sample, so no Write may follow. The file is not closed.
bool WavWriter::Finish(std::string& error) {
    if (!WavDataFits(frames_, channels_, format_)) {
        error = "too long for a WAV file";
        return false;
    }
    const uint64_t dataBytes = frames_ * channels_ * BytesPerSample(format_);
    bool ok = true;
    if (frames_ != announced_) {
        uint8_t sizes[4];
        auto put = [&sizes](uint32_t v) {
            for (int i = 0; i < 4; ++i) sizes[i] = uint8_t(v >> (8 * i));
        };
        put(uint32_t(36 + dataBytes));
        // Cleared so that an ESPIPE left by an earlier call is not taken for a failure of these
        // seeks.
        errno = 0;
        ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file_) == 4;
        put(uint32_t(dataBytes));
        ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file_) == 4;
        // A pipe takes no seek: a header of unknown length stays, read as running to the end.
        if (!ok && announced_ == kUnknownFrames && errno == ESPIPE) ok = true;
    }
    // Samples may still sit in the buffer, so a full disk can show up only at this flush.
    ok = ok && std::fflush(file_) == 0;
    if (!ok) error = "cannot write the header";
    return ok;
}

WavFileOutput::WavFileOutput(std::filesystem::path path) : file_(std::move(path)) {}

bool WavFileOutput::Open(double sampleRate, size_t channels, WavSampleFormat format, uint64_t frames,
                         std::string& error) {
    // Checked before the file is opened, so a length that cannot fit leaves nothing on the disk.
    if (frames != kUnknownFrames && !WavDataFits(frames, channels, format)) {
        error = "too long for a WAV file";
        return false;
    }
    if (!file_.open(error)) return false;
    if (!writer_.Open(file_.file(), sampleRate, channels, format, frames, error)) {
        error = "cannot write " + file_.name();
        return false;
    }
    return true;
}

bool WavFileOutput::Write(const std::vector<std::vector<double>>& block, size_t frames, std::string& error) {
    if (writer_.Write(block, frames, error)) return true;
    // Length errors keep their own message; others get the file's name instead. The comparison is
    // by text, so the wording here, in Commit and in WavWriter must change together.
    if (error != "too long for a WAV file") error = "cannot write " + file_.name();
    return false;
}

// Finish has to come first, so that the sizes are in place and flushed before the file is
// committed. If it fails, commit is not called.
bool WavFileOutput::Commit(std::string& error) {
    if (!writer_.Finish(error)) {
        if (error != "too long for a WAV file") error = "cannot write " + file_.name();
        return false;
    }
    return file_.commit(error);
}

}  // namespace xhwav
