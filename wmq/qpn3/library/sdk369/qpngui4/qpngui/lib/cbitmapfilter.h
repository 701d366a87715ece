// Bitmap filters: small image operations created by name through the filter factory,
// configured through named, typed properties, run once, read from "OutputBitmap".
//
// UI thread. Filters are not shared between threads (plain reference count); the factory's
// map is created once, thread-safely.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "cbitmap.h"
#include "ccolor.h"
#include "cgraphicstransform.h"
#include "qpnguibase.h"

namespace QPNGUI {
namespace BitmapFilter {

class Property {
public:
  enum Type : int32_t {
    kNotFound = 0,
    kInteger = 1,
    kFloat = 2,
    kObject = 3,
    kRect = 4,
    kPoint = 5,
    kColor = 6,
    kTransformMatrix = 7,
  };

  explicit Property(Type type = kNotFound);
  explicit Property(int32_t intValue);
  explicit Property(double floatValue);
  // Holds a reference to the object.
  explicit Property(IReference* object);
  explicit Property(const CRect& rect);
  explicit Property(const CPoint& point);
  explicit Property(const CColor& color);
  explicit Property(const CGraphicsTransform& transform);
  Property(const Property& other);
  // The source is left as kNotFound without a value.
  Property(Property&& other) noexcept;
  ~Property();

  Property& operator=(const Property& other);
  Property& operator=(Property&& other) noexcept;

  Type getType() const { return type; }
  // A value of the wrong type is reported through the kit's assertion hook; the answer is
  // then the type's zero value.
  int32_t getInteger() const;
  double getFloat() const;
  IReference* getObject() const;
  CRect getRect() const;
  CPoint getPoint() const;
  CColor getColor() const;
  CGraphicsTransform getTransform() const;

private:
  void release();

  Type type{kNotFound};
  std::variant<std::monostate, int32_t, double, IReference*, CRect, CPoint, CColor, CGraphicsTransform> value;
};

class IFilter : public NonAtomicReferenceCounted {
public:
  virtual bool run(bool replaceInputBitmap = false) = 0;
  virtual UTF8StringPtr getDescription() const = 0;
  // False, and nothing changes, for an unknown name or a different type.
  virtual bool setProperty(IdStringPtr name, const Property& property) = 0;
  virtual bool setProperty(IdStringPtr name, Property&& property) = 0;
  // A shared kNotFound property for an unknown name.
  virtual const Property& getProperty(IdStringPtr name) const = 0;
  virtual uint32_t getNumProperties() const = 0;
  // Names in byte order; null out of range.
  virtual IdStringPtr getPropertyName(uint32_t index) const = 0;
  virtual Property::Type getPropertyType(IdStringPtr name) const = 0;
  virtual Property::Type getPropertyType(uint32_t index) const = 0;
};

class FilterBase : public IFilter {
public:
  UTF8StringPtr getDescription() const override { return description.c_str(); }
  bool setProperty(IdStringPtr name, const Property& property) override;
  bool setProperty(IdStringPtr name, Property&& property) override;
  const Property& getProperty(IdStringPtr name) const override;
  uint32_t getNumProperties() const override { return static_cast<uint32_t>(properties.size()); }
  IdStringPtr getPropertyName(uint32_t index) const override;
  Property::Type getPropertyType(IdStringPtr name) const override;
  Property::Type getPropertyType(uint32_t index) const override;

protected:
  explicit FilterBase(UTF8StringPtr description = nullptr);

  // Null when "InputBitmap" is missing, empty or not a bitmap.
  CBitmap* getInputBitmap() const;
  // Inserts a new property; false, and nothing changes, when the name exists.
  bool registerProperty(IdStringPtr name, const Property& property);

private:
  std::string description;
  std::map<std::string, Property> properties;
};

using CreateFunction = IFilter* (*)();

// Name -> creation function. The first use registers the standard filters.
class Factory {
public:
  static Factory& getInstance();

