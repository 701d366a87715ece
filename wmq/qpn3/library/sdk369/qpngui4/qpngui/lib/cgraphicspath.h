// A platform-neutral vector path: an ordered list of elements that drawing code builds and
// hands to a drawing context. Contexts create the concrete platform path, which builds its
// own form from the list on demand and drops it on every change (dirty()).
//
// Angles are in degrees, 0 along positive x, growing towards positive y (down the screen).
#pragma once

#include <cstdint>
#include <vector>

#include "ccolor.h"
#include "cgraphicstransform.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CGradient;

class CGraphicsPath : public AtomicReferenceCounted {
public:
  struct Element {
    enum Type : int32_t {
      kArc = 0,
      kEllipse = 1,
      kRect = 2,
      kLine = 3,
      kBezierCurve = 4,
      kBeginSubpath = 5,
      kCloseSubpath = 6,
    };

    Type type{kCloseSubpath};
    // kArc, kEllipse, kRect.
    CRect rect;
    // kArc: the sweep goes from startAngle to endAngle, brought into 0..360 when clockwise,
    // into -360..0 otherwise.
    CCoord startAngle{0};
    CCoord endAngle{0};
    bool clockwise{false};
    // kLine, kBeginSubpath: points[0]. kBezierCurve: control 1, control 2, end.
    CPoint points[3];
  };
  using ElementList = std::vector<Element>;

  // A new two-stop gradient owned by the caller.
  virtual CGradient* createGradient(CCoord offset1, CCoord offset2, const CColor& color1,
                                    const CColor& color2) = 0;

  virtual void addArc(const CRect& rect, CCoord startAngle, CCoord endAngle, bool clockwise);
  virtual void addEllipse(const CRect& rect);
  virtual void addRect(const CRect& rect);
  // Appends copies of path's elements, their points mapped by transform when one is given
  // (rectangle corners are not reordered, arc angles are kept).
  virtual void addPath(const CGraphicsPath& path, const CGraphicsTransform* transform = nullptr);
  virtual void addLine(const CPoint& to);
  virtual void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
  virtual void beginSubpath(const CPoint& start);
  virtual void closeSubpath();

  // True when point lies inside the filled path (mapped by transform when one is given).
  virtual bool hitTest(const CPoint& point, bool evenOddFilled = false,
                       const CGraphicsTransform* transform = nullptr) = 0;
  // The last point; (0, 0) for an empty path.
  virtual CPoint getCurrentPosition() = 0;
  // All zero for an empty path.
  virtual CRect getBoundingBox() = 0;
  // Called after every change of the element list.
  virtual void dirty() = 0;

  // Radius 0 gives one rectangle; otherwise a closed sub-path of four clockwise quarter arcs.
  void addRoundRect(const CRect& rect, CCoord radius);

  const ElementList& getElements() const { return elements; }

protected:
  void append(const Element& element);

  ElementList elements;
};

}  // namespace QPNGUI
