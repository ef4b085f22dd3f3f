// Times hostile input that once took minutes or gigabytes, one case per run so that the
// peak memory printed is that case's own:
//
//   bench_hostile_input html      HTML to text of 120 KB of "<div/>" and of 1.2 MB of
//                                 stray end tags
//   bench_hostile_input pattern   "(a+)+$" searched in a body of 1,000 lines "aaa...ab"
//   bench_hostile_input names     20,000 attachments of one name written in rename mode

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "mime/HtmlToText.h"
#include "rules/ConditionPattern.h"
#include "rules/FilterEngineExtract.h"
#include "text/Error.h"

namespace {

std::string Repeat(const std::string& unit, int times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

void Time(const char* name, const std::function<std::string()>& work) {
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-40s %8.3f s  peak %7.1f MB  %s\n", name, seconds, usage.ru_maxrss / 1024.0, outcome.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "html") {
        const std::string divs = "<html><body>" + Repeat("<div/>", 20000) + "end";
        Time("html: 120 KB of <div/>", [&] { return std::to_string(qb::mime::HtmlToText(divs).size()) + " bytes"; });
        const std::string stray = "<html><body>" + Repeat("<div>", 100) + Repeat("</p>", 300000);
        Time("html: 1.2 MB of stray end tags", [&] { return std::to_string(qb::mime::HtmlToText(stray).size()) + " bytes"; });
    } else if (what == "pattern") {
        const std::string body = Repeat(std::string(18, 'a') + "b\r\n", 1000);
        Time("pattern: (a+)+$ on 1,000 lines", [&] {
            try {
                return std::string(qb::ConditionPattern("(a+)+$").Matches(body) ? "match" : "no match");
            } catch (const qb::Error&) {
                return std::string("cut off (an evaluation error)");
            }
        });
    } else if (what == "names") {
        const auto folder = std::filesystem::temp_directory_path() / ("qb-bench-names-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        Time("names: 20,000 attachments of one name", [&] {
            qb::TAttachmentFolder out(folder.string());
            std::string last;
            for (int i = 0; i < 20000; ++i) last = out.Write("report.pdf", "x", qb::ecRename);
            return "last " + last;
        });
        std::filesystem::remove_all(folder);
    } else {
        std::fprintf(stderr, "usage: bench_hostile_input html|pattern|names\n");
        return 2;
    }
    return 0;
}
