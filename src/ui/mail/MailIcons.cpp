/*
 * Paints every mail icon in code with QPainter, on a 16-unit grid scaled to the pixel size, so no
 * image files are involved. Small drawing helpers for envelope, folder, arrow, bin and clip share
 * one palette, and each public function combines them in a lambda. Most icons carry both a 16 and
 * a 32 pixel image; the start page pictures are painted at 32 only.
 */
#include "ui/mail/MailIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qb::ui {

namespace {

// Shared palette: ink for outlines and neutral arrows, paper for envelopes, the default folder
// fill, and green and red for arrows.
const QColor kInk(0x2f, 0x4f, 0x7f);
const QColor kPaper(0xf4, 0xf7, 0xfb);
const QColor kFolder(0xe8, 0xb8, 0x4a);
const QColor kGreen(0x2e, 0x8b, 0x3e);
const QColor kRed(0xc0, 0x39, 0x2b);

// Draws on a 16-unit square scaled to `size` pixels.
QIcon painted(int size, const std::function<void(QPainter&)>& draw) {
    // The transparent fill keeps everything outside the drawn shapes see-through.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A size of 32 gives a factor of 2, so the drawing code keeps the same 16-unit coordinates at
    // every size.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    return QIcon(pm);
}

// Holds both a 16 and a 32 pixel image, so Qt can pick the closer one instead of scaling a single
// image.
QIcon painted(const std::function<void(QPainter&)>& draw) {
    QIcon icon = painted(16, draw);
    icon.addPixmap(painted(32, draw).pixmap(32, 32));
    return icon;
}

// The flap is two lines from the top corners to a point one unit below the centre.
void envelope(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPointF(r.center().x(), r.center().y() + 1));
    p.drawLine(r.topRight(), QPointF(r.center().x(), r.center().y() + 1));
}

// A folder with a tab at the upper left, outlined in a darker shade of its fill.
void folder(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour.darker(150), 0.8));
    p.setBrush(colour);
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(6, 4);
    path.lineTo(7.5, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

// A line with a two-stroke head at `to`; d is the unit direction and n is d turned by a right
// angle.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // The max with 1.0 keeps the division finite when from equals to; for (8,1) to (8,10.5), d is
    // (0,1), n is (-1,0), and the head lines end at (5.5,7.5) and (10.5,7.5).
    const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - 3 * d + 2.5 * n);
    p.drawLine(to, to - 3 * d - 2.5 * n);
}

// A bin body, a lid line with a handle on top, and three vertical ribs.
void trash(QPainter& p) {
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(QColor(0xd5, 0xdb, 0xe3));
    p.drawRect(QRectF(4, 5, 8, 9.5));
    p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
    p.drawRect(QRectF(6.5, 2, 3, 2));
    for (double x : {6.0, 8.0, 10.0}) p.drawLine(QPointF(x, 7), QPointF(x, 12.5));
}

// A paper clip drawn as one open path of straight runs joined by two half arcs.
void clip(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(10, 5);
    path.lineTo(10, 12);
    path.arcTo(QRectF(6, 10, 4, 4), 0, -180);
    path.lineTo(6, 3.5);
    path.arcTo(QRectF(6, 1.5, 5, 4), 180, -180);
    path.lineTo(11, 11);
    p.drawPath(path);
}

}  // namespace

// -1 gives an envelope, 1 to 3 give tinted folders with a downward, upward or sideways arrow, 4
// gives the bin, and every other value the plain folder.
QIcon FolderIcon(int folderType) {
    switch (folderType) {
        case -1: return painted([](QPainter& p) { envelope(p, QRectF(1.5, 3.5, 13, 9)); });
        case 1:
            return painted([](QPainter& p) {
                folder(p, QColor(0x8f, 0xb8, 0xe0));
                arrow(p, QPointF(8, 1), QPointF(8, 10.5), kGreen);
            });
        case 2:
            return painted([](QPainter& p) {
                folder(p, QColor(0xf0, 0xd0, 0x90));
                arrow(p, QPointF(8, 11.5), QPointF(8, 1.5), kRed);
            });
        case 3:
            return painted([](QPainter& p) {
                folder(p, QColor(0xb8, 0xd8, 0xa8));
                arrow(p, QPointF(3, 9.5), QPointF(13, 9.5), kInk);
            });
        case 4: return painted([](QPainter& p) { trash(p); });
        default: return painted([](QPainter& p) { folder(p, kFolder); });
    }
}

