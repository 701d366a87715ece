// Basic types and forward declarations shared by every kit header.
#pragma once

#include <cstdint>

namespace QPNGUI {

// Coordinates in points; the frame applies zoom and the platform scale.
using CCoord = double;

// Zero-terminated UTF-8 text owned by someone else.
using UTF8StringPtr = const char*;
// A kit message: receivers compare the pointer with the constant, never the characters.
using IdStringPtr = const char*;

struct CPoint;
struct CRect;
struct CColor;
struct CGraphicsTransform;
class UTF8String;

class CBaseObject;
class CView;
class CViewContainer;
class CFrame;
class CControl;
class CQPNGUITimer;
class CFontDesc;
class CBitmap;
class CDrawContext;
class COffscreenContext;
class COptionMenu;
class IDataPackage;
class IOpenGLView;
struct PixelFormat;

class IPlatformFrame;
class IPlatformFrameCallback;
class IPlatformTimer;
class IPlatformTimerCallback;
class IPlatformString;
class IPlatformFont;
class IFontPainter;
class IPlatformBitmap;
class IPlatformBitmapPixelAccess;
class IPlatformTextEdit;
class IPlatformTextEditCallback;
class IPlatformOptionMenu;
class IPlatformOpenGLView;
class IPlatformViewLayer;
class IPlatformViewLayerDelegate;
class IPlatformFactory;

}  // namespace QPNGUI
