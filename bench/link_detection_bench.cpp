// Link detection over what a chat shows: 10,000 message-sized texts, cold (worked
// out afresh) and from the cache; one 1 MiB text (2^20 UTF-16 code units) without
// any link; one as long full of near-links (addresses that just fail, and runs that
// would cost the square of their length to a scanner that rereads them). Beside
// each 1 MiB case a plain linear pass over the same text, counting full stops
// with QString::indexOf, measured in the same run; the ratio is printed at the end.
// The 1 MiB cases should take under 50 ms each.
#include "domain/link_detection.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kChatTexts = 10000;
constexpr qsizetype kMiB = qsizetype(1) << 20;
// Decides only the word printed beside the time; going over it does not change the exit code.
constexpr double kBudgetMs = 50.0;

std::vector<QString> chatTexts() {
    const QStringList words = {
        QStringLiteral("привет"), QStringLiteral("как"), QStringLiteral("дела"), QStringLiteral("hello"),
        QStringLiteral("see"), QStringLiteral("you"), QStringLiteral("tomorrow"), QStringLiteral("at"),
        QStringLiteral("the"), QStringLiteral("office,"), QStringLiteral("ok."), QStringLiteral("😀"),
        QStringLiteral("👨‍👩‍👧"), QStringLiteral("(yes)"), QStringLiteral("meeting"), QStringLiteral("в"),
        QStringLiteral("10:30"), QStringLiteral("файл.txt"), QStringLiteral("thanks!"), QStringLiteral("…"),
    };
    const QStringList links = {
        QStringLiteral("https://example.com/docs/page?id=42"), QStringLiteral("github.com/zuno/app"),
        QStringLiteral("@alice_99"), QStringLiteral("me@mail.ru"), QStringLiteral("https://zuno.chat/join/AbC_1"),
        QStringLiteral("zuno://call/x-1"), QStringLiteral("(https://ru.wikipedia.org/wiki/Москва)."),
    };
    // The fixed seed gives every run of one build the same texts, so the cold and cached cases
    // work on the same list and results can be compared between runs.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> length(3, 40);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<QString> texts;
    texts.reserve(kChatTexts);
    for (int i = 0; i < kChatTexts; ++i) {
        QString text;
        // The length is drawn once per text, 3 to 40 pieces. With 21 pieces and a 2% chance each,
        // 0.98^21 is about 0.65, which leaves some 35% of such texts with a link.
        for (int w = length(random); w > 0; --w) {
            // About one text in three holds a link.
            const bool link = percent(random) < 2;
            text += link ? links[percent(random) % links.size()] : words[percent(random) % words.size()];
            text += u' ';
        }
        texts.push_back(text);
    }
    return texts;
}

// Repeats once more than the division gives, then cuts to the exact size: a piece of 3 for size 10
// is repeated 4 times to 12 and cut to 10. The piece must not be empty, as its length is the
// divisor. The last copy may be cut in mid-word.
QString repeatedTo(const QString& piece, qsizetype size) {
    return piece.repeated(size / piece.size() + 1).left(size);
}

// Built once and shared by the detection case and its baseline, so both scan the same string. It
// is passed as an argument, so the building is over before the timed loop starts.
const QString& plainMiB() {
    static const QString text = repeatedTo(
        QStringLiteral("Это обычный текст без ссылок: he wrote 3.14 and 1.2.3 and file.txt, then left… "
                       "Nothing here looks like an address (really). Ещё строка, и ещё одна.\n"),
        kMiB);
    return text;
}

const QString& nearLinksMiB() {
    static const QString text = repeatedTo(
        QStringLiteral("example.comx http:/x www.example file.txt me@alice x@y.z @ab @toolongname_toolongname_toolongname "
                       "http://intranet zuno://nothing/here/at/all ftp://example.com a..com -a.com mailto:x "
                       "xhttps://example.com https://a,b.com 1.2.3.4.5 a.b.c.d.e.f.g "
                       "http://a,http://a,http://a,http://a,zuno://x,zuno://x,a.com:1,a.com:1,"
                       "))))]]]]....,,,,!!!!@a@b@c@d a-b-c-d-e@f-g-h-i "),
        kMiB);
    return text;
}

