#pragma once
// A mail frame over a fresh store, shown on the offscreen platform, whose questions are
// answered by the test and whose journal lines are collected.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/MailRows.h"
#include "support/TestStore.h"
#include "ui/base/Journal.h"
#include "ui/mail/FrameMail.h"

namespace qb::test {

class LinesJournal : public ui::IJournal {
public:
    void AddLine(const std::string& text) override;
    void ShowJournal() override {}
    // The lines so far, in UTF-8.
    std::vector<std::string> Lines();

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class FrameTest : public StoreTest {
protected:
    // Makes the frame and shows user 0's mailboxes.
    void Start();
    void TearDown() override;

    QModelIndex Node(std::int64_t folderId) const;
    // Makes the folder's node current and waits for its list.
    void FocusFolder(std::int64_t folderId);
    // Makes the message's row current (the preview follows 200 ms later).
    void FocusMessage(std::int64_t messageId);
    // Every node's text in the tree's full order (UTF-8).
    std::vector<std::string> NodeTexts() const;
    // The subjects of the list's rows read so far (UTF-8).
    std::vector<std::string> Subjects() const;
    std::int64_t Scalar(const std::string& sql) { return QueryInt(db, sql); }

    // Message boxes shown as "title|text" (UTF-8); answered from `answers` (OK when empty).
    std::vector<std::string> asked;
    std::deque<int> answers;
    std::string folderName;  // what the input box answers; empty: cancelled
    std::vector<std::string> opened;
    std::string saveTo;
    LinesJournal journal;
    std::unique_ptr<ui::TframeMail> frame;
};

}  // namespace qb::test
