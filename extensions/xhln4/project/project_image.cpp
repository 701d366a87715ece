/*
 * Builds the window keys shared by writing and reading, and turns stored attributes back into an
 * image that owns its scene buffer. Whenever the data is null the size is 0.
 */
#include "project_image.h"

#include <cstdio>

#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

std::string WindowKey(int i) {
    char key[32];
    std::snprintf(key, sizeof key, "%s-%d", "WindowState", i);
    return key;
}

ProjectImage ReadProjectImage(Kestrafin::IAttributes* stored) {
    ProjectImage image;
    image.size = stored->getBinaryDataSize(kSceneKey);
    if (image.size) {
        image.data = xhplat::TaskMemAlloc(image.size);
        if (!image.data || stored->getBinaryData(kSceneKey, image.data, image.size) != kResultOk) {
            xhplat::TaskMemFree(image.data);
            image.data = nullptr;
            image.size = 0;
        }
    }
    Kestrafin::FVariant count;
    const int64 flags = stored->get(kWindowCountKey, count) == kResultOk ? count.getInt() : 0;
    // A stored count above eight is cut to the array: 20 still reads only keys 0 to 7. Windows
    // past a smaller count stay 0.
    for (int i = 0; i < kProjectWindows && i < flags; ++i) {
        Kestrafin::FVariant flag;
        image.windows[size_t(i)] = stored->get(WindowKey(i).c_str(), flag) == kResultOk && flag.getInt() != 0;
    }
    Kestrafin::FVariant page;
    image.page = stored->get(kPageKey, page) == kResultOk ? int32(page.getInt()) : 0;
    return image;
}

}  // namespace Kestrafin::Xhln4
