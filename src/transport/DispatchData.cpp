/*
 * Turns the "headers" array of a listing result into dispatcher rows and gives named access to
 * each row's three flags. Only the number, the read flag and the three text fields come from the
 * result; the receive and delete flags keep their zero defaults.
 */
#include "transport/DispatchData.h"

#include <nlohmann/json.hpp>

#include "transport/ListingJob.h"

namespace qb {

// Delete breaks out of the switch to the final return, so every path of the function returns a
// reference.
uint8_t& TDispatchData::Flag(TDispatchFlag flag) {
    switch (flag) {
        case TDispatchFlag::Read: return ReadFlag;
        case TDispatchFlag::Receive: return ReceiveFlag;
        case TDispatchFlag::Delete: break;
    }
    return DeleteFlag;
}

std::vector<TDispatchData> DispatchRowsOf(const nlohmann::json& result) {
    std::vector<TDispatchData> rows;
    // A result that is not an object, or has no "headers" array, gives no rows rather than an
    // error.
    if (!result.is_object()) return rows;
    const auto headers = result.find(listing::kHeaders);
    if (headers == result.end() || !headers->is_array()) return rows;
    rows.reserve(headers->size());
    for (const nlohmann::json& e : *headers) {
        // nlohmann's value() throws when an element is not an object or a present key has the
        // wrong type.
        TDispatchData& row = rows.emplace_back();
        row.Number = e.value(listing::kNumber, 0);
        // Any non-zero read value becomes 1, so the flag holds only 0 or 1.
        row.ReadFlag = e.value(listing::kRead, 0) != 0 ? 1 : 0;
        row.FromMail = e.value(listing::kFromMail, std::string());
        row.ToMail = e.value(listing::kToMail, std::string());
        row.Subject = e.value(listing::kSubject, std::string());
    }
    return rows;
}

}  // namespace qb
