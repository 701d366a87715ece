// The hidden page of the about page: credit lines that scroll upwards, fading in at the bottom
// and out at the top, and start over once the last one has left. GUI thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace xh::mixer {

struct EggLine {
    QString text;
    int y = 0;  // baseline, in page coordinates
    QColor color{192, 192, 192, 0};
};

class EasterEgg : public QWidget {
    Q_OBJECT
public:
    // A 300 x 250 page at (x, y) of the parent, shown and running.
    EasterEgg(QWidget* parent, int x, int y);
    ~EasterEgg() override;

    static constexpr int kLineCount = 14;
    const QList<EggLine*>& lines() const { return lines_; }
    const QTimer& timer() const { return timer_; }

public slots:
    void updateEgg();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLines();

    QList<EggLine*> lines_;
    QTimer timer_;
};

}  // namespace xh::mixer
