// Base of every mixer control that shows and edits one device memory value (element,
// channel), and the knob and label controls built on it.
//
// Threads: the device memory service calls the control's observer on the thread that changed
// the value; the observer only posts a ParamChangeEvent (postParamChange). Everything else
// runs on the GUI thread and takes no lock.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "observers.h"
#include "quorvel/client.h"

class QPainter;

namespace xh::mixer {

class CDial;

namespace NS_XHUtilities {
class CustomLineEdit;
}

class AbstractController : public QWidget, public ParamTarget {
    Q_OBJECT
public:
    explicit AbstractController(QWidget* parent);
    ~AbstractController() override;

    // Re-registers the observer on the address and pushes the current value and text as a
    // change notification, shown after one event-loop pass. A null interface unbinds.
    void bind(uint16_t element, uint16_t channel, client::IXHQuorvel* memory);
    // SetValue (element, channel, value, 0, 0, send) when bound; the result is not examined.
    // While the device is absent or taken nothing is written and the control shows the stored
    // value again, after one event-loop pass.
    void writeValue(int value);
    // Whether a write may go to the device now: bound, and connected or running without the
    // device.
    bool deviceWritable() const { return deviceWritable(memory_); }
    // The same rule for a write that a strip makes itself.
    static bool deviceWritable(client::IXHQuorvel* memory);
    bool valueRange(int* minimum, int* maximum, bool* continuous = nullptr) const;
    bool initialValue(int* value, bool* continuous = nullptr) const;
    // The bound interface with a reference of the caller's, or null.
    client::IXHQuorvel* memory() const;
    // Any thread: posts a ParamChangeEvent holding the value and a copy of the text.
    void postParamChange(int32_t value, const char16_t* text) override;

    bool isBound() const { return memory_ != nullptr; }
    uint16_t element() const { return element_; }
    uint16_t channel() const { return channel_; }
    QWidget* owner() const { return owner_; }

protected:
    virtual void paint(QPainter&) {}
    virtual void paramChanged(ParamChangeEvent*) {}
    // The bound interface without a reference, or null.
    client::IXHQuorvel* boundMemory() const { return memory_; }

    bool event(QEvent* event) override;
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dropObserver();
    // Posts the stored value and its text, as a device change would come.
    void pushStoredValue();

    QWidget* owner_;
    uint16_t element_ = 0;
    uint16_t channel_ = 0;
    client::IXHQuorvel* memory_ = nullptr;
    MemObserver* observer_ = nullptr;
};

class DialController : public AbstractController {
    Q_OBJECT
public:
    DialController(QWidget* parent, const QRect& geometry, const QString& imagePath);
    CDial* dial() const { return knob_; }
    int value() const { return value_; }

signals:
    void valueChanged(int);

public slots:
    void slotValueChanged(int val);
    void slotResetToDefault();

protected:
    void paramChanged(ParamChangeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Sets the knob to the value, at the end of its range when beyond it, without a write.
    void showOnKnob(int value);

    CDial* knob_ = nullptr;
    int value_ = 0;
};

class LabelController : public AbstractController {
    Q_OBJECT
public:
    LabelController(QWidget* parent, const QRect& geometry);
    // Shows an image the caller keeps; two frames: the lower one is the enabled look.
    LabelController(QWidget* parent, const QPoint& position, const QImage* image, bool twoFrames);
    LabelController(QWidget* parent, const QPoint& position, const QString& imagePath,
                    bool twoFrames);
    ~LabelController() override;

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        text_ = text;
        update();
    }
    int value() const { return value_; }
    NS_XHUtilities::CustomLineEdit* editor() const { return editor_; }

    bool startEditing();
    void commitEditing();

    // Set by the owner after construction.
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor backgroundColor;
    QColor textColor;
    QColor disabledTextColor;
    QColor disabledBackgroundColor;
    bool editable = false;
    int maxLength = 16;

public slots:
    void slotEditingFinished();

protected:
    void paint(QPainter& painter) override;
    void paramChanged(ParamChangeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void placeImage(const QPoint& position, bool twoFrames);

    QWidget* focusReturn_ = nullptr;
    QString text_;
    int value_ = 0;
    QImage ownImage_;
    const QImage* image_ = nullptr;
    NS_XHUtilities::CustomLineEdit* editor_ = nullptr;
};

}  // namespace xh::mixer