  // Inserts, or replaces the function of an existing name.
  bool registerFilter(IdStringPtr name, CreateFunction createFunction);
  // False when the name is not registered.
  bool unregisterFilter(IdStringPtr name);
  // A new filter owned by the caller, or null for an unknown name.
  SharedPointer<IFilter> createFilter(IdStringPtr name) const;

private:
  Factory();
  std::map<std::string, CreateFunction> filters;
};

// Property names.
namespace Properties {
inline constexpr IdStringPtr kInputBitmap = "InputBitmap";
inline constexpr IdStringPtr kOutputBitmap = "OutputBitmap";
inline constexpr IdStringPtr kRadius = "Radius";
inline constexpr IdStringPtr kInputColor = "InputColor";
inline constexpr IdStringPtr kOutputColor = "OutputColor";
inline constexpr IdStringPtr kIgnoreAlphaColorValue = "IgnoreAlphaColorValue";
inline constexpr IdStringPtr kOutputRect = "OutputRect";
}  // namespace Properties

// Factory names of the standard filters.
namespace Standard {
inline constexpr IdStringPtr kBoxBlur = "Box Blur";
inline constexpr IdStringPtr kSetColor = "Set Color";
inline constexpr IdStringPtr kGrayscale = "Grayscale";
inline constexpr IdStringPtr kReplaceColor = "Replace Color";
inline constexpr IdStringPtr kScaleBilinear = "Scale Biliniear";
inline constexpr IdStringPtr kScaleLinear = "Scale Linear";

// One function applied to every pixel (straight colours).
class SimpleFilter : public FilterBase {
public:
  using ProcessFunction = void (*)(CColor& color, FilterBase* self);

  bool run(bool replaceInputBitmap) override;

protected:
  SimpleFilter(UTF8StringPtr description, ProcessFunction function);

private:
  ProcessFunction processFunction;
};

class Grayscale : public SimpleFilter {
public:
  Grayscale();
  static IFilter* create() { return new Grayscale; }
};

class SetColor : public SimpleFilter {
public:
  SetColor();
  static IFilter* create() { return new SetColor; }
  bool run(bool replaceInputBitmap) override;

private:
  static void process(CColor& color, FilterBase* self);
  bool ignoreAlpha{true};
  CColor inputColor{kColorWhite};
};

class ReplaceColor : public SimpleFilter {
public:
  ReplaceColor();
  static IFilter* create() { return new ReplaceColor; }
  bool run(bool replaceInputBitmap) override;

private:
  static void process(CColor& color, FilterBase* self);
  CColor inputColor{kColorWhite};
  CColor outputColor{kColorTransparent};
};

// Box blur of all four bytes of premultiplied pixels; the box is half the radius (times
// the bitmap's scale factor) on each side, so radius 2 is a 3 x 3 box.
class BoxBlur : public FilterBase {
public:
  BoxBlur();
  static IFilter* create() { return new BoxBlur; }
  bool run(bool replaceInputBitmap) override;
};

// Scales "InputBitmap" into a new bitmap of the size of "OutputRect" (never in place).
class ScaleBase : public FilterBase {
public:
  bool run(bool replaceInputBitmap) override;
  virtual void process(CBitmapPixelAccess& source, CBitmapPixelAccess& destination) = 0;

protected:
  explicit ScaleBase(UTF8StringPtr description);
};

// Nearest sample.
class ScaleLinear : public ScaleBase {
public:
  ScaleLinear();
  static IFilter* create() { return new ScaleLinear; }
  void process(CBitmapPixelAccess& source, CBitmapPixelAccess& destination) override;
};

class ScaleBiliniear : public ScaleBase {
public:
  ScaleBiliniear();
  static IFilter* create() { return new ScaleBiliniear; }
  void process(CBitmapPixelAccess& source, CBitmapPixelAccess& destination) override;
};

}  // namespace Standard

// The blur pass itself, on raw 32-bit pixels: every byte of each pixel is blurred with a box
// of 2 * boxRadius + 1 pixels in each direction (edges repeat). source and destination may
// be the same buffer.
void boxBlur(const uint8_t* source, uint32_t sourceBytesPerRow, uint8_t* destination,
             uint32_t destinationBytesPerRow, uint32_t width, uint32_t height, uint32_t boxRadius);

}  // namespace BitmapFilter
}  // namespace QPNGUI
