#pragma once
// The record of one received message as it was stored: filled by the import, handed
// to the per-message listeners before the message is sorted.

#include <cstdint>
#include <string>

#include "text/DateTime.h"

namespace qb {

struct TZOLTMessage {
    int64_t Id = 0;            // the new ZOLT$MESSAGES.ID
    std::string FromEmail;     // FROMEMAIL as stored
    std::string ToEmail;       // TOEMAIL as stored: one item per line, each ended by CR LF
    std::string Subject;       // SUBJ as stored
    TDateTime CreateDate = 0;  // CREATEDT as stored (0 = 30.12.1899 00:00 without a Date)
    int32_t Size = 0;          // MSGSIZE as stored
    std::string Body;          // MSGBODY as stored
    std::string MsgId;         // MSGID as stored
    std::string Uidl;          // MSGUIDL as stored
};

}  // namespace qb
