#pragma once
// TDispatchData: one row of the mail dispatcher, made from one element of a listing
// result (ListingJob.h). The three flags live only in the window's rows.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qb {

enum class TDispatchFlag { Read, Receive, Delete };

struct TDispatchData {
    int32_t Number = 0;
    uint8_t ReadFlag = 0;
    uint8_t ReceiveFlag = 0;
    uint8_t DeleteFlag = 0;
    std::string FromMail;  // Windows-1251
    std::string ToMail;
    std::string Subject;

    uint8_t& Flag(TDispatchFlag flag);
    uint8_t Flag(TDispatchFlag flag) const { return const_cast<TDispatchData*>(this)->Flag(flag); }
};

// One row per element of the result's "headers", in order; none without "headers". The
// receive and delete flags start clear whatever the element says.
std::vector<TDispatchData> DispatchRowsOf(const nlohmann::json& result);

}  // namespace qb
