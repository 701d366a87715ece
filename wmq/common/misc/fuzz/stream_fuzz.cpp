// Streams over data from outside (preset and bank files, chunks a host hands back): reads,
// seeks and line reads in any order, with every line-end style, then writes.
#include <cstdlib>

#include "misc/zstream.h"
#include "xh_fuzz.h"

namespace {

FuzzBytes Script(std::initializer_list<uint8_t> ops, const std::string& contents) {
    FuzzBytes seed{uint8_t(ops.size())};
    seed.insert(seed.end(), ops);
    AppendText(seed, contents);
    return seed;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {
        Script({0x20, 0x21, 0x22, 0x23}, "Name=Hall\r\nTime=2.5\r\n\r\nlast"),
        Script({0x2C, 0x24, 0x03, 0x11, 0x25}, "a;b\nc\rd\r\n"),
        Script({0x05, 0x12, 0x06, 0x40, 0x41, 0x42}, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)),
        Script({0x33, 0x20, 0x43}, std::string(300, 'x') + "\n"),
    };
}

// Byte 0: length of the operation script that follows (at most 64); the rest is the
// stream's data. Each operation byte: top 2 bits the kind, low 6 bits its argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const FuzzBytes script = in.Take(in.Byte() % 65);
    FuzzBytes contents = in.Rest();
    const auto used = int32_t(contents.size());
    contents.resize(contents.size() + 16);  // room for writes
    ZMemoryStream stream(contents.data(), int32_t(contents.size()), used);
    ZNullStream counter;
    const ZWriteLineFunc writers[] = {WriteLineCrLf, WriteLineCr, WriteLineLf};
    char line[65];
    uint8_t scratch[64] = {};
    for (uint8_t op : script) {
        const int32_t arg = op & 0x3F;
        switch (op >> 6) {
            case 0:
                if (stream.Read(scratch, arg) > arg) std::abort();
                break;
            case 1:
                stream.Seek(arg - 32, arg % 3);
                if (stream.Tell() < 0 || stream.Tell() > stream.GetSize()) std::abort();
                break;
            case 2: {
                const char* terminators = arg & 1 ? ";" : arg & 2 ? "" : nullptr;
                const int32_t n = stream.ReadLine(line, arg >> 2, terminators);
                if (n < 0 || n > arg >> 2) std::abort();
                break;
            }
            default:
                stream.SetWriteLineFunction(writers[arg % 3]);
                counter.SetWriteLineFunction(writers[arg % 3]);
                stream.WriteLine("line", int32_t(arg % 5));
                counter.WriteLine("line", int32_t(arg % 5));
                stream.Write(scratch, arg % 20);
                if (stream.GetSize() > int32_t(contents.size())) std::abort();
                break;
        }
    }
    return 0;
}
