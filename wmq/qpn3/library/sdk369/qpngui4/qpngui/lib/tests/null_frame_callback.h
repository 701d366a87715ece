// A frame callback that takes no event and draws nothing: the base of the tests' frame
// callbacks, which override only the events they watch.
#pragma once

#include "qpngui/lib/platform/iplatformframe.h"

namespace QPNGUI::test {

// Inheritance and members are public by struct default, so a test derives from this and replaces a
// single event. A replacement has to match the signature here exactly, const and references
// included; marked override, a mismatch fails to compile instead of leaving the answer below in
// force.
struct NullFrameCallback : IPlatformFrameCallback {
  bool platformDrawRect(CDrawContext*, const CRect&) override { return true; }
  // These four decline with kMouseEventNotHandled, while the wheel, drop and key handlers below
  // decline with false.
  CMouseEventResult platformOnMouseDown(CPoint&, const CButtonState&) override { return kMouseEventNotHandled; }
  CMouseEventResult platformOnMouseMoved(CPoint&, const CButtonState&) override { return kMouseEventNotHandled; }
  CMouseEventResult platformOnMouseUp(CPoint&, const CButtonState&) override { return kMouseEventNotHandled; }
  CMouseEventResult platformOnMouseExited(CPoint&, const CButtonState&) override { return kMouseEventNotHandled; }
  bool platformOnMouseWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) override {
    return false;
  }
  bool platformOnDrop(IDataPackage*, const CPoint&) override { return false; }
  // The drag notifications return nothing, so an empty body is a complete answer.
  void platformOnDragEnter(IDataPackage*, const CPoint&) override {}
  void platformOnDragLeave(IDataPackage*, const CPoint&) override {}
  void platformOnDragMove(IDataPackage*, const CPoint&) override {}
  bool platformOnKeyDown(KeyCode&) override { return false; }
  bool platformOnKeyUp(KeyCode&) override { return false; }
  void platformOnActivate(bool) override {}
  void platformOnWindowActivate(bool) override {}
  void platformScaleFactorChanged(double) override {}
};

}  // namespace QPNGUI::test
