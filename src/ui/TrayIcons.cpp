/*
 * Draws the program's icons at 32×32 on a transparent pixmap. Each animation frame is a fresh
 * envelope with a red badge painted over its top right corner.
 */
#include "ui/TrayIcons.h"

#include <QPainter>
#include <QPixmap>

namespace qb::ui {

namespace {

constexpr int kSize = 32;

void drawEnvelope(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(2.5, 7.5, 27, 18);
    p.setPen(QPen(QColor(0x2f, 0x4f, 0x7f), 2));
    p.setBrush(QColor(0xf4, 0xf7, 0xfb));
    p.drawRoundedRect(body, 2, 2);
    p.drawLine(QPointF(3.5, 9), QPointF(16, 18));
    p.drawLine(QPointF(28.5, 9), QPointF(16, 18));
}

QPixmap envelope() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawEnvelope(p);
    return pm;
}

}  // namespace

QIcon ProgramIcon() { return QIcon(envelope()); }

QVector<QIcon> NewMailFrames() {
    QVector<QIcon> frames;
    for (int i = 0; i < kAnimationFrames; ++i) {
        QPixmap pm = envelope();
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge grows half a pixel per frame: radius 3.0 at frame 0, 8.0 at frame 10 of 11.
        const double radius = 3.0 + 0.5 * i;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd0, 0x30, 0x20));
        // Centre (25, 8).
        p.drawEllipse(QPointF(kSize - 7, 8), radius, radius);
        frames.push_back(QIcon(pm));
    }
    return frames;
}

}  // namespace qb::ui
