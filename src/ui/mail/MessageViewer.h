#pragma once
// The preview pane: the From, Subject and To fields, the body in a memo (plain text) or
// in a browser (HTML), and the attachment list with an icon per file type. The browser
// runs no scripts and loads nothing: a picture is shown only when the message itself
// carries it ("cid:"), and anything else it names (remote or local) stays a link.

#include <QTextBrowser>
#include <QWidget>

#include <string>
#include <vector>

#include "mail/MessagePreview.h"
#include "ui/mail/ExtIconList.h"

class QGridLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;

namespace qb::ui {

class TSafeBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TSafeBrowser(QWidget* parent = nullptr);
    // Shows an HTML message. A picture the message does not carry becomes a link to where
    // it lives (or to where the picture's own link leads), which the user may follow in
    // the desktop's browser; nothing is fetched.
    void ShowHtml(const QString& html);
    // The pictures the shown message carries, by Content-ID.
    void SetInlineParts(std::vector<mail::TInlinePart> parts) { inline_ = std::move(parts); }
    // Every resource the document asked for and was refused, for the curious (tests).
    const QList<QUrl>& Refused() const { return refused_; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkRemotePictures();

    std::vector<mail::TInlinePart> inline_;
    QList<QUrl> refused_;
};

class TMessageViewerPane : public QWidget {
    Q_OBJECT
public:
    explicit TMessageViewerPane(QWidget* parent = nullptr);

    // Shows a message's preview (ShowMessageDetail after the frame read it).
    void Show(mail::TMessagePreview preview);
    // ClearPreview: empties the fields, the body and the attachment list.
    void ClearPreview();

    // The attachment selected in the list; nullptr without one.
    const mail::TPreviewAttachment* SelectedAttachment() const;
    bool BrowserShown() const;

    QLineEdit* FromField() const { return edFromCaption; }
    QLineEdit* SubjectField() const { return edSubjectCaption; }
    QLineEdit* ToField() const { return edToCaption; }
    QPlainTextEdit* Memo() const { return edBody; }
    TSafeBrowser* Browser() const { return embdwb1; }
    QListWidget* Attachments() const { return lvParts; }

signals:
    void openAttachmentRequested();
    void saveAttachmentRequested();

private:
    QLineEdit* addField(const char* label, const char* name, QGridLayout* grid, int row);

    QLineEdit* edFromCaption;
    QLineEdit* edSubjectCaption;
    QLineEdit* edToCaption;
    QStackedWidget* body_;
    QPlainTextEdit* edBody;
    TSafeBrowser* embdwb1;
    QListWidget* lvParts;
    QMenu* pmAttach;
    TExtIconList icons_;
    mail::TMessagePreview shown_;
    // Something is in the panes (Show ran since the last ClearPreview).
    bool showing_ = false;
};

}  // namespace qb::ui
