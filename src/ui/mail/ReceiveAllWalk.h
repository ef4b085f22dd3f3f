#pragma once
// One receive of every mailbox of the mail frame's user ("Получить почту(все ящики)" and
// the automatic check): the receive-all worker with a mail client and a sorting engine
// of its own, made from the frame's, so that the walk never sees its mailbox or events
// changed by another command. For each mailbox, on the UI thread, the frame claims it
// (a mailbox being received already is passed over with a journal line), points the
// walk's engine and client at it and reads its settings; a mailbox whose settings cannot
// be read is skipped and reported, in a message box when the user asked for the walk
// and in the journal when the timer did.

#include <cstdint>
#include <memory>
#include <string>

#include "rules/FilterEngine.h"
#include "transport/GetMailThread.h"
#include "transport/MailClient.h"

namespace qb::ui {

class TframeMail;

class TReceiveAllWalk : public IReceiveAllHost {
public:
    // `byTimer`: reports go to the journal only.
    TReceiveAllWalk(TframeMail& frame, bool byTimer);
    // Stops the walk and waits for its thread; the UI thread must have seen Ended()
    // first, or the worker may be waiting for it.
    ~TReceiveAllWalk() override;
    TReceiveAllWalk(const TReceiveAllWalk&) = delete;
    TReceiveAllWalk& operator=(const TReceiveAllWalk&) = delete;

    void Start();
    // No further mailbox is set up; the receive under way is cancelled.
    void Stop();
    // The worker has done its last hand-over to the UI thread.
    bool Ended() const { return ended_; }

    bool SetupBoxForReceive(int64_t boxId) override;
    void BoxReceived(int64_t boxId) override;
    void WalkEnded(const std::string& error) override;

private:
    TframeMail& frame_;
    bool byTimer_;
    bool ended_ = false;
    TMailClient client_;
    TFilterEngine engine_;
    std::unique_ptr<TGetMailThread> worker_;
};

}  // namespace qb::ui
