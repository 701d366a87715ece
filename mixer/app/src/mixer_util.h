// Small helpers the whole mixer shares.
#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QWidget;

namespace xh::mixer {

// A font that keeps its size in pixels: points x 96 / the window's logical DPI, no antialiasing.
QFont makeFont(const QWidget* window, const QString& family, int pointSize);

// Texts to and from the device memory service (UTF-16, zero-terminated).
QString fromServiceText(const char16_t* text);
// A task-allocator copy the receiver frees; null when out of memory.
char16_t* toServiceText(const QString& text);

// True when "useDriver" of "Teskar"/"XH Editor" is 0: the mixer runs without the device.
bool isDeviceless();
bool isGuiThread();
// Shift, Control and Alt as Qt modifier flags, as they are now.
int keyboardModifiers();
// Tests replace the key state; an empty function restores it.
void setKeyboardModifiersHook(std::function<int()> hook);

}  // namespace xh::mixer
