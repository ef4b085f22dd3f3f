#include "ui/mail/ReceiveAllWalk.h"

#include "text/Cp1251.h"
#include "ui/base/JournalLines.h"
#include "ui/mail/FrameMail.h"

namespace qb::ui {

TReceiveAllWalk::TReceiveAllWalk(TframeMail& frame, bool byTimer) : frame_(frame), byTimer_(byTimer) {
    frame_.CopyReceiveSettings(client_);
    worker_ = std::make_unique<TGetMailThread>(*this, client_, *frame_.DataBase(), frame_.UserID());
}

TReceiveAllWalk::~TReceiveAllWalk() {
    worker_->Stop();
    worker_.reset();
    client_.WaitForJobs();
}

void TReceiveAllWalk::Start() { worker_->Start(); }

void TReceiveAllWalk::Stop() { worker_->Stop(); }

bool TReceiveAllWalk::SetupBoxForReceive(int64_t boxId) {
    if (!frame_.BeginReceive(boxId)) {
        frame_.addJournalLine(BoxStatusLine(boxId, W("Получение почты этого ящика уже выполняется")));
        return false;
    }
    frame_.prepareSorter(engine_, boxId, true);
    if (frame_.prepareClient(client_, engine_, boxId, byTimer_)) return true;
    frame_.EndReceive(boxId);
    return false;
}

void TReceiveAllWalk::BoxReceived(int64_t boxId) { frame_.EndReceive(boxId); }

void TReceiveAllWalk::WalkEnded(const std::string& error) {
    // What ended the walk early (the list of mailboxes could not be read, a receive
    // that could not begin) is the walk's own error: no job reported it.
    if (!error.empty()) frame_.addJournalLine(error);
    ended_ = true;
    frame_.walkEnded(this);
}

}  // namespace qb::ui
