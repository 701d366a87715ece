// Fixture implementations and the test program's entry: offscreen, warnings recorded.
#include "support.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>

#include "quorvel/quorvel_object.h"

namespace xh::mixer::test {

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // Modifiers come from keyboardModifiers(), so a Modifiers object in scope affects these
    // events, while wheel() and key() send none.
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons,
                  Qt::KeyboardModifiers(keyboardModifiers()));
    // sendEvent delivers synchronously: the handler has run by the time this returns, so the event
    // can live on the stack.
    QApplication::sendEvent(w, &e);
}

}  // namespace

RecordingMemory::RecordingMemory() {
    void* object = nullptr;
    EXPECT_EQ(quorvel::Quorvel::Create(nullptr, client::kIID_IXHQuorvel, &object), S_OK);
    real_ = static_cast<client::IXHQuorvel*>(object);
    EXPECT_EQ(real_->Initialize(), S_OK);
}

RecordingMemory::~RecordingMemory() {
    if (real_) real_->Release();
}

void press(QWidget* w, QPoint at, Qt::MouseButton button) {
    sendMouse(w, QEvent::MouseButtonPress, at, button, button);
}

void move(QWidget* w, QPoint at, Qt::MouseButtons buttons) {
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, buttons);
}

// Qt reports the buttons held after the event, so a release carries an empty set where press()
// includes its own button.
void release(QWidget* w, QPoint at, Qt::MouseButton button) {
    sendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// Sends the double-click event alone, without the press and release that a real one has before it.
void doubleClick(QWidget* w, QPoint at) {
    sendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
}

void wheel(QWidget* w, int delta, QPoint at) {
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void key(QWidget* w, int k, bool releaseToo) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    if (!releaseToo) return;
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Columns step red by 40 and rows step green by 20, so cell (2, 3) is (100, 70, 200). Components
// stay within 255 up to column 5 and row 12.
QColor cellColour(int column, int row) { return QColor(20 + 40 * column, 10 + 20 * row, 200); }

QString writeGrid(const QTemporaryDir& dir, const QString& name, int columns, int rows, int w,
                  int h) {
    // The pixels start uninitialised; the cells tile the whole image, so the fills below set each
    // one.
    QImage image(columns * w, rows * h, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) painter.fillRect(c * w, r * h, w, h, cellColour(c, r));
    // Painting has to end before the image is saved.
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

}  // namespace xh::mixer::test

int main(int argc, char** argv) {
    // The settings of this run only: some tests run the program without the device.
    return xh::mixer::test::runWidgetTests(argc, argv, [](const QString& scratch) {
        qputenv("XDG_CONFIG_HOME", (scratch + "/config").toUtf8());
    }, [] {
        // No modifiers is the baseline, the same state that ~Modifiers restores.
        xh::mixer::setKeyboardModifiersHook([] { return 0; });
    });
}
