/*
 * Builds the status journal's line texts by joining fixed captions with the caller's values; the
 * caller's strings go in as given, so they must already be in the journal's code page.
 */
#include "ui/base/JournalLines.h"

#include "text/Cp1251.h"

namespace qb::ui {

namespace {
// Every mailbox line begins with this prefix; for example, box 7 gives "box_id=7".
std::string boxPrefix(std::int64_t boxId) { return "box_id=" + std::to_string(boxId); }
}  // namespace

std::string BoxStartedLine(std::int64_t boxId) { return boxPrefix(boxId) + W(" - начало работы"); }

std::string BoxFinishedLine(std::int64_t boxId) { return boxPrefix(boxId) + W(" - конец работы"); }

std::string BoxStatusLine(std::int64_t boxId, const std::string& text) { return boxPrefix(boxId) + ": " + text; }

// The subject is wrapped in double quotes and the size is printed as a plain decimal byte count.
std::string FetchLine(const std::string& from, const std::string& subject, std::int64_t size) {
    return W("FETCH - Получено письмо от ") + from + W(", размер: ") + std::to_string(size) + W(" байт, тема: ") +
           "\"" + subject + "\"";
}

std::string FilteredLine(const std::string& from, const std::string& subject, std::int64_t size,
                         const std::string& rule) {
    return W("FILTR - Отсортировано письмо от ") + from + W(" с темой ") + "\"" + subject + "\"" + W(" размером ") +
           std::to_string(size) + W(" байт обработано правилом (") + "\"" + rule + "\")";
}

}  // namespace qb::ui
