// The base of every view that carries a value: a float inside a range, a default, a tag that
// names the parameter behind it, a listener told of value changes and edit gestures, and
// the dependency messages. Edit gestures nest; only the outermost pair reaches the listener
// and the frame's editor.
//
// A control is dirty while its old value (the value last drawn) differs from its value.
#pragma once

#include <cstdint>

#include "../cview.h"
#include "../dispatchlist.h"
#include "../idependency.h"
#include "../ifocusdrawing.h"

namespace QPNGUI {

class CControl;

class IControlListener {
public:
  virtual ~IControlListener() = default;
  virtual void valueChanged(CControl* control) = 0;
  // Non-zero takes a modifier click (a press with a modifier down) away from the control.
  virtual int32_t controlModifierClicked(CControl* control, CButtonState button) {
    (void)control;
    (void)button;
    return 0;
  }
  virtual void controlBeginEdit(CControl* control) { (void)control; }
  virtual void controlEndEdit(CControl* control) { (void)control; }
  virtual void controlTagWillChange(CControl* control) { (void)control; }
  virtual void controlTagDidChange(CControl* control) { (void)control; }
};

// Controls that draw one image out of a vertical strip of equally high images.
class IMultiBitmapControl {
public:
  virtual ~IMultiBitmapControl() = default;
  virtual void setImageHeight(CCoord height) { imageHeight = height; }
  virtual CCoord getImageHeight() const { return imageHeight; }
  virtual void setImageCount(int32_t count) { imageCount = count; }
  virtual int32_t getImageCount() const { return imageCount; }
  // The image height becomes the height of the view, when this is a view.
  virtual void autoComputeImageHeight();

protected:
  CCoord imageHeight{0};
  int32_t imageCount{0};
};

class CControl : public CView, public IFocusDrawing, public IDependency {
public:
  CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);
  // Sub-listeners, edit count and back offset are not copied.
  CControl(const CControl& control);
  ~CControl() override;

  CBaseObject* newCopy() const override = 0;
  void draw(CDrawContext* context) override = 0;
  bool isDirty() const override;
  // Also moves the old value: -1 (0 when the value is -1) when marking, the value when
  // clearing.
  void setDirty(bool state = true) override;

  // Clamped into [min, max]; a change announces kMessageValueChanged (no listener call).
  virtual void setValue(float val);
  virtual float getValue() const { return value; }
  virtual void setValueNormalized(float val);
  // 0 for an empty range.
  virtual float getValueNormalized() const;
  virtual void setMin(float val);
  virtual float getMin() const { return vmin; }
  virtual void setMax(float val);
  virtual float getMax() const { return vmax; }
  virtual void setOldValue(float val) { oldValue = val; }
  virtual float getOldValue() const { return oldValue; }
  virtual void setDefaultValue(float val) { defaultValue = val; }
  virtual float getDefaultValue() const { return defaultValue; }
  // Brings the value back into the range without an announcement.
  virtual void bounceValue();
  // A left click with exactly the control modifier: resets to the default inside its own
  // edit gesture. True for every such press.
  virtual bool checkDefaultValue(CButtonState button);
  // Tells the listener, the sub-listeners and the dependents.
  virtual void valueChanged();
  virtual void setTag(int32_t val);
  virtual int32_t getTag() const { return tag; }
  virtual void beginEdit();
  // An endEdit without an open gesture is reported and ignored.
  virtual void endEdit();
  virtual IControlListener* getListener() const { return listener; }
  virtual void setListener(IControlListener* l) { listener = l; }
  virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
  virtual const CPoint& getBackOffset() const { return backOffset; }
  // The back offset becomes the view's top-left corner.
  virtual void copyBackOffset();
  virtual void setWheelInc(float val) { wheelInc = val; }
  virtual float getWheelInc() const { return wheelInc; }

  bool isEditing() const { return editCount > 0; }
  int32_t getEditCount() const { return editCount; }
  void registerControlListener(IControlListener* l) { subListeners.add(l); }
  void unregisterControlListener(IControlListener* l) { subListeners.remove(l); }

  // ---- IFocusDrawing: the visible rectangle and the same grown by the focus width ----
  bool drawFocusOnTop() override { return false; }
  bool getFocusPath(CGraphicsPath& outPath) override;

  // The modifier that resets a control to its default value.
  static constexpr uint32_t kDefaultValueModifier = CButtonState::kControl;

protected:
  // After a drag moved the value: tells of it and redraws when it differs from the one drawn.
  void valueChangedIfDirty();
  // A cancelled drag: the value goes back to restored (without clamping), then the open
  // gesture ends.
  void cancelEditTo(float restored);
  // A change made outside a drag (a key, a wheel step): redraws and tells of it inside an
  // edit gesture of its own.
  void announceInOwnEdit();
  // One complete gesture of a key or wheel step by delta (normalised), when it changes the
  // value.
  void stepNormalized(float delta);

  IControlListener* listener;
  DispatchList<IControlListener*> subListeners;
  int32_t tag;
  float oldValue{1.f};
  float defaultValue{0.5f};
  float value{0.f};
  float vmin{0.f};
  float vmax{1.f};
  float wheelInc{0.1f};
  int32_t editCount{0};
  CPoint backOffset;
};

}  // namespace QPNGUI
