// The project attribute a host project brings back: any scene bytes, window count, window
// flags and page give an image whose scene is exactly the stored bytes (or none) and whose
// window flags are 0 or 1, the windows past the stored count closed.
#include <cstdlib>
#include <cstring>

#include "host_objects.h"
#include "project_image.h"
#include "xh_fuzz.h"
#include "xhplat/com.h"

using namespace Kestrafin::Xhln4;
using Kestrafin::int64;
using Kestrafin::uint32;

namespace {

// An input: window count, the eight flags, the page (4 bytes), whether a scene is stored,
// then the scene.
FuzzBytes Input(uint8_t count, const uint8_t (&flags)[8], int32_t page, bool scene, const char* bytes) {
    FuzzBytes input{count};
    input.insert(input.end(), flags, flags + 8);
    Append(input, &page, 4);
    input.push_back(scene);
    AppendText(input, bytes);
    return input;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {Input(8, {1, 0, 1, 0, 0, 0, 0, 1}, 2, true, "F_CurrentScene\0\0\0\0"), Input(3, {}, -1, false, ""),
            Input(0, {9, 9, 9, 9, 9, 9, 9, 9}, 0x7fffffff, true, "")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t count = in.Byte();
    uint8_t flags[kProjectWindows];
    for (uint8_t& f : flags) f = in.Byte();
    const auto page = int32_t(in.U32());
    const bool hasScene = in.Byte() & 1;
    const FuzzBytes scene = in.Rest();

    auto* stored = new xh::wshost::HostAttributes;
    if (hasScene) stored->setBinaryData(kSceneKey, scene.data(), uint32(scene.size()), true);
    stored->set(kWindowCountKey, Kestrafin::FVariant(int64(int8_t(count))));
    for (int i = 0; i < kProjectWindows; ++i) stored->set(WindowKey(i).c_str(), Kestrafin::FVariant(int64(flags[i])));
    stored->set(kPageKey, Kestrafin::FVariant(int64(page)));

    const ProjectImage image = ReadProjectImage(stored);
    stored->release();
    const size_t expected = hasScene ? scene.size() : 0;
    if (image.size != expected || (expected && std::memcmp(image.data, scene.data(), expected) != 0)) std::abort();
    for (int i = 0; i < kProjectWindows; ++i) {
        if (image.windows[size_t(i)] > 1) std::abort();
        if (i >= int8_t(count) && image.windows[size_t(i)]) std::abort();
    }
    if (image.page != page) std::abort();
    xhplat::TaskMemFree(image.data);
    return 0;
}
