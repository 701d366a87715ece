/*
 * Implements image filters that are looked up by name, configured through typed properties and run
 * against a bitmap's pixels. The factory maps a name to a creation function; the caller sets
 * properties on the new filter, and run() reads them back, opens pixel access, transforms the
 * pixels and registers the result as "OutputBitmap". Colour filters share one per-pixel loop, the
 * blur works on raw bytes in two passes, and the scalers fill a bitmap of another size. Pixel
 * accesses are released before the result is registered. Because registration inserts and does not
 * overwrite, one filter object publishes one result.
 */
#include "cbitmapfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qpnguidebug.h"

namespace QPNGUI {
namespace BitmapFilter {

namespace {

constexpr const char* kBitmapFilterFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cbitmapfilter";

using namespace Properties;

}  // namespace

// ---- property ----

Property::Property(Type t) : type(t) {}
Property::Property(int32_t v) : type(kInteger), value(v) {}
Property::Property(double v) : type(kFloat), value(v) {}
// A null object is accepted: the type is still kObject and there is no reference to count.
Property::Property(IReference* object) : type(kObject), value(object) {
  if (object)
    object->remember();
}
Property::Property(const CRect& v) : type(kRect), value(v) {}
Property::Property(const CPoint& v) : type(kPoint), value(v) {}
Property::Property(const CColor& v) : type(kColor), value(v) {}
Property::Property(const CGraphicsTransform& v) : type(kTransformMatrix), value(v) {}

// The member initialisers have already made this an empty kNotFound property, so the release()
// inside the assignment finds nothing to drop.
Property::Property(const Property& other) { *this = other; }

// The object reference changes hands without touching its count. Resetting the source to monostate
// keeps its destructor from calling forget() on a reference it no longer owns.
Property::Property(Property&& other) noexcept
    : type(std::exchange(other.type, kNotFound)), value(std::exchange(other.value, std::monostate{})) {}

Property::~Property() { release(); }

// Gives up the held reference, if there is one, and empties the value. The type tag is left as it
// was, so callers that go on using the property must set it themselves.
void Property::release() {
  if (auto* object = std::get_if<IReference*>(&value); object && *object)
    (*object)->forget();
  value = std::monostate{};
}

Property& Property::operator=(const Property& other) {
  if (this == &other)
    return *this;
  // The incoming object is retained before release() drops the old value, so its count cannot
  // reach zero in between, even when both properties hold the same object.
  if (auto* object = std::get_if<IReference*>(&other.value); object && *object)
    (*object)->remember();
  release();
  type = other.type;
  value = other.value;
  return *this;
}

Property& Property::operator=(Property&& other) noexcept {
  if (this == &other)
    return *this;
  release();
  type = std::exchange(other.type, kNotFound);
  value = std::exchange(other.value, std::monostate{});
  return *this;
}

namespace {

// The tag and the stored value are checked separately. A mismatching tag is reported, while a
// property made from a type alone, such as Property(kObject), has the right tag but no value and
// quietly yields T{}, a null pointer in that case.
template <typename T>
T valueOr(const std::variant<std::monostate, int32_t, double, IReference*, CRect, CPoint, CColor,
                             CGraphicsTransform>& value,
          bool typeMatches, const char* line) {
  if (!typeMatches)
    reportAssertion(kBitmapFilterFile, line);
  if (const T* v = std::get_if<T>(&value))
    return *v;
  return T{};
}

}  // namespace

int32_t Property::getInteger() const { return valueOr<int32_t>(value, type == kInteger, "165"); }
double Property::getFloat() const { return valueOr<double>(value, type == kFloat, "172"); }
IReference* Property::getObject() const { return valueOr<IReference*>(value, type == kObject, "179"); }
CRect Property::getRect() const { return valueOr<CRect>(value, type == kRect, "186"); }
CPoint Property::getPoint() const { return valueOr<CPoint>(value, type == kPoint, "193"); }
CColor Property::getColor() const { return valueOr<CColor>(value, type == kColor, "200"); }
CGraphicsTransform Property::getTransform() const {
  return valueOr<CGraphicsTransform>(value, type == kTransformMatrix, "207");
}

// ---- filter base ----

FilterBase::FilterBase(UTF8StringPtr d) : description(d ? d : "") {}

// A property must have been registered with the same type before it can be set. "Radius", for
// instance, is registered from an int32_t, so Property(5.0) has type kFloat and is refused.
bool FilterBase::setProperty(IdStringPtr name, const Property& property) {
  if (!name)
    return false;
  auto it = properties.find(name);
  if (it == properties.end() || it->second.getType() != property.getType())
    return false;
  it->second = property;
  return true;
}

bool FilterBase::setProperty(IdStringPtr name, Property&& property) {
  if (!name)
    return false;
  auto it = properties.find(name);
  if (it == properties.end() || it->second.getType() != property.getType())
    return false;
  // The move happens after both checks have passed, so a refused property still holds its value
  // for the caller.
  it->second = std::move(property);
  return true;
}

// Returns a reference into the map, or to one static empty property that outlives the filters, so
// the answer is never dangling on a failed lookup.
const Property& FilterBase::getProperty(IdStringPtr name) const {
  static const Property notFound;
  if (!name)
    return notFound;
  auto it = properties.find(name);
  return it == properties.end() ? notFound : it->second;
}

// The index follows the map's sorted order and is not stable across run(): once "OutputBitmap" is
// inserted, the blur's "Radius" moves from index 1 to index 2. The returned pointer belongs to the
// map's key, so it must not be used after the filter is gone.
IdStringPtr FilterBase::getPropertyName(uint32_t index) const {
  if (index >= properties.size())
    return nullptr;
  return std::next(properties.begin(), index)->first.c_str();
}

Property::Type FilterBase::getPropertyType(IdStringPtr name) const { return getProperty(name).getType(); }

Property::Type FilterBase::getPropertyType(uint32_t index) const {
  if (index >= properties.size())
    return Property::kNotFound;
  return std::next(properties.begin(), index)->second.getType();
}

CBitmap* FilterBase::getInputBitmap() const {
  const Property& property = getProperty(kInputBitmap);
  // Tested first because getObject() on a kNotFound property would raise an assertion report. An
  // unset property passes this test and ends as null through the cast.
  if (property.getType() == Property::kNotFound)
    return nullptr;
  return dynamic_cast<CBitmap*>(property.getObject());
}

bool FilterBase::registerProperty(IdStringPtr name, const Property& property) {
  return properties.emplace(name, property).second;
}

// ---- factory ----

Factory::Factory() {
  using namespace Standard;
  // Runs once, when getInstance() is first called, so the standard names are present before a
  // caller can register or replace anything.
  filters[kBoxBlur] = &BoxBlur::create;
  filters[kSetColor] = &SetColor::create;
  filters[kGrayscale] = &Grayscale::create;
  filters[kReplaceColor] = &ReplaceColor::create;
  filters[kScaleBilinear] = &ScaleBiliniear::create;
  filters[kScaleLinear] = &ScaleLinear::create;
}

Factory& Factory::getInstance() {
  static Factory instance;
  return instance;
}

bool Factory::registerFilter(IdStringPtr name, CreateFunction createFunction) {
  if (!name || !createFunction)
    return false;
  filters[name] = createFunction;
  return true;
}

bool Factory::unregisterFilter(IdStringPtr name) { return name && filters.erase(name) > 0; }

SharedPointer<IFilter> Factory::createFilter(IdStringPtr name) const {
  if (!name)
    return nullptr;
  auto it = filters.find(name);
  if (it == filters.end())
    return nullptr;
  return owned(it->second());
}

// ---- helpers ----

namespace {

// A new bitmap with the pixel size and scale factor of bitmap's first representation.
SharedPointer<CBitmap> makeBitmapLike(CBitmap* bitmap) {
  IPlatformBitmap* platformBitmap = bitmap->getPlatformBitmap();
  if (!platformBitmap)
    return nullptr;
  const CPoint pixels = platformBitmap->getSize();
  auto copy = IPlatformBitmap::create(&pixels);
  if (!copy)
    return nullptr;
  // Keeps the size in points equal to the input's: 200 x 100 pixels at scale factor 2 remain 100 x
  // 50 points.
  copy->setScaleFactor(platformBitmap->getScaleFactor());
  return owned(new CBitmap(copy.get()));
}

// Pixel access for a filter run: source reads the input; destination writes output, which
// is the input itself when it is replaced, else a new bitmap like it. False when any of
// them cannot be had. The accesses write back when they are released.
bool openRunPixels(CBitmap* input, bool replaceInputBitmap, bool alphaPremultiplied,
                   SharedPointer<CBitmapPixelAccess>& source, SharedPointer<CBitmapPixelAccess>& destination,
                   SharedPointer<CBitmap>& output) {
  source = CBitmapPixelAccess::create(input, alphaPremultiplied);
  if (!source)
    return false;
  if (replaceInputBitmap) {
    output = input;
    // Both pointers now name one access object with one lock and one current position, so a caller
    // that steps through pixels must advance it once per pixel, not twice.
    destination = source;
    return true;
  }
  output = makeBitmapLike(input);
  if (output)
    destination = CBitmapPixelAccess::create(output, alphaPremultiplied);
  return static_cast<bool>(destination);
}

}  // namespace

// ---- box blur pass ----

void boxBlur(const uint8_t* source, uint32_t sourceBytesPerRow, uint8_t* destination, uint32_t destinationBytesPerRow,
             uint32_t width, uint32_t height, uint32_t boxRadius) {
  // Also protects the width - 1 and height - 1 below, which would wrap around for zero.
  if (width == 0 || height == 0)
    return;
  // The table replaces a division per output byte. With k = 1 the window is 3 and the table has
  // 768 entries; the largest sum, 3 * 255 = 765, maps to 255. Results are truncated, so 764 gives
  // 254.
  const uint32_t k = boxRadius;
  const uint32_t window = 2 * k + 1;
  // table[sum] = sum / window for every sum a window of bytes can reach.
  std::vector<uint8_t> table(std::size_t(256) * window);
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<uint8_t>(i / window);

  // The horizontal pass stores its result here, one plane per byte position. The source has been
  // read completely before the first destination byte is written, which is what lets both be the
  // same buffer.
  const std::size_t planeSize = std::size_t(width) * height;
  std::vector<uint8_t> planes(planeSize * 4);

  // Signed 64-bit, because window positions run below 0 and past the last pixel before they are
  // clamped.
  const int64_t lastX = width - 1;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source + std::size_t(y) * sourceBytesPerRow;
    for (int c = 0; c < 4; ++c) {
      uint8_t* out = planes.data() + c * planeSize + std::size_t(y) * width;
      uint32_t sum = 0;
      // Builds the window around x = 0, where positions left of the row repeat its first pixel.
      // For bytes 10, 40, 70, 100 and k = 1 the sum is 10 + 10 + 40 = 60, giving 20.
      for (int64_t i = -int64_t(k); i <= int64_t(k); ++i)
        sum += row[std::clamp<int64_t>(i, 0, lastX) * 4 + c];
      for (int64_t x = 0; x <= lastX; ++x) {
        out[x] = table[sum];
        // Slides the window one pixel: the byte entering on the right is added and the one leaving
        // on the left is removed, both clamped to the row. Continuing 10, 40, 70, 100, the sums
        // become 120, 210 and 270, so the outputs are 40, 70 and 90. The cost per pixel does not
        // depend on the radius.
        sum += row[std::min<int64_t>(x + k + 1, lastX) * 4 + c];
        sum -= row[std::max<int64_t>(x - k, 0) * 4 + c];
      }
    }
  }

