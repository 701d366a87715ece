// The mixer's list of drawn rows: pop-up of the pull-downs, list of the scrolling drop-down
// and base of the list box. The owner lays out every row; the box draws them, follows mouse
// and keyboard and reports the chosen row. GUI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

namespace xh::mixer {

// One row; rectangles in the box's coordinates, a null number rectangle shows no number.
struct MenuBoxItem {
    QRect rowRect;
    QRect textRect;
    QRect numberRect;
    QString text;
    bool highlighted = false;
    bool italic = false;
    QColor textColor;           // read by the list box only
    QColor highlightTextColor;  // read by the list box only
};

class MenuBox : public QWidget {
    Q_OBJECT
public:
    // Takes every mouse press on its box.
    class MyEventFilter : public QObject {
    public:
        explicit MyEventFilter(MenuBox* box) : QObject(box), box_(box) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        MenuBox* box_;
    };

    explicit MenuBox(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~MenuBox() override;

    virtual void addItem(MenuBoxItem* item);
    virtual void setCurrentIndex(int index);
    virtual void drawItems(QPainter& painter);
    virtual void itemClicked(int index);
    virtual void highlightItem(int index);
    virtual void highlightPrevious();
    virtual void highlightNext();
    virtual void activateCurrent();
    virtual void escape();
    void pageUp();
    void pageDown();

    int currentIndex() const { return currentIndex_; }
    const QList<MenuBoxItem*>& items() const { return items_; }
    bool isArmed() const { return armed_; }

    // Set by the owner after construction.
    QImage* rowImage = nullptr;
    QImage ownImage;
    QColor backgroundColor;
    QColor highlightBackgroundColor;
    QColor highlightTextColor;
    QColor textColor;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int firstNumber = 0;
    bool pressedHighlight = false;
    QColor pressedTextColor;

signals:
    void activated(int);
    void selected(int);
    void destroyMenuBox();
    void highlighted(int);
    void mouseWheelScrollUp();
    void mouseWheelScrollDown();
    void escapePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Up, Down, Page Up and Page Down move the highlight and repaint; other keys do nothing.
    void moveByKey(int key);
    // The first row whose rectangle holds the point, or -1.
    int rowAt(const QPoint& point) const;
    // For a list that takes its presses itself.
    void removePressFilter();
    void setArmed(bool on) { armed_ = on; }

private:
    friend class MyEventFilter;
    void moveHighlight(int index);
    void filteredPress(QMouseEvent* event);

    MyEventFilter* filter_ = nullptr;
    bool armed_ = false;
    int currentIndex_ = -1;
    QList<MenuBoxItem*> items_;
};

}  // namespace xh::mixer
