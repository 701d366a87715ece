// A loaded image with an optional transparent colour, over a back-end image.
//
// UI thread only. Bitmaps are made and cached by the editor by resource name; the drawing
// operations of ZCanvas take them as sources in their own pixels.
#pragma once

#include <cstdint>

#include "gui/zguitypes.h"

// The image back end (GDI+ image, Qt pixmap, memory pixels). An implementation that could
// not load its image answers 0 x 0 and draws nothing.
class ZBitmapImp {
public:
    virtual ~ZBitmapImp() = default;
    virtual const char* GetName() = 0;  // UTF-8 resource name
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
};

class ZBitmap {
public:
    // Takes ownership of the implementation. A null one is reported here, once; the bitmap
    // then answers an empty name and 0 x 0 and draws nothing.
    explicit ZBitmap(ZBitmapImp* inBitmapImp);
    ZBitmap(const ZBitmap&) = delete;
    ZBitmap& operator=(const ZBitmap&) = delete;
    virtual ~ZBitmap();

    virtual ZBitmapImp* GetBitmapImp() { return mBitmapImp; }
    // Stores the colour and enables transparency.
    virtual void SetTransparentColor(const ZColor& inColor);
    virtual ZColor GetTransparentColor() { return mTransparentColor; }
    virtual void SetTransparent(bool inTransparent) { mTransparent = inTransparent; }
    virtual bool IsTransparent() { return mTransparent; }
    virtual const char* GetName();
    virtual int32_t GetWidth();
    virtual int32_t GetHeight();

private:
    ZBitmapImp* mBitmapImp;
    ZColor mTransparentColor = kZMagenta;
    bool mTransparent = false;
};
