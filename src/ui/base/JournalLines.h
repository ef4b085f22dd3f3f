#pragma once
// The texts of the status journal's lines (without the time stamp), in Windows-1251.

#include <cstdint>
#include <string>

namespace qb::ui {

std::string BoxStartedLine(std::int64_t boxId);
std::string BoxFinishedLine(std::int64_t boxId);
std::string BoxStatusLine(std::int64_t boxId, const std::string& text);
// A message received: its From, Subject and size as the receive stored them.
std::string FetchLine(const std::string& from, const std::string& subject, std::int64_t size);
// A message sorted by the rule captioned `rule`.
std::string FilteredLine(const std::string& from, const std::string& subject, std::int64_t size,
                         const std::string& rule);

}  // namespace qb::ui
