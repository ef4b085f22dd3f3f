#pragma once
// Pictures of the mail dispatcher over a made-up listing and of the grid layout wizard
// over the message list (part of QB_SCREENSHOT_DIR, Screenshots.h).

class QDir;

namespace qb::ui {

class TmainForm;

// Saves dispatch.png and gridwizard.png into `dir`.
void TakeDialogScreenshots(const QDir& dir, TmainForm& mainForm);

}  // namespace qb::ui