  // The vertical pass does the same down each column of the planes and interleaves the four bytes
  // again as it writes, using the destination's own row stride.
  const int64_t lastY = height - 1;
  for (int c = 0; c < 4; ++c) {
    const uint8_t* plane = planes.data() + c * planeSize;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sum = 0;
      for (int64_t i = -int64_t(k); i <= int64_t(k); ++i)
        sum += plane[std::clamp<int64_t>(i, 0, lastY) * width + x];
      uint8_t* out = destination + std::size_t(x) * 4 + c;
      for (int64_t y = 0; y <= lastY; ++y) {
        out[std::size_t(y) * destinationBytesPerRow] = table[sum];
        sum += plane[std::min<int64_t>(y + k + 1, lastY) * width + x];
        sum -= plane[std::max<int64_t>(y - k, 0) * width + x];
      }
    }
  }
}

namespace Standard {

// ---- simple filters ----

SimpleFilter::SimpleFilter(UTF8StringPtr description, ProcessFunction function)
    : FilterBase(description), processFunction(function) {
  // Registered with a type but no value, so that setProperty() accepts a bitmap later; until then
  // getInputBitmap() answers null and run() fails.
  registerProperty(kInputBitmap, Property(Property::kObject));
}

bool SimpleFilter::run(bool replaceInputBitmap) {
  CBitmap* input = getInputBitmap();
  if (!input)
    return false;
  // Declared outside the inner block so that it outlives the pixel accesses, which must write back
  // before the bitmap is published.
  SharedPointer<CBitmap> output;
  {
    // Straight colours: the per-pixel functions compare and set whole colours, which a
    // premultiplied pixel of partial alpha would not match.
    SharedPointer<CBitmapPixelAccess> source;
    SharedPointer<CBitmapPixelAccess> destination;
    if (!openRunPixels(input, replaceInputBitmap, false, source, destination, output))
      return false;
    CColor color;
    // The first pixel is handled before any step, which is valid because create() refuses an empty
    // bitmap. Stepping the source returns false at the last pixel and ends the loop.
    for (;;) {
      source->getColor(color);
      processFunction(color, this);
      destination->setColor(color);
      if (!++*source)
        break;
      // Two separate accesses have the same pixel size and move in lockstep. In place they are the
      // same object, already advanced above, and a second step would skip pixels.
      if (destination != source)
        ++*destination;
    }
  }
  // The property takes its own reference, so the bitmap survives the local pointer. After an
  // in-place run "OutputBitmap" is the input bitmap itself.
  return registerProperty(kOutputBitmap, Property(static_cast<IReference*>(output.get())));
}

Grayscale::Grayscale()
    : SimpleFilter("A Grayscale Filter", [](CColor& color, FilterBase*) {
        // A weighted sum, truncated: red 200, green 100, blue 50 gives 60 + 59 + 5.5 = 124.5,
        // stored as 124. The cap keeps a float rounding error from exceeding what a byte can hold.
        // Alpha is left alone.
        const float g = (0.3f * color.red + 0.59f * color.green) + 0.11f * color.blue;
        const auto v = static_cast<uint8_t>(std::min(g, 255.f));
        color.red = color.green = color.blue = v;
      }) {}

SetColor::SetColor() : SimpleFilter("A Set Color Filter", &SetColor::process) {
  registerProperty(kIgnoreAlphaColorValue, Property(int32_t{1}));
  registerProperty(kInputColor, Property(kColorWhite));
}

// Copies the properties into members once per run, so that process() needs no map lookup for each
// pixel.
bool SetColor::run(bool replaceInputBitmap) {
  inputColor = getProperty(kInputColor).getColor();
  ignoreAlpha = getProperty(kIgnoreAlphaColorValue).getInteger() > 0;
  return SimpleFilter::run(replaceInputBitmap);
}

void SetColor::process(CColor& color, FilterBase* self) {
  // The cast holds because SimpleFilter::run() passes its own this, and this function is installed
  // by SetColor's constructor.
  auto* filter = static_cast<SetColor*>(self);
  if (filter->ignoreAlpha) {
    // Saved first, since assigning the whole input colour overwrites the pixel's alpha.
    const uint8_t alpha = color.alpha;
    color = filter->inputColor;
    color.alpha = alpha;
  } else {
    color = filter->inputColor;
  }
}

ReplaceColor::ReplaceColor() : SimpleFilter("A Replace Color Filter", &ReplaceColor::process) {
  registerProperty(kInputColor, Property(kColorWhite));
  registerProperty(kOutputColor, Property(kColorTransparent));
}

bool ReplaceColor::run(bool replaceInputBitmap) {
  inputColor = getProperty(kInputColor).getColor();
  outputColor = getProperty(kOutputColor).getColor();
  return SimpleFilter::run(replaceInputBitmap);
}

void ReplaceColor::process(CColor& color, FilterBase* self) {
  auto* filter = static_cast<ReplaceColor*>(self);
  // The match is exact, without tolerance, so a pixel that differs slightly from the input colour
  // stays as it is.
  if (color == filter->inputColor)
    color = filter->outputColor;
}

// ---- box blur ----

BoxBlur::BoxBlur() : FilterBase("A Box Blur Filter") {
  registerProperty(kInputBitmap, Property(Property::kObject));
  registerProperty(kRadius, Property(int32_t{2}));
}

bool BoxBlur::run(bool replaceInputBitmap) {
  const int32_t radius = getProperty(kRadius).getInteger();
  CBitmap* input = getInputBitmap();
  IPlatformBitmap* platformBitmap = input ? input->getPlatformBitmap() : nullptr;
  if (!platformBitmap || radius < 0)
    return false;
  // The radius is given in points and becomes whole platform pixels here: radius 3 at scale factor
  // 1.5 is 4.5, truncated to 4.
  const double scaled = std::trunc(radius * platformBitmap->getScaleFactor());
  // Written as a negation so that a NaN is refused as well.
  if (!(scaled >= 0))
    return false;
  // Half of 0 or 1 is a box of a single pixel, which changes nothing. In place that counts as
  // success; otherwise the answer is false. Neither case registers "OutputBitmap".
  if (scaled <= 1)
    return replaceInputBitmap;
  // A box wider than the bitmap blurs no further; the cap also bounds the division table.
  // It stays at 2 or more, so a small bitmap is still blurred (and published), not skipped.
  const CPoint pixels = platformBitmap->getSize();
  // Capping in double comes before the cast, which could not represent a huge value. Radius 10 at
  // scale factor 2 gives 20; on an 8 x 6 bitmap it becomes 8, and half of that is a window of 9
  // pixels.
  const auto r = static_cast<uint32_t>(std::min(scaled, std::max({pixels.x, pixels.y, 2.})));

  SharedPointer<CBitmap> output;
  {
    SharedPointer<CBitmapPixelAccess> source;
    SharedPointer<CBitmapPixelAccess> destination;
    // Premultiplied pixels weight each colour by its alpha, so averaging does not bleed the colour
    // of transparent pixels into their neighbours.
    if (!openRunPixels(input, replaceInputBitmap, true, source, destination, output))
      return false;
    boxBlur(source->getAddress(), source->getBytesPerRow(), destination->getAddress(),
            destination->getBytesPerRow(), source->getBitmapWidth(), source->getBitmapHeight(), r / 2);
  }
  return registerProperty(kOutputBitmap, Property(static_cast<IReference*>(output.get())));
}

// ---- scalers ----

ScaleBase::ScaleBase(UTF8StringPtr description) : FilterBase(description) {
  registerProperty(kInputBitmap, Property(Property::kObject));
  registerProperty(kOutputRect, Property(CRect(0, 0, 10, 10)));
}

bool ScaleBase::run(bool replaceInputBitmap) {
  // The result generally has another size than the input, so it cannot be written over it.
  if (replaceInputBitmap)
    return false;
  CRect r = getProperty(kOutputRect).getRect();
  // Rounds each edge, not the size: left 0.4 and right 10.5 become 0 and 11, a width of 11. Only
  // width and height are used afterwards; the position of the rect has no effect.
  r = CRect(std::floor(r.left + 0.5), std::floor(r.top + 0.5), std::floor(r.right + 0.5), std::floor(r.bottom + 0.5));
  // The negated form also refuses a rect with NaN edges.
  if (!(r.getWidth() > 0 && r.getHeight() > 0))
    return false;
  CBitmap* input = getInputBitmap();
  if (!input)
    return false;
  auto output = owned(new CBitmap(r.getWidth(), r.getHeight()));
  {
    auto source = CBitmapPixelAccess::create(input, true);
    auto destination = CBitmapPixelAccess::create(output, true);
    if (!source || !destination)
      return false;
    process(*source, *destination);
  }
  return registerProperty(kOutputBitmap, Property(static_cast<IReference*>(output.get())));
}

ScaleLinear::ScaleLinear() : ScaleBase("A Linear Scale Filter") {}

// Walks the source in fractional steps and truncates to a column and row, without blending. From 4
// columns to 8 the step is 0.5, so the columns read are 0, 0, 1, 1, 2, 2, 3, 3.
void ScaleLinear::process(CBitmapPixelAccess& source, CBitmapPixelAccess& destination) {
  const uint32_t width = destination.getBitmapWidth();
  const uint32_t height = destination.getBitmapHeight();
  const uint32_t maxX = source.getBitmapWidth() - 1;
  const uint32_t maxY = source.getBitmapHeight() - 1;
  const float stepX = static_cast<float>(maxX + 1) / static_cast<float>(width);
  const float stepY = static_cast<float>(maxY + 1) / static_cast<float>(height);
  // With equal byte order a pixel can be copied as four raw bytes; otherwise it goes through
  // CColor, which puts each channel in its place.
  const bool sameOrder = source.getPixelFormat() == destination.getPixelFormat();
  float sumY = 0;
  for (uint32_t i = 0; i < height; ++i, sumY += stepY) {
    // Float steps can sum past the last row or column: the samples are clamped.
    const uint32_t row = std::min(static_cast<uint32_t>(sumY), maxY);
    const uint8_t* sourceRow = source.getAddress() + std::size_t(row) * source.getBytesPerRow();
    uint8_t* destinationRow = destination.getAddress() + std::size_t(i) * destination.getBytesPerRow();
    float sumX = 0;
    for (uint32_t j = 0; j < width; ++j, sumX += stepX) {
      const uint32_t column = std::min(static_cast<uint32_t>(sumX), maxX);
      if (sameOrder) {
        std::memcpy(destinationRow + std::size_t(j) * 4, sourceRow + std::size_t(column) * 4, 4);
      } else {
        CColor color;
        source.setPosition(column, row);
        source.getColor(color);
        destination.setPosition(j, i);
        destination.setColor(color);
      }
    }
  }
}

ScaleBiliniear::ScaleBiliniear() : ScaleBase("A Biliniear Scale Filter") {}

void ScaleBiliniear::process(CBitmapPixelAccess& source, CBitmapPixelAccess& destination) {
  const uint32_t width = destination.getBitmapWidth();
  const uint32_t height = destination.getBitmapHeight();
  const auto maxX = static_cast<float>(source.getBitmapWidth() - 1);
  const auto maxY = static_cast<float>(source.getBitmapHeight() - 1);
  // The destination is then advanced once per pixel in row order, so the loops below must keep y
  // outside and x inside.
  destination.setPosition(0, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Dividing by width, not width - 1, keeps samples short of the last column. With 5 source
      // columns and 8 outputs the step is 0.5 and x = 7 reads 3.5, an equal blend of columns 3 and
      // 4. In a source one pixel wide fx stays 0, so the missing right neighbour gets no weight.
      const float fx = (maxX / static_cast<float>(width)) * static_cast<float>(x);
      const float fy = (maxY / static_cast<float>(height)) * static_cast<float>(y);
      const auto ix = static_cast<uint32_t>(fx);
      const auto iy = static_cast<uint32_t>(fy);
      const float dx = fx - static_cast<float>(ix);
      const float dy = fy - static_cast<float>(iy);
      // A neighbour outside the source reads the last position that was inside.
      CColor c00, c10, c01, c11;
      source.setPosition(ix, iy);
      source.getColor(c00);
      source.setPosition(ix + 1, iy);
      source.getColor(c10);
      source.setPosition(ix, iy + 1);
      source.getColor(c01);
      source.setPosition(ix + 1, iy + 1);
      source.getColor(c11);
      // The four weights add up to 1. With a = 100, b = 200, dx = 0.25 and dy = 0 the result is 75
      // + 50 = 125; fractions are truncated.
      auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const float v = a * (1 - dx) * (1 - dy) + b * dx * (1 - dy) + c * (1 - dx) * dy + d * dx * dy;
        return static_cast<uint8_t>(v);
      };
      destination.setColor(CColor(mix(c00.red, c10.red, c01.red, c11.red),
                                  mix(c00.green, c10.green, c01.green, c11.green),
                                  mix(c00.blue, c10.blue, c01.blue, c11.blue),
                                  mix(c00.alpha, c10.alpha, c01.alpha, c11.alpha)));
      ++destination;
    }
  }
}

}  // namespace Standard
}  // namespace BitmapFilter
}  // namespace QPNGUI
