// A view that draws its own focus ring shape. Containers fill the path even-odd with the
// frame's focus colour.
#pragma once

namespace QPNGUI {

class CGraphicsPath;

class IFocusDrawing {
public:
  // True: the ring is drawn after all children; false: just below the view.
  virtual bool drawFocusOnTop() = 0;
  // Adds the ring to outPath; false when there is none.
  virtual bool getFocusPath(CGraphicsPath& outPath) = 0;
  virtual ~IFocusDrawing() = default;
};

}  // namespace QPNGUI
