// The mixer's rotary knob: one cell of a film-strip grid image per value, three mouse modes
// (absolute circular, relative circular, linear with a hidden, pinned cursor), a fine mode on
// Shift, wheel and key stepping, and a reset request on a Control-click. GUI thread only.
#pragma once

#include <QAbstractSlider>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

class QPainter;

namespace xh::mixer {

// Optional yellow tip below the dial's lower-left corner while the mouse is over the dial.
class CDialTip : public QLabel {
    Q_OBJECT
public:
    explicit CDialTip(QWidget* parent);
};

class CDial : public QAbstractSlider {
    Q_OBJECT
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setNSubImages)
    Q_PROPERTY(int nImageCategories READ nImageCategories WRITE setNImageCategories)
    Q_PROPERTY(int disabledImageIndex READ disabledImageIndex WRITE setDisabledImageIndex)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted)
    Q_PROPERTY(bool numberToolTip READ numberToolTip WRITE setNumberToolTip)
    Q_PROPERTY(double minimumDegree READ minimumDegree WRITE setMinimumDegree)
    Q_PROPERTY(double maximumDegree READ maximumDegree WRITE setMaximumDegree)
    Q_PROPERTY(int linearSpeed READ linearSpeed WRITE setLinearSpeed)
    Q_PROPERTY(bool highPrecision READ highPrecision WRITE setHighPrecision)
    Q_PROPERTY(double magnification READ magnification WRITE setMagnification)
    Q_PROPERTY(int tableId READ tableId WRITE setTableId)
public:
    explicit CDial(QWidget* parent = nullptr);
    ~CDial() override;

    const QPixmap& combinedImage() const { return combinedImage_; }
    void setCombinedImage(const QPixmap& image);
    int nSubImages() const { return nSubImages_; }
    void setNSubImages(int n);
    int nImageCategories() const { return nImageCategories_; }
    void setNImageCategories(int n);
    int disabledImageIndex() const { return disabledImageIndex_; }
    void setDisabledImageIndex(int index);
    bool inverted() const { return inverted_; }
    void setInverted(bool on);
    bool numberToolTip() const { return !tip_.isNull(); }
    void setNumberToolTip(bool on);
    double minimumDegree() const { return minimumDegree_; }
    void setMinimumDegree(double degrees);
    double maximumDegree() const { return maximumDegree_; }
    void setMaximumDegree(double degrees);
    int linearSpeed() const { return linearSpeed_; }
    void setLinearSpeed(int speed) { linearSpeed_ = speed; }
    bool highPrecision() const { return highPrecision_; }
    void setHighPrecision(bool on) { highPrecision_ = on; }
    double magnification() const { return magnification_; }
    void setMagnification(double factor) { magnification_ = factor; }
    int tableId() const { return tableId_; }
    void setTableId(int id) { tableId_ = id; }

    int currentImage() const { return currentImage_; }
    bool fineMode() const { return fineMode_; }
    CDialTip* tip() const { return tip_.data(); }

    // 0 circular, 1 relative circular, 2 linear; the owner writes it directly.
    int mouseMode = 0;

    // 360 - fmod(-a, 360) below 0, else fmod(a, 360).
    static double wrap(double degrees);
    // Angle of a widget point measured from the minimum position, in [-D/2, 360 - D/2).
    double angleAt(const QPointF& point) const;
    double valueToAngle(int value) const;
    int angleToValue(double angle) const;
    // Grid row for the current value; -1 when the grid has no enabled row.
    int frameIndex() const;

    virtual QPixmap currentPixmap() const { return rendering_; }

signals:
    void memoryAPIValueChange(int);
    void textualValueChange(QString);
    void resetToDefault();

public slots:
    virtual void setCurrentImage(int id);
    virtual void valueChange(int val);
    virtual void updateDial();

protected:
    virtual void beginDrag(const QPoint& point);
    virtual void dragTo(const QPoint& point);
    virtual void endDrag();
    virtual void polishHook() {}
    virtual void drawFrame(QPainter& painter);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double sweep() const { return wrap(maximumDegree_ - minimumDegree_); }
    double range() const { return double(maximum()) - double(minimum()); }
    void setFineMode(bool on);
    void stepBy(qint64 steps);
    void followModifiers();
    void drawCell(QPainter& painter, int column, int row) const;
    void linearStep(double movement);
    QPoint centre() const;
    void pinCursor();

    QPixmap combinedImage_;
    int nSubImages_ = 1;
    int nImageCategories_ = 1;
    int disabledImageIndex_ = -1;
    bool inverted_ = false;
    double minimumDegree_ = -150;
    double maximumDegree_ = 150;
    int linearSpeed_ = 1;
    bool highPrecision_ = true;
    double magnification_ = 0.25;
    int tableId_ = 0;

    int currentImage_ = 0;
    QPixmap rendering_;
    bool pressed_ = false;
    bool fineMode_ = false;
    bool restart_ = false;
    double relativeOffset_ = 0;
    double lastAngle_ = 0;
    double fineAngle_ = 0;
    double linearAccumulator_ = 0;
    QPoint lastPoint_;
    int pressValue_ = 0;
    bool cursorHidden_ = false;
    QPoint savedCursor_;
    int wheelAccumulator_ = 0;
    QPointer<CDialTip> tip_;
};

}  // namespace xh::mixer
