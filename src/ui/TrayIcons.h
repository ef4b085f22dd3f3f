#pragma once
// The program's icons, drawn in code so that no image files need to ship: the static
// envelope of the window and the tray, and the frames of the new-mail animation.

#include <QIcon>
#include <QVector>

namespace qb::ui {

QIcon ProgramIcon();
// kAnimationFrames frames: the envelope with a badge that grows from frame 0 to the last.
constexpr int kAnimationFrames = 11;
QVector<QIcon> NewMailFrames();

}  // namespace qb::ui
