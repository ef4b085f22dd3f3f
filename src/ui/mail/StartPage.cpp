/*
 * Builds the mailbox start page: a bold caption set later through SetBoxCaption, then two headed
 * groups of two link rows each. addLink makes each row from a picture and a flat button, and the
 * picture chosen also decides which of the four click signals that button emits, so the owner only
 * connects to those signals.
 */
#include "ui/mail/StartPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/base/QtText.h"
#include "ui/mail/MailIcons.h"

namespace qb::ui {

namespace {

// Picture edge in pixels, used for both width and height.
constexpr int kPictureSize = 32;

// A heading in a rounded panel.
QLabel* heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(U(text), parent);
    label->setStyleSheet(QStringLiteral(
        "QLabel { background: #e4ebf5; border: 1px solid #b8c6da; border-radius: 6px; padding: 4px 10px; "
        "font-weight: bold; }"));
    return label;
}

}  // namespace

TStartPage::TStartPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsActions"));
    lblBoxCaption = new QLabel(this);
    lblBoxCaption->setObjectName(QStringLiteral("lblBoxCaption"));
    QFont bold = lblBoxCaption->font();
    bold.setBold(true);
    bold.setPixelSize(19);
    lblBoxCaption->setFont(bold);

    auto* mail = new QGridLayout;
    // Column 1 takes the spare width, so the picture column stays as narrow as its pictures.
    mail->setColumnStretch(1, 1);
    addLink(mail, 0, static_cast<int>(StartPicture::ReadMail), "Прочитать сообщения", "lblReadMessages");
    addLink(mail, 1, static_cast<int>(StartPicture::NewMessage), "Создать новое сообщение", "lblNewMessage");
    auto* box = new QGridLayout;
    box->setColumnStretch(1, 1);
    addLink(box, 0, static_cast<int>(StartPicture::BoxParams), "Просмотр параметров почтового ящика", "lblBoxParams");
    addLink(box, 1, static_cast<int>(StartPicture::NewBox), "Создать новый почтовый ящик", "lblNewBox");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(lblBoxCaption);
    layout->addSpacing(8);
    layout->addWidget(heading("Электронная почта", this), 0, Qt::AlignLeft);
    layout->addLayout(mail);
    layout->addSpacing(8);
    layout->addWidget(heading("Почтовый ящик", this), 0, Qt::AlignLeft);
    layout->addLayout(box);
    // The stretch keeps both groups at the top when the page is taller than its content.
    layout->addStretch(1);
}

QPushButton* TStartPage::addLink(QGridLayout* grid, int row, int picture, const char* text, const char* name) {
    auto* icon = new QLabel(this);
    // The int is cast back to StartPicture, so it must be one of that enum's values.
    icon->setPixmap(StartPageIcon(static_cast<StartPicture>(picture)).pixmap(kPictureSize, kPictureSize));
    // A link-like button: keyboard and screen readers reach it like any button.
    auto* link = new QPushButton(U(text), this);
    link->setObjectName(QString::fromLatin1(name));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // With no border and a hover colour change only, the button reads as a link.
    link->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; text-align: left; font-size: 16px; color: black; padding: 2px; }"
        "QPushButton:hover { color: rgb(166, 202, 240); }"));
    grid->addWidget(icon, row, 0);
    grid->addWidget(link, row, 1, Qt::AlignLeft);
    // The picture value also picks the signal: ReadMail makes a button that emits
    // readMessagesClicked, NewBox one that emits newBoxClicked, and so on; a value outside these
    // four cases connects none.
    switch (static_cast<StartPicture>(picture)) {
        case StartPicture::ReadMail: connect(link, &QPushButton::clicked, this, &TStartPage::readMessagesClicked); break;
        case StartPicture::NewMessage: connect(link, &QPushButton::clicked, this, &TStartPage::newMessageClicked); break;
        case StartPicture::BoxParams: connect(link, &QPushButton::clicked, this, &TStartPage::boxParamsClicked); break;
        case StartPicture::NewBox: connect(link, &QPushButton::clicked, this, &TStartPage::newBoxClicked); break;
    }
    return link;
}

void TStartPage::SetBoxCaption(const QString& text) { lblBoxCaption->setText(text); }

}  // namespace qb::ui