// An envelope with a green arrow coming down onto it at the right.
QIcon GetMailIcon() {
    return painted([](QPainter& p) {
        envelope(p, QRectF(1.5, 6.5, 13, 8));
        arrow(p, QPointF(12, 0.5), QPointF(12, 6), kGreen);
    });
}

// Two overlapping envelopes; the second is drawn last, so it lies on top.
QIcon AllBoxesIcon() {
    return painted([](QPainter& p) {
        envelope(p, QRectF(4.5, 1.5, 10, 7));
        envelope(p, QRectF(1.5, 6.5, 10, 7));
    });
}

QIcon AttachmentIcon() { return painted([](QPainter& p) { clip(p); }); }

// An envelope with a green plus sign at its upper right.
QIcon NewMessageIcon() {
    return painted([](QPainter& p) {
        envelope(p, QRectF(1.5, 4.5, 11, 8));
        p.setPen(QPen(kGreen, 1.6));
        p.drawLine(QPointF(13, 0.5), QPointF(13, 6.5));
        p.drawLine(QPointF(10, 3.5), QPointF(16, 3.5));
    });
}

// The two arrows mirror each other: this one points to the left, the forward one to the right.
QIcon ReplyIcon() {
    return painted([](QPainter& p) { arrow(p, QPointF(14, 11), QPointF(2.5, 6), kInk); });
}

QIcon ForwardIcon() {
    return painted([](QPainter& p) { arrow(p, QPointF(2, 11), QPointF(13.5, 6), kInk); });
}

// Larger pictures painted only at 32 pixels, each an envelope with a sign added.
QIcon StartPageIcon(StartPicture picture) {
    switch (picture) {
        case StartPicture::ReadMail:
            return painted(32, [](QPainter& p) {
                envelope(p, QRectF(1.5, 4.5, 13, 9));
                arrow(p, QPointF(8, 0.5), QPointF(8, 6), kGreen);
            });
        case StartPicture::NewMessage:
            return painted(32, [](QPainter& p) {
                envelope(p, QRectF(1.5, 5.5, 11, 8));
                p.setPen(QPen(kGreen, 1.6));
                p.drawLine(QPointF(13, 0.5), QPointF(13, 6.5));
                p.drawLine(QPointF(10, 3.5), QPointF(16, 3.5));
            });
        case StartPicture::BoxParams:
            return painted(32, [](QPainter& p) {
                envelope(p, QRectF(1.5, 2.5, 11, 8));
                p.setPen(QPen(kInk, 1.4));
                p.setBrush(QColor(0xd5, 0xdb, 0xe3));
                p.drawEllipse(QPointF(11.5, 11.5), 3.2, 3.2);
                p.drawEllipse(QPointF(11.5, 11.5), 1.0, 1.0);
            });
        case StartPicture::NewBox:
            return painted(32, [](QPainter& p) {
                envelope(p, QRectF(1.5, 2.5, 11, 8));
                envelope(p, QRectF(3.5, 5.5, 9, 7));
                p.setPen(QPen(kGreen, 1.6));
                p.drawLine(QPointF(13, 9.5), QPointF(13, 15.5));
                p.drawLine(QPointF(10, 12.5), QPointF(16, 12.5));
            });
    }
    // A value outside the switch gives an empty icon.
    return {};
}

}  // namespace qb::ui