// Calls findTextLinks(), which works each text out anew, where the cached case goes through
// detectTextLinks(). The total runs over all iterations and is divided by their number at the end.
void BM_ChatTextsCold(benchmark::State& state) {
    const std::vector<QString> texts = chatTexts();
    qsizetype found = 0;
    for (auto _ : state)
        for (const QString& text : texts)
            found += zuno::findTextLinks(text).size();
    benchmark::DoNotOptimize(found);
    state.counters["texts"] = double(texts.size());
    state.counters["links/iteration"] = double(found) / double(state.iterations());
}

// The cache holds 2,000 texts; these are all in it.
void BM_ChatTextsCached(benchmark::State& state) {
    std::vector<QString> texts = chatTexts();
    texts.resize(2000);
    // Fills the cache before the timing starts. A list longer than the cache would mix fresh
    // detection into the measured loop.
    for (const QString& text : texts)
        zuno::detectTextLinks(text);
    qsizetype found = 0;
    for (auto _ : state)
        for (const QString& text : texts)
            found += zuno::detectTextLinks(text).size();
    benchmark::DoNotOptimize(found);
    state.counters["texts"] = double(texts.size());
}

// One iteration is one pass over the whole text. The links counter shows how many links a pass
// finds, so a change in what is detected shows up beside the time.
void detectOnce(benchmark::State& state, const QString& text) {
    qsizetype found = 0;
    for (auto _ : state)
        found += zuno::findTextLinks(text).size();
    state.counters["links"] = double(found) / double(state.iterations());
}

void countFullStops(benchmark::State& state, const QString& text) {
    qsizetype stops = 0;
    for (auto _ : state) {
        // Goes on one past each hit and ends when indexOf returns -1. In "3.14." it stops at 1 and
        // 4.
        for (qsizetype at = text.indexOf(u'.'); at >= 0; at = text.indexOf(u'.', at + 1))
            ++stops;
        benchmark::DoNotOptimize(stops);
    }
}

// main() finds these results by function name and looks for the partner under the same name with
// "_Baseline" added, so a pair has to be renamed together, here and there.
void BM_PlainMiB(benchmark::State& state) { detectOnce(state, plainMiB()); }
void BM_PlainMiB_Baseline(benchmark::State& state) { countFullStops(state, plainMiB()); }
void BM_NearLinksMiB(benchmark::State& state) { detectOnce(state, nearLinksMiB()); }
void BM_NearLinksMiB_Baseline(benchmark::State& state) { countFullStops(state, nearLinksMiB()); }

// The reporter stores times in the unit set here, and main() reads them all as microseconds.
// Another unit on one of these lines would make its printed figures and ratio wrong.
BENCHMARK(BM_ChatTextsCold)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ChatTextsCached)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainMiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainMiB_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NearLinksMiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NearLinksMiB_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// Each benchmark's time per iteration in µs.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates and failed runs are left out. When a benchmark is repeated, the last
        // repetition overwrites the earlier ones. The runs are then passed on, so the usual
        // console table still appears.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                micros[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> micros;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& us = reporter.micros;
    for (const char* name : {"BM_ChatTextsCold", "BM_ChatTextsCached"}) {
        // A benchmark left out by a filter flag has no entry, and its line is simply not printed.
        if (const auto it = us.find(name); it != us.end()) {
            // Must match the number of texts the benchmark goes through per iteration: 20,000 µs
            // over 10,000 cold texts is 2 µs each.
            const int texts = std::string(name) == "BM_ChatTextsCold" ? kChatTexts : 2000;
            std::printf("%s: %.3f µs per text\n", name, it->second / texts);
        }
    }
    for (const std::string name : {"BM_PlainMiB", "BM_NearLinksMiB"}) {
        const auto detect = us.find(name);
        const auto baseline = us.find(name + "_Baseline");
        // Both halves of the pair are needed, and the baseline is the divisor of the ratio, so it
        // has to be above zero.
        if (detect == us.end() || baseline == us.end() || baseline->second <= 0)
            continue;
        // From microseconds to milliseconds: 30,000 µs is 30 ms and counts as under the budget;
        // against a baseline of 500 µs it prints x60.0.
        const double ms = detect->second / 1000;
        std::printf("%s: %.2f ms (%s %.0f ms), a plain pass %.3f ms, x%.1f\n", name.c_str(), ms,
                    ms < kBudgetMs ? "under" : "OVER", kBudgetMs, baseline->second / 1000, detect->second / baseline->second);
    }
    return 0;
}
