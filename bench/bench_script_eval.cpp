// Times the condition scripts the sorting engine runs: COUNT distinct generated
// expressions (integer, currency and date forms) each compiled and run once, then one
// parsed date condition run COUNT times.
//
//   bench_script_eval [COUNT]      (default 100000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/Script.h"

using Clock = std::chrono::steady_clock;

namespace {

// The three shapes of generated condition, with the message value varied.
std::string ConditionText(int i) {
    std::string v = std::to_string(i % 5000);
    switch (i % 3) {
    case 0: return "result := (" + v + " >= 10) and (" + v + " <= 2000);";
    case 1: return "result := " + v + ".25 > 1999.99;";
    default:
        return "result := (" + std::to_string(45000 + i % 1000) + ".43750000 >= strtodate('01.01.2024')) and (" +
               std::to_string(45000 + i % 1000) + ".43750000 <= strtodate('31.12.2024'));";
    }
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count <= 0) count = 100000;
    std::vector<std::string> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) texts.push_back(ConditionText(i));

    int matches = 0;
    auto start = Clock::now();
    for (const std::string& text : texts) matches += qb::ScriptValueToBool(qb::EvaluateScript(text, false));
    auto compiled = Clock::now() - start;

    qb::CompiledScript once(texts[2]);
    start = Clock::now();
    for (int i = 0; i < count; ++i) matches += qb::ScriptValueToBool(once.Run(false));
    auto ran = Clock::now() - start;

    std::printf("compile and run: %d scripts in %.1f ms, %.2f us each\n", count, Micros(compiled) / 1000,
                Micros(compiled) / count);
    std::printf("run parsed:      %d runs in %.1f ms, %.2f us each\n", count, Micros(ran) / 1000, Micros(ran) / count);
    std::printf("(%d true)\n", matches);
    return 0;
}
