#pragma once
// The composer and the mailbox dialogs behind the mail frame's hooks: "Создать",
// "Ответить", "Переслать" and a double click on an outbox message open composer windows;
// "Создать новый ящик..." runs the new-mailbox wizard and "Свойства почтового ящика..."
// the properties dialog, both modal over the frame's window.

namespace qb::ui {

class TframeMail;

// Fills the frame's composer and mailbox hooks. The dialogs take the installation's
// SERVERINI cipher and CA file from the frame's mail client as they stand when opened.
void ConnectMailWindows(TframeMail& frame);

}  // namespace qb::ui
