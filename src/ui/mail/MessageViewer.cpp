/*
 * Shows one message preview at a time: Show fills the three caption fields, the attachment list
 * and one of two body widgets held in a stack, and ClearPreview empties them, guarded by showing_.
 * HTML goes to TSafeBrowser, whose loadResource answers only cid: images from the inline parts set
 * just before ShowHtml and records every other request in refused_. ShowHtml then replaces each
 * picture that is neither cid: nor data: with a text link. Attachment items keep their index into
 * shown_.attachments, which SelectedAttachment reads back for the open and save signals.
 */
#include "ui/mail/MessageViewer.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/base/QtText.h"

namespace qb::ui {

namespace {

constexpr int kAttachIconSize = 32;
// Starting width of the attachment list in the splitter; the user may drag it wider or narrower.
constexpr int kAttachListWidth = 220;
// A remote picture's address is shown up to this many characters; a tracking address
// can run to hundreds.
constexpr int kPictureLinkChars = 60;

// Pictures a message carries (cid:) and inline data need no network; anything else does.
bool isRemotePicture(const QString& name) {
    // A name with no scheme, such as a relative path, has an empty scheme and so counts as remote;
    // the comparison ignores case, so CID: and DATA: match too.
    const QString scheme = QUrl(name).scheme();
    return scheme.compare(QStringLiteral("cid"), Qt::CaseInsensitive) != 0 &&
           scheme.compare(QStringLiteral("data"), Qt::CaseInsensitive) != 0;
}

// A read-only one-line field whose text is selected whole by a click.
class TCaptionField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QLineEdit::mousePressEvent(event);
        // The base handler runs first and places the cursor, which drops any selection; selectAll
        // is queued to run after the press is handled, so the whole text stays selected.
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    }
};

}  // namespace

TSafeBrowser::TSafeBrowser(QWidget* parent) : QTextBrowser(parent) {
    // With link opening off, a click leaves the shown document in place and only emits
    // anchorClicked, handled below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A link opens in the desktop's browser only when the user clicks it.
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // Only http, https and mailto links go to the desktop; a click on any other scheme, file:
        // included, does nothing.
        const QString scheme = url.scheme().toLower();
        if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("mailto"))
            QDesktopServices::openUrl(url);
    });
}

void TSafeBrowser::ShowHtml(const QString& html) {
    // Images the HTML names are requested through loadResource, so the inline parts must already
    // be set; Show does that first.
    setHtml(html);
    linkRemotePictures();
}

void TSafeBrowser::linkRemotePictures() {
    struct Picture {
        int position;
        int length;
        QString url;
        QString href;
    };
    // Collected first: replacing a picture changes the fragments being walked.
    std::vector<Picture> pictures;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            // A picture is an image-format fragment; only those whose name passes isRemotePicture
            // are listed, together with the link around them, if any.
            if (!format.isImageFormat() || !isRemotePicture(format.toImageFormat().name())) continue;
            pictures.push_back({f.position(), f.length(), format.toImageFormat().name(), format.anchorHref()});
        }
    }
    QTextCursor cursor(document());
    // From the end, so that the positions of the pictures before stay valid.
    for (auto p = pictures.rbegin(); p != pictures.rend(); ++p) {
        cursor.setPosition(p->position);
        // The selection covers the picture's fragment, so insertText below replaces the picture
        // with the link text.
        cursor.setPosition(p->position + p->length, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        // A picture already inside a link keeps that link's target; otherwise the link leads to
        // the picture's own address.
        link.setAnchorHref(p->href.isEmpty() ? p->url : p->href);
        link.setForeground(palette().link());
        link.setFontUnderline(true);
        // Example: a 100-character address shows as its first 59 characters plus an ellipsis, 60
        // in all; one of 60 or fewer shows whole.
        const QString shown =
            p->url.size() > kPictureLinkChars ? p->url.left(kPictureLinkChars - 1) + QChar(0x2026) : p->url;
        cursor.insertText(U("[картинка: ") + shown + QStringLiteral("]"), link);
    }
}

QVariant TSafeBrowser::loadResource(int type, const QUrl& name) {
    // Only images named by cid: are looked up; the URL's path is compared with each inline part's
    // Content-ID.
    if (type == QTextDocument::ImageResource && name.scheme().compare(QStringLiteral("cid"), Qt::CaseInsensitive) == 0) {
        const std::string id = FromQ(name.path());
        for (const auto& part : inline_) {
            // Parts with the same Content-ID are tried in order until one decodes; if none matches
            // or decodes, the request falls through and is refused.
            if (part.contentId != id) continue;
            QImage image;
            if (image.loadFromData(reinterpret_cast<const uchar*>(part.data.data()), static_cast<int>(part.data.size())))
                return image;
        }
    }
    // Every other request, stylesheets and non-image resources included, is recorded and answered
    // with an empty QVariant.
    refused_.push_back(name);
    return {};
}

