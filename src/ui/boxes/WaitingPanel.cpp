/*
 * Draws a panel with a turning wheel of dots and a caption beside it. A timer, started by
 * StartAnimation, advances step_ and repaints only the wheel's square. paintEvent shades each dot
 * by how far it lags behind step_.
 */
#include "ui/boxes/WaitingPanel.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace qb::ui {

namespace {

constexpr int kDots = 12;
constexpr int kStepMs = 80;
constexpr int kWheel = 32;
constexpr int kMargin = 12;

}  // namespace

TWaitingPanel::TWaitingPanel(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {
    setObjectName(QStringLiteral("pnlWait"));
    setAccessibleName(caption);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    const int textWidth = fontMetrics().horizontalAdvance(caption_);
    // There is a margin left of the wheel, one between the wheel and the text, and one right of
    // the text. Example: a caption 200 px wide gives a panel of 268 x 56.
    setFixedSize(kMargin * 3 + kWheel + textWidth, kMargin * 2 + kWheel);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms turn the wheel once in 960 ms.
        step_ = (step_ + 1) % kDots;
        update(wheelRect());
    });
}

void TWaitingPanel::StartAnimation() { timer_.start(); }

void TWaitingPanel::StopAnimation() { timer_.stop(); }

QRect TWaitingPanel::wheelRect() const { return {kMargin, (height() - kWheel) / 2, kWheel, kWheel}; }

void TWaitingPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF wheel = wheelRect();
    const QPointF centre = wheel.center();
    const qreal radius = kWheel / 2.0 - 3;
    QColor colour = palette().color(QPalette::Highlight);
    for (int i = 0; i < kDots; ++i) {
        // The dot at the present step is the darkest; those behind it fade.
        const int age = (step_ - i + kDots) % kDots;
        // Example: a dot of age 0 is opaque, and a dot of age 11 has alpha 1 - 8.8/12, about 0.27.
        colour.setAlphaF(1.0 - 0.8 * age / kDots);
        // Dot 0 sits at the top and the dots run clockwise, 30 degrees apart, on a radius of 13
        // px.
        const qreal angle = 2 * std::numbers::pi * i / kDots;
        const QPointF at(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(at, 2.5, 2.5);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(kMargin * 2 + kWheel, 0, width() - kMargin * 3 - kWheel, height()),
               Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

}  // namespace qb::ui
