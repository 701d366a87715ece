/*
 * Small stateless helpers for fonts, service texts, settings, threads and key state. The one thing
 * kept between calls is the modifiers hook: once set, it answers keyboardModifiers in place of Qt.
 */
#include "mixer_util.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <cstring>

#include "xhplat/com.h"

namespace xh::mixer {

namespace {

std::function<int()>& modifiersHook() {
    static std::function<int()> hook;
    return hook;
}

}  // namespace

QFont makeFont(const QWidget* window, const QString& family, int pointSize) {
    const int dpi = window ? window->logicalDpiX() : 96;
    // Cancels the window's scaling: 12 points at 144 dpi become 8, which is 16 pixels, as 12
    // points are at 96. The division drops fractions, so 10 points there become 6.
    QFont font(family, dpi > 0 ? pointSize * 96 / dpi : pointSize);
    font.setStyleHint(QFont::AnyStyle, QFont::NoAntialias);
    return font;
}

QString fromServiceText(const char16_t* text) {
    return text ? QString::fromUtf16(text) : QString();
}

char16_t* toServiceText(const QString& text) {
    const size_t units = size_t(text.size()) + 1;
    auto* copy = static_cast<char16_t*>(xhplat::TaskMemAlloc(units * sizeof(char16_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.utf16(), (units - 1) * sizeof(char16_t));
    copy[units - 1] = u'\0';
    return copy;
}

bool isDeviceless() {
    const QSettings editor(QSettings::UserScope, QStringLiteral("Teskar"), QStringLiteral("XH Editor"));
    // A missing setting counts as 1, so the device is used; a text that is no number reads as 0
    // and means deviceless.
    return editor.value(QStringLiteral("useDriver"), 1).toInt() == 0;
}

bool isGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

int keyboardModifiers() {
    if (modifiersHook()) return modifiersHook()();
    const Qt::KeyboardModifiers now = QGuiApplication::queryKeyboardModifiers();
    return int(now & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

void setKeyboardModifiersHook(std::function<int()> hook) { modifiersHook() = std::move(hook); }

}  // namespace xh::mixer