TMessageViewerPane::TMessageViewerPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlPreview"));
    auto* fields = new QGridLayout;
    fields->setContentsMargins(4, 4, 4, 4);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    edFromCaption = addField("От", "edFromCaption", fields, 0);
    edSubjectCaption = addField("Тема", "edSubjectCaption", fields, 1);
    edToCaption = addField("Кому", "edToCaption", fields, 2);

    // Index 0 holds the memo and 1 the browser; Show picks one with setCurrentWidget, and
    // BrowserShown compares against the browser.
    body_ = new QStackedWidget(this);
    edBody = new QPlainTextEdit(body_);
    edBody->setObjectName(QStringLiteral("edBody"));
    edBody->setAccessibleName(U("Текст письма"));
    edBody->setReadOnly(true);
    edBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    embdwb1 = new TSafeBrowser(body_);
    embdwb1->setObjectName(QStringLiteral("embdwb1"));
    embdwb1->setAccessibleName(U("Письмо"));
    body_->addWidget(edBody);
    body_->addWidget(embdwb1);

    lvParts = new QListWidget(this);
    lvParts->setObjectName(QStringLiteral("lvParts"));
    lvParts->setAccessibleName(U("Вложения"));
    lvParts->setIconSize(QSize(kAttachIconSize, kAttachIconSize));
    lvParts->setWordWrap(true);
    lvParts->setMinimumWidth(120);
    // Hidden until Show finds at least one attachment.
    lvParts->hide();
    pmAttach = new QMenu(this);
    pmAttach->setObjectName(QStringLiteral("pmAttach"));
    QAction* open = pmAttach->addAction(U("Открыть"));
    open->setObjectName(QStringLiteral("miOpenAttachment"));
    connect(open, &QAction::triggered, this, &TMessageViewerPane::openAttachmentRequested);
    QAction* save = pmAttach->addAction(U("Сохранить как"));
    save->setObjectName(QStringLiteral("miSaveAttachment"));
    connect(save, &QAction::triggered, this, &TMessageViewerPane::saveAttachmentRequested);
    lvParts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvParts, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu opens only when the click is over an item; the open and save handlers then read
        // the attachment through SelectedAttachment.
        if (lvParts->itemAt(pos)) pmAttach->popup(lvParts->viewport()->mapToGlobal(pos));
    });
    // Activating an item asks for the same open as the menu's first entry.
    connect(lvParts, &QListWidget::itemActivated, this, &TMessageViewerPane::openAttachmentRequested);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splPreview"));
    split->addWidget(body_);
    split->addWidget(lvParts);
    // Extra width goes to the body; 600 and kAttachListWidth are only the starting split.
    split->setStretchFactor(0, 1);
    split->setSizes({600, kAttachListWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(fields);
    layout->addWidget(split, 1);
}

QLineEdit* TMessageViewerPane::addField(const char* label, const char* name, QGridLayout* grid, int row) {
    auto* caption = new QLabel(U(label), this);
    auto* field = new TCaptionField(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setAccessibleName(U(label));
    // The buddy ties the caption to its field for the keyboard and accessibility; each call fills
    // one grid row, caption in column 0 and field in column 1.
    caption->setBuddy(field);
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
    return field;
}

// Switching folders clears the preview each time; clearing panes that are already empty
// would repaint them for nothing.
void TMessageViewerPane::ClearPreview() {
    // showing_ is set only by Show, so a call on a freshly built pane returns at once.
    if (!showing_) return;
    lvParts->clear();
    lvParts->hide();
    edBody->clear();
    embdwb1->clear();
    // Dropping the inline parts releases the previous message's picture data.
    embdwb1->SetInlineParts({});
    edFromCaption->clear();
    edSubjectCaption->clear();
    edToCaption->clear();
    shown_ = {};
    showing_ = false;
}

void TMessageViewerPane::Show(mail::TMessagePreview preview) {
    // Clearing first removes the previous message's list items, so each item's stored index
    // matches the new shown_.attachments.
    ClearPreview();
    showing_ = true;
    // The preview is kept because list items refer to its attachments by index and
    // SelectedAttachment returns pointers into it; those pointers hold only until the next Show or
    // ClearPreview.
    shown_ = std::move(preview);
    edFromCaption->setText(ToQ(shown_.from));
    // Cursor at 0 so a long address or subject shows its beginning.
    edFromCaption->setCursorPosition(0);
    edSubjectCaption->setText(ToQ(shown_.subject));
    edSubjectCaption->setCursorPosition(0);
    edToCaption->setText(ToQ(shown_.to));
    edToCaption->setCursorPosition(0);
    for (size_t i = 0; i < shown_.attachments.size(); ++i) {
        const auto& a = shown_.attachments[i];
        auto* item = new QListWidgetItem(icons_.IconFor(ToQ(a.fileName)), ToQ(a.Caption()), lvParts);
        // The attachment's index, read back by SelectedAttachment.
        item->setData(Qt::UserRole, static_cast<int>(i));
        item->setData(Qt::AccessibleTextRole, ToQ(a.Caption()));
    }
    lvParts->setVisible(!shown_.attachments.empty());
    switch (shown_.body) {
        case mail::TMessagePreview::Body::Plain:
            edBody->setPlainText(ToQ(shown_.text));
            body_->setCurrentWidget(edBody);
            break;
        case mail::TMessagePreview::Body::Html:
            // The inline parts must be in place before ShowHtml, whose images are requested
            // through loadResource.
            embdwb1->SetInlineParts(shown_.inlineParts);
            embdwb1->ShowHtml(ToQ(shown_.text));
            body_->setCurrentWidget(embdwb1);
            break;
        case mail::TMessagePreview::Body::HtmlAsText:
            // The HTML source is shown as plain text in the browser, so BrowserShown is true here
            // as well as for Html.
            embdwb1->setPlainText(ToQ(shown_.text));
            body_->setCurrentWidget(embdwb1);
            break;
    }
}

const mail::TPreviewAttachment* TMessageViewerPane::SelectedAttachment() const {
    const QListWidgetItem* item = lvParts->currentItem();
    // A current item that is not selected counts as none.
    if (!item || !item->isSelected()) return nullptr;
    const int i = item->data(Qt::UserRole).toInt();
    // The stored index is checked against the attachment count; outside that range the result is
    // nullptr.
    return i >= 0 && i < static_cast<int>(shown_.attachments.size()) ? &shown_.attachments[static_cast<size_t>(i)]
                                                                    : nullptr;
}

bool TMessageViewerPane::BrowserShown() const { return body_->currentWidget() == embdwb1; }

}  // namespace qb::ui
