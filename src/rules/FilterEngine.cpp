/*
 * Carries out the engine's calls through the single worker it owns. Prepare builds and opens a new
 * worker before dropping the old one, and SortFolder and SortMessage share SortRows. SortRows
 * turns any std::exception into a status text and then signals Finished. Status and finish
 * callbacks pass through OnMain so a host can run them on its main thread, while filtered reports
 * are called directly.
 */
#include "rules/FilterEngine.h"

#include "text/Cp1251.h"

namespace qb {

namespace {
// "ОК" of the first is Cyrillic, "OK" of the second Latin; both are shown as they are.
constexpr const char* kPrepared = "Инициализация сортировщика писем - ОК";
constexpr const char* kSorted = "Сортировка писем - OK";
constexpr const char* kNoWorker = "Сортировщик писем не подготовлен";
}  // namespace

TFilterEngine::TFilterEngine() = default;

TFilterEngine::~TFilterEngine() { Stop(); }

void TFilterEngine::Prepare(int mode) {
    auto worker = std::make_unique<TFilterEngineThread>(*this, Database, mode);
    try {
        worker->OpenQueries(BoxID);
        if (mode == 0) ReportStatus(W(kPrepared));
    } catch (const std::exception& e) {
        ReportStatus(e.what());
    }
    // The old worker is flagged and freed only after the new one has tried OpenQueries. The new
    // one is kept even when that threw, and its SortRows retries the opening.
    Stop();
    worker_ = std::move(worker);
}

void TFilterEngine::SortFolder(std::int64_t folderId) { SortRows(folderId); }

void TFilterEngine::SortMessage(std::int64_t messageId) { SortRows(messageId); }

void TFilterEngine::Stop() {
    if (!worker_) return;
    worker_->Terminated = true;
    worker_.reset();
}

void TFilterEngine::SortRows(std::int64_t id) {
    try {
        if (!worker_) throw Error(W(kNoWorker));
        worker_->SortRows(id);
        // Only folder mode reports success; single-message mode stays quiet on each message.
        if (worker_->Mode() == 0) ReportStatus(W(kSorted));
    } catch (const std::exception& e) {
        ReportStatus(e.what());
    }
    Finished();
}

void TFilterEngine::ReportStatus(const std::string& text) {
    // The lambda captures text by reference, which holds only while RunOnMainThread runs the call
    // before it returns.
    if (OnStatus) OnMain([&] { OnStatus(*this, text); });
}

void TFilterEngine::ReportFiltered(TFilterInfo& info) {
    if (OnFiltered) OnFiltered(*this, info);
}

void TFilterEngine::Finished() {
    if (OnFinished) OnMain([&] { OnFinished(*this); });
}

void TFilterEngine::OnMain(const std::function<void()>& call) {
    if (RunOnMainThread)
        RunOnMainThread(call);
    else
        call();
}

}  // namespace qb
