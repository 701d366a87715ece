// A framework bitmap over a Qt pixmap, loaded from a file or resource path (":/Bitmap/...").
// The pixmaps carry their transparency in their alpha channel. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QPixmap>

#include "gui/zbitmap.h"

class QString;

namespace Kestrafin::Module {

class ZFervBitmapImp : public ZBitmapImp {
public:
    // Keeps a copy of the name; a path that does not load gives a 0 x 0 bitmap.
    ZFervBitmapImp(const char* name, const QString& path);

    const char* GetName() override { return mName.c_str(); }
    int32_t GetWidth() override { return mPixmap.width(); }
    int32_t GetHeight() override { return mPixmap.height(); }

    const QPixmap& pixmap() const { return mPixmap; }

private:
    QPixmap mPixmap;
    std::string mName;
};

}  // namespace Kestrafin::Module
