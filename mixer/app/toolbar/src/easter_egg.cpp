/*
 * Scrolls a fixed list of text lines up a small child widget. The constructor turns the table's
 * distances into absolute baselines and starts a timer; each tick moves every line up one pixel,
 * adjusts its alpha near the edges and requests a repaint, which draws from the same list. The
 * list owns its heap-allocated lines and replaces them at each restart, so a line pointer must not
 * be kept across ticks.
 */
#include "easter_egg.h"

#include <QPaintEvent>
#include <QPainter>

#include "main_window.h"
#include "timing.h"

namespace xh::mixer {

namespace {

constexpr int kFadeTop = 50;       // fades out while 0 < y < 50
constexpr int kFadeBottom = 200;   // fades in while 200 < y < 250
constexpr int kFadeBottomEnd = 250;
constexpr int kFadeStep = 6;

// The credits: each line's text and its distance below the line before (the first: below
// the top of the page).
struct Credit {
    const char* text;
    int step;
};
constexpr Credit kCredits[EasterEgg::kLineCount] = {
    {"Tarnmix XH-LN4", 255},
    {"mixer, scenes and effect windows", 25},
    {"written from the ground up", 25},
    {"for the XH-LN4 interface", 25},
    {"", 25},
    {"device memory service", 25},
    {"USB bulk link", 25},
    {"simulated device", 25},
    {"", 25},
    {"channel strip, reverb and amps", 25},
    {"as effect modules", 25},
    {"", 25},
    {"thank you for mixing", 40},
    {"see you at the top", 15},
};

QFont eggFont(const QWidget* widget) {
    if (auto* main = qobject_cast<const MainWindow*>(widget ? widget->window() : nullptr))
        return main->fontEbm7Regular;
    return widget ? widget->font() : QFont();
}

}  // namespace

EasterEgg::EasterEgg(QWidget* parent, int x, int y) : QWidget(parent) {
    setGeometry(QRect(QPoint(x, y), QPoint(x + 299, y + 249)));
    setFont(eggFont(parent));
    buildLines();
    timer_.setParent(this);
    connect(&timer_, &QTimer::timeout, this, &EasterEgg::updateEgg);
    timer_.start(scaled(kEggTickMs));
    show();
}

EasterEgg::~EasterEgg() { qDeleteAll(lines_); }

void EasterEgg::buildLines() {
    qDeleteAll(lines_);
    lines_.clear();
    int y = 0;
    for (const Credit& credit : kCredits) {
        y += credit.step;
        auto* line = new EggLine;
        line->text = QString::fromUtf8(credit.text);
        line->y = y;
        lines_ << line;
    }
}

void EasterEgg::updateEgg() {
    bool anyBelowTop = false;
    for (EggLine* line : lines_) {
        --line->y;
        // Lines start at alpha 0. From y = 249 down each tick adds 6, so the cap of 255 is reached
        // on the 43rd step, at y = 207; the fade-out mirrors this from y = 49 to 7.
        if (line->y > kFadeBottom && line->y < kFadeBottomEnd)
            line->color.setAlpha(qMin(255, line->color.alpha() + kFadeStep));
        else if (line->y > 0 && line->y < kFadeTop)
            line->color.setAlpha(qMax(0, line->color.alpha() - kFadeStep));
        anyBelowTop = anyBelowTop || line->y > 0;
    }
    update();
    // Done after the loop, since buildLines deletes the objects the loop walks. The last line
    // starts at 585, so a round takes 585 ticks.
    if (!anyBelowTop) buildLines();
}

void EasterEgg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.setFont(font());
    for (const EggLine* line : lines_) {
        painter.setPen(line->color);
        painter.drawText(QPoint(0, line->y), line->text);
    }
}

}  // namespace xh::mixer
