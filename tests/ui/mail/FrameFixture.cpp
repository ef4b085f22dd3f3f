/*
 * Builds the mail frame the tests drive and replaces its dialogs with callbacks that record what
 * was asked and answer from the fixture's fields, so no window ever waits for a user. A test fills
 * the store first and then calls Start, which loads the tree for user 0. TearDown stops the
 * frame's jobs before destroying it. The helpers find tree nodes and list rows by database id.
 * FocusFolder waits on the frame's folder timer, so the list has loaded before the test reads it.
 */
#include "FrameFixture.h"

#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "ui/base/UiFunc.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"

namespace qb::test {

void LinesJournal::AddLine(const std::string& text) {
    // Lines takes the same lock, so a line added while the test reads never lands in a half-copied
    // vector.
    std::lock_guard lock(mutex_);
    lines_.push_back(Cp1251ToUtf8(text));
}

std::vector<std::string> LinesJournal::Lines() {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can keep it while more lines arrive.
    return lines_;
}

void FrameTest::Start() {
    frame = std::make_unique<ui::TframeMail>();
    frame->SetJournal(&journal);
    frame->Dialogs.MessageBox = [this](const std::string& text, const std::string& title, unsigned) {
        asked.push_back(Cp1251ToUtf8(title) + "|" + Cp1251ToUtf8(text));
        // With no queued answer every box is answered OK; otherwise answers are used in order, one
        // per box.
        if (answers.empty()) return static_cast<int>(ui::kIdOk);
        const int a = answers.front();
        answers.pop_front();
        return a;
    };
    frame->Dialogs.InputText = [this](const std::string&, const std::string&, std::string& value) {
        // An empty folderName makes the input box report a cancel, and the frame creates nothing.
        value = W(folderName);
        return !folderName.empty();
    };
    frame->Dialogs.OpenFile = [this](const std::string& path, std::string&) {
        opened.push_back(path);
        return true;
    };
    // The save dialog always "chooses" saveTo, whatever name and filter the frame offers.
    frame->Dialogs.SaveFileName = [this](const std::string&, const std::string&) { return saveTo; };
    frame->SetDataBase(&db);
    frame->resize(1000, 700);
    frame->show();
    frame->SetUser(0);
}

void FrameTest::TearDown() {
    // Jobs are stopped before the frame is destroyed, so none of them runs against a deleted
    // frame.
    if (frame) frame->StopJobs();
    frame.reset();
}

QModelIndex FrameTest::Node(std::int64_t folderId) const { return frame->Tree().Model().FindFolder(folderId); }

void FrameTest::FocusFolder(std::int64_t folderId) {
    frame->Tree().setCurrentIndex(Node(folderId));
    // The folder's list loads when the frame's folder timer fires, so the wait ends once that
    // timer has stopped.
    ProcessEventsUntil([&] { return !frame->FolderTimer().isActive(); });
}

void FrameTest::FocusMessage(std::int64_t messageId) {
    ui::TMessageListPane& list = frame->List();
    const int row = list.Model().FindRow(messageId, 100000);
    ASSERT_GE(row, 0) << messageId;
    // Making the subject cell current selects the message; the preview follows later, on its own
    // delay.
    list.setCurrentIndex(list.Model().index(row, mail::kColSubj));
}

std::vector<std::string> FrameTest::NodeTexts() const {
    std::vector<std::string> out;
    const ui::TFolderTreeModel& model = frame->Tree().Model();
    for (const QModelIndex& i : model.AllNodes()) out.push_back(model.data(i).toString().toStdString());
    return out;
}

std::vector<std::string> FrameTest::Subjects() const {
    std::vector<std::string> out;
    const ui::TMessageListModel& model = frame->List().Model();
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(Cp1251ToUtf8(model.Row(r)->Subj));
    return out;
}

}  // namespace qb::test
