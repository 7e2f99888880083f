#include "Core/SelfTest/EngineSelfTest.h"

#include "Core/Completion/Sanitizer.h"
#include "Core/Local/ContinuationFilter.h"
#include "Core/Local/LocalLLM.h"
#include "Core/Local/LocalPrompt.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/TokenHealing.h"
#include "Core/SelfTest/SelfTest.h"
#include "Runtime/Memory.h"
#include "Support/TextUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace moxly {

namespace {

using Clock = std::chrono::steady_clock;
using Sample = EngineSelfTest::Sample;

constexpr auto kShort = CompletionLength::short_;

// The fixed inputs of the mode.
const QStringList& healingPrompts()
{
    static const QStringList prompts = {
        QStringLiteral("App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui"),
        QStringLiteral("App: Notes\n\nRemember to buy "),
        QStringLiteral("App: Notes\n\nThanks!"),
        QStringLiteral(u"App: Notes\n\nGreat job 🎉"),
        QStringLiteral(u"App: Notes\n\nCafé au lait, très bi"),
        QString(),
    };
    return prompts;
}

struct Situation {
    QString app;
    QString textBefore;
    std::optional<QString> windowTitle;
};

const std::vector<Situation>& situations()
{
    static const std::vector<Situation> list = {
        {QStringLiteral("Mail"), QStringLiteral("Hey Velka, thanks for getting back to me so qui"),
         QStringLiteral("Quarterly planning")},
        {QStringLiteral("Notes"), QStringLiteral("Remember to buy "), QStringLiteral("Groceries")},
        {QStringLiteral("Slack"), QStringLiteral("can you send me the latest versi"), QStringLiteral("#eng")},
        {QStringLiteral("Messages"), QStringLiteral("Another place you can get real insight is Europ"), std::nullopt},
        {QStringLiteral("Notes"), QStringLiteral("I think we should"), std::nullopt},
        {QStringLiteral("Notes"), QStringLiteral(u"Great job on the launch 🎉 "), std::nullopt},
        {QStringLiteral("Notes"), QString(), std::nullopt},
    };
    return list;
}

const QString kCacheBase = QStringLiteral("App: Notes\nWindow: Draft\n\nThanks for the update on the quarterly roadmap. "
                                          "I wanted to follow up on the hiring plan and the");
const QStringList kCacheSuffixes = {QStringLiteral(" budget"), QStringLiteral(" budget for"),
                                    QStringLiteral(" budget for next qu"),
                                    QStringLiteral(" budget for next quarter, which")};
const QString kCancelSuffix = QStringLiteral(" budget for next");
const QString kAfterCancel = QStringLiteral("App: Notes\nWindow: Draft\n\nThanks for the update on the quarterly "
                                            "roadmap. I wanted to follow up on the hiring plan and the budget for "
                                            "next quarter");

QString fixed(double value, int decimals) { return QString::asprintf("%.*f", decimals, value); }

constexpr auto wholeMs = &SelfTest::wholeMs;
constexpr auto boolText = &SelfTest::boolText;

std::optional<LocalGeneration> tryGenerate(LocalLLM& llm, const QString& prompt, int maxTokens,
                                           CompletionLength length, bool stopRules,
                                           const LocalLLMInterface::CancelCheck& isCancelled = {})
{
    try {
        return llm.generate(prompt, maxTokens, length, stopRules, isCancelled);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// MARK: Part one: load, healing, samples, cache consistency

void reportLoad(LocalLLM& llm, Clock::time_point start, uint64_t rssBefore)
{
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    SelfTest::print(QStringLiteral("RESULT load_total_s=") + fixed(total, 2) + QStringLiteral("  (weights+tokenizer ")
                    + fixed(llm.loadSeconds(), 2) + QStringLiteral("s, then token table ")
                    + fixed(llm.tableSeconds(), 2) + QStringLiteral("s, then warm-up generations)"));
    SelfTest::print(QStringLiteral("RESULT token_table_ids=") + QString::number(llm.tokenTableCount())
                    + QStringLiteral(" trimmable_cache=") + boolText(llm.isCacheTrimmable()));
    SelfTest::print(QStringLiteral("RESULT weights_active_mem=") + EngineSelfTest::megabytes(rt::Memory::activeBytes())
                    + QStringLiteral("  rss_after_load=") + EngineSelfTest::megabytes(EngineSelfTest::residentBytes())
                    + QStringLiteral(" (before load ") + EngineSelfTest::megabytes(rssBefore) + u')');
}

void reportHealing(LocalLLM& llm)
{
    SelfTest::print(QStringLiteral("== healing with the real tokenizer"));
    for (const QString& prompt : healingPrompts()) {
        const HealPlan plan = llm.plan(prompt);
        const QString decoded = llm.decode(plan.tokens);
        SelfTest::print(QStringLiteral("  ") + TextUtil::suffix(SelfTest::quoted(prompt), 48)
                        + QStringLiteral("  ->  heal=") + SelfTest::quoted(SelfTest::described(plan.healPrefix))
                        + QStringLiteral(" tokens=") + QString::number(plan.tokens.size()) + QStringLiteral(" tail=")
                        + SelfTest::quoted(TextUtil::suffix(decoded, 14)));
    }
}

void reportSamples(LocalLLM& llm)
{
    SelfTest::print(QStringLiteral("== sample completions (header + healing + filter)"));
    for (const Situation& s : situations()) {
        const std::optional<QString> bundleID =
            s.app == QLatin1String("Mail") ? std::optional<QString>(QStringLiteral("com.apple.mail")) : std::nullopt;
        const QString prompt =
            LocalPrompt::header(s.app, bundleID, s.windowTitle, {}, std::nullopt) + LocalPrompt::window(s.textBefore);
        const auto g = tryGenerate(llm, prompt, 10, kShort, true);
        if (!g) {
            SelfTest::print(QStringLiteral("  generate failed"));
            continue;
        }
        const auto filtered = ContinuationFilter::finish(g->text, g->healPrefix, s.textBefore, std::nullopt, kShort).text;
        const std::optional<QString> cleaned =
            filtered ? Sanitizer::clean(*filtered, s.textBefore, QString(), kShort) : std::nullopt;
        SelfTest::print(QStringLiteral("  ") + SelfTest::quoted(s.textBefore) + QStringLiteral(" -> raw=")
                        + SelfTest::quoted(g->text) + QStringLiteral(" heal=") + SelfTest::described(g->healPrefix)
                        + QStringLiteral(" filtered=") + SelfTest::quoted(SelfTest::described(filtered))
                        + QStringLiteral(" final=") + SelfTest::quoted(SelfTest::described(cleaned))
                        + QStringLiteral(" [") + wholeMs(g->totalMs) + QStringLiteral(" ms (plan ") + wholeMs(g->planMs)
                        + QStringLiteral(", prefill ") + wholeMs(g->prefillMs) + QStringLiteral(", ttft ")
                        + wholeMs(g->firstTokenMs) + QStringLiteral(", decode ") + wholeMs(g->decodeMs)
                        + QStringLiteral(", build ") + wholeMs(g->buildMs) + QStringLiteral(", wait ")
                        + wholeMs(g->waitMs) + QStringLiteral("), reused ") + QString::number(g->reusedTokens)
                        + u'/' + QString::number(g->promptTokens) + QStringLiteral(", ")
                        + QString::number(g->generatedTokens) + QStringLiteral(" tok]"));
    }
}

// Every cache layer's offset equals the model's count of cached tokens.
void checkOffsets(LocalLLM& llm, const QString& name)
{
    const std::vector<int64_t> offsets = llm.cacheOffsets();
    const int64_t cached = llm.cachedTokenCount();
    const bool ok = std::all_of(offsets.begin(), offsets.end(), [&](int64_t o) { return o == cached; });
    SelfTest::check(ok, name, [&] {
        const std::set<int64_t> distinct(offsets.begin(), offsets.end());
        QStringList parts;
        for (int64_t o : distinct)
            parts.append(QString::number(o));
        return u'[' + parts.join(QStringLiteral(", ")) + QStringLiteral("] vs ") + QString::number(cached);
    });
}

void checkCache(LocalLLM& llm)
{
    SelfTest::print(QStringLiteral("== KV cache consistency"));
    int compared = 0;
    int matching = 0;
    for (qsizetype i = 0; i < kCacheSuffixes.size(); ++i) {
        const QString& suffix = kCacheSuffixes[i];
        tryGenerate(llm, kCacheBase, 6, kShort, false);
        const auto warm = tryGenerate(llm, kCacheBase + suffix, 8, kShort, false);
        if (!warm)
            continue;
        llm.debugResetCache();
        const auto cold = tryGenerate(llm, kCacheBase + suffix, 8, kShort, false);
        if (!cold)
            continue;
        ++compared;
        if (warm->text == cold->text)
            ++matching;
        checkOffsets(llm, QStringLiteral("cache offsets == cached token count after request (")
                              + TextUtil::suffix(SelfTest::quoted(suffix), 18) + u')');
        SelfTest::check(i == 0 || warm->reusedTokens >= 1,
                        QStringLiteral("prefix reused on warm request (%1 of %2 tokens)")
                            .arg(warm->reusedTokens)
                            .arg(warm->promptTokens));
    }
    SelfTest::check(matching >= compared - 1,
                    QStringLiteral("warm == cold output on %1/%2 prompts (bf16 chunking noise allowed on one)")
                        .arg(matching)
                        .arg(compared));
}

void checkCancellation(LocalLLM& llm, const EngineSelfTest::Options& options)
{
    std::atomic<bool> cancel{false};
    LocalLLMInterface::CancelCheck isCancelled;
    if (options.cancelAfterTokens) {
        // Asked once before the work and once after each kept token.
        isCancelled = [calls = 0, k = *options.cancelAfterTokens]() mutable { return calls++ >= k; };
    } else {
        isCancelled = [&cancel] { return cancel.load(); };
    }
    auto task = std::async(std::launch::async, [&] {
        return tryGenerate(llm, kCacheBase + kCancelSuffix, 20, CompletionLength::long_, false, isCancelled);
    });
    if (!options.cancelAfterTokens) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        cancel.store(true);
    }
    const std::optional<LocalGeneration> result = task.get();
    SelfTest::print(QStringLiteral("  cancelled run: cancelled=") + boolText(result && result->cancelled)
                    + QStringLiteral(" generated=") + QString::number(result ? result->generatedTokens : -1));
    checkOffsets(llm, QStringLiteral("cache consistent right after a cancelled request"));

    const auto after = tryGenerate(llm, kAfterCancel, 8, kShort, false);
    llm.debugResetCache();
    const auto rebuilt = tryGenerate(llm, kAfterCancel, 8, kShort, false);
    const auto textOf = [](const std::optional<LocalGeneration>& g) {
        return g ? std::optional<QString>(g->text) : std::nullopt;
    };
    SelfTest::check(textOf(after) == textOf(rebuilt), QStringLiteral("request after cancellation matches a cold rebuild"),
                    [&] { return SelfTest::described(textOf(after)) + QStringLiteral(" vs ")
                                 + SelfTest::described(textOf(rebuilt)); });
}

// MARK: Part two: evaluation file

int finish()
{
    SelfTest::printSummary();
    return SelfTest::failed > 0 ? 1 : 0;
}

double mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

void measureLatency(LocalLLM& llm, const std::vector<Sample>& set)
{
    SelfTest::print(QStringLiteral("== latency: simulated keystroke on %1 situations (8 greedy tokens, no early stop; "
                                   "healing + mask inside the timed region)")
                        .arg(set.size()));
    std::vector<double> warm, warmFirst, reuse, cold, coldFirst;
    for (size_t i = 0; i < set.size(); ++i) {
        const Sample& s = set[i];
        const QString head = EngineSelfTest::header(s);
        const QString full = head + s.prefix;
        llm.debugResetCache();
        tryGenerate(llm, head + EngineSelfTest::previousKeystrokePrefix(s.prefix, i), 8, kShort, false);
        if (const auto g = tryGenerate(llm, full, 8, kShort, false)) {
            warm.push_back(g->totalMs);
            warmFirst.push_back(g->firstTokenMs);
            reuse.push_back(double(g->reusedTokens) / double(std::max(1, g->promptTokens)));
        }
        llm.debugResetCache();
        if (const auto g = tryGenerate(llm, full, 8, kShort, false)) {
            cold.push_back(g->totalMs);
            coldFirst.push_back(g->firstTokenMs);
        }
    }
    using E = EngineSelfTest;
    SelfTest::print(QString::asprintf("RESULT warm_8tok_ms median=%.1f p95=%.1f  (ttft median %.1f)  prefix reuse "
                                      "%.0f%% of prompt tokens",
                                      E::median(warm), E::p95(warm), E::median(warmFirst), E::median(reuse) * 100));
    SelfTest::print(QString::asprintf("RESULT cold_8tok_ms median=%.1f p95=%.1f  (ttft median %.1f)", E::median(cold),
                                      E::p95(cold), E::median(coldFirst)));
}

QJsonArray measureAccuracy(LocalLLM& llm, const std::vector<Sample>& set, const QString& evalPath)
{
    SelfTest::print(QStringLiteral("== accuracy: %1 cases from %2, header + healing + stop rules, 10 tokens, "
                                   "char-overlap like the report")
                        .arg(set.size())
                        .arg(QFileInfo(evalPath).fileName()));
    llm.debugResetCache();
    std::vector<double> all, mid, boundary;
    int discarded = 0;
    QJsonArray rows;
    for (const Sample& s : set) {
        const auto g = tryGenerate(llm, EngineSelfTest::header(s) + s.prefix, 10, kShort, true);
        if (!g)
            continue;
        const bool healed = g->healPrefix && g->text.startsWith(*g->healPrefix);
        const QString continuation = healed ? g->text.mid(g->healPrefix->size()) : g->text;
        const QString cut = ContinuationFilter::truncate(continuation);
        const double frac = EngineSelfTest::overlapScore(continuation, s.truth3);
        all.push_back(frac);
        (s.kind == QLatin1String("mid") ? mid : boundary).push_back(frac);
        const bool dropped = !ContinuationFilter::finish(g->text, g->healPrefix, s.prefix, std::nullopt, kShort).text;
        if (dropped)
            ++discarded;
        rows.append(QJsonObject{{QStringLiteral("id"), QJsonValue(qint64(s.id))},
                                {QStringLiteral("kind"), s.kind},
                                {QStringLiteral("cut"), cut},
                                {QStringLiteral("frac"), frac},
                                {QStringLiteral("discarded"), dropped}});
    }
    SelfTest::print(QString::asprintf("RESULT accuracy_char_overlap all=%.1f%% mid-word=%.1f%% boundary=%.1f%% (n=%d)  "
                                      "discarded_by_filter=%d/%d",
                                      mean(all) * 100, mean(mid) * 100, mean(boundary) * 100, int(all.size()),
                                      discarded, int(set.size())));
    return rows;
}

void reportMemory()
{
    using E = EngineSelfTest;
    SelfTest::print(QStringLiteral("RESULT memory rss_now=") + E::megabytes(E::residentBytes())
                    + QStringLiteral(" rss_peak=") + E::megabytes(E::peakResidentBytes())
                    + QStringLiteral(" mlx_active=") + E::megabytes(rt::Memory::activeBytes())
                    + QStringLiteral(" mlx_peak=") + E::megabytes(rt::Memory::peakBytes())
                    + QStringLiteral(" mlx_cache=") + E::megabytes(rt::Memory::cacheBytes()));
}

// A plain write over whatever is there; a failure goes unreported.
void writeRows(const QString& path, const QJsonArray& rows)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(rows).toJson(QJsonDocument::Indented));
}

template <typename T>
std::vector<T> pick(const std::vector<T>& items, const std::vector<size_t>& positions)
{
    std::vector<T> out;
    out.reserve(positions.size());
    for (size_t p : positions)
        out.push_back(items[p]);
    return out;
}

int evaluate(LocalLLM& llm, const std::optional<QString>& evalPath, const std::optional<QString>& outPath,
             int64_t cases)
{
    const auto samples = evalPath ? EngineSelfTest::readSamples(*evalPath) : std::nullopt;
    if (!samples) {
        SelfTest::print(QStringLiteral("(no --eval file: skipping latency/accuracy)"));
        return finish();
    }
    const auto accuracySet = pick(*samples, EngineSelfTest::accuracyPositions(samples->size(), cases));
    const auto latencySet = pick(accuracySet, EngineSelfTest::latencyPositions(accuracySet.size()));
    measureLatency(llm, latencySet);
    const QJsonArray rows = measureAccuracy(llm, accuracySet, *evalPath);
    reportMemory();
    if (outPath)
        writeRows(*outPath, rows);
    llm.unload();
    using E = EngineSelfTest;
    SelfTest::print(QStringLiteral("RESULT memory after unload: mlx_active=") + E::megabytes(rt::Memory::activeBytes())
                    + QStringLiteral(" mlx_cache=") + E::megabytes(rt::Memory::cacheBytes()) + QStringLiteral(" rss=")
                    + E::megabytes(E::residentBytes()));
    return finish();
}

// A string member, or none when absent or of another type.
std::optional<QString> stringOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// MARK: The mode

int EngineSelfTest::run(const QString& dir, const std::optional<QString>& evalPath,
                        const std::optional<QString>& outPath, int64_t cases, const Options& options)
{
    SelfTest::passed = 0;
    SelfTest::failed = 0;
    LocalLLM llm;
    const uint64_t rssBefore = residentBytes();
    const Clock::time_point start = Clock::now();
    const int64_t cacheLimit = ModelCatalog::physicalRAMGB() < 9 ? 128LL << 20 : 256LL << 20;
    try {
        llm.load(dir, cacheLimit);
    } catch (const std::exception& e) {
        SelfTest::print(QStringLiteral("LOAD FAILED: ") + SelfTest::described(e));
        return 2;
    }
    reportLoad(llm, start, rssBefore);
    reportHealing(llm);
    reportSamples(llm);
    checkCache(llm);
    checkCancellation(llm, options);
    return evaluate(llm, evalPath, outPath, std::max<int64_t>(0, cases));
}

// MARK: Evaluation file and sample sets

std::optional<std::vector<EngineSelfTest::Sample>> EngineSelfTest::readSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeSamples(file.readAll());
}

std::optional<std::vector<EngineSelfTest::Sample>> EngineSelfTest::decodeSamples(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<Sample> samples;
    for (const QJsonValue& item : doc.array()) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject o = item.toObject();
        const QJsonValue id = o.value(QLatin1String("id"));
        // A whole number: the two fallbacks agree only when the value is one.
        if (!id.isDouble() || id.toInteger(0) != id.toInteger(1))
            return std::nullopt;
        const auto cat = stringOf(o, "cat"), app = stringOf(o, "app"), window = stringOf(o, "window"),
                   kind = stringOf(o, "kind"), prefix = stringOf(o, "prefix"), truth3 = stringOf(o, "truth3");
        if (!cat || !app || !window || !kind || !prefix || !truth3)
            return std::nullopt;
        samples.push_back({id.toInteger(), *cat, *app, *window, *kind, *prefix, *truth3});
    }
    return samples;
}

std::vector<size_t> EngineSelfTest::accuracyPositions(size_t n, int64_t cases)
{
    std::vector<size_t> out;
    if (cases <= 0)
        return out;
    const uint64_t c = uint64_t(cases);
    const size_t step = c <= n ? size_t((n / c) | 1) : 1;
    for (size_t p = 0; p < n && out.size() < c; p += step)
        out.push_back(p);
    return out;
}

std::vector<size_t> EngineSelfTest::latencyPositions(size_t m)
{
    const size_t step = m < 100 ? 1 : ((m / 100) | 1);
    std::vector<size_t> out;
    for (size_t p = 0; p < m; p += step)
        out.push_back(p);
    return out;
}

QString EngineSelfTest::header(const Sample& sample)
{
    if (sample.app == QLatin1String("Mail"))
        return QStringLiteral("App: Mail\nSubject: ") + sample.window + QStringLiteral("\n\n");
    return QStringLiteral("App: ") + sample.app + QStringLiteral("\nWindow: ") + sample.window + QStringLiteral("\n\n");
}

QString EngineSelfTest::previousKeystrokePrefix(const QString& prefix, size_t position)
{
    const qsizetype count = TextUtil::characterCount(prefix);
    const qsizetype d = std::min<qsizetype>(qsizetype(position % 3) + 1, std::max<qsizetype>(0, count - 3));
    return TextUtil::dropLast(prefix, d);
}

double EngineSelfTest::overlapScore(const QString& continuation, const QString& truth)
{
    const QStringList cut = SelfTest::characters(ContinuationFilter::truncate(continuation));
    const QStringList reference = SelfTest::characters(ContinuationFilter::truncate(truth));
    return double(TokenHealing::commonPrefixLength(cut, reference)) / double(std::max<qsizetype>(1, reference.size()));
}

// MARK: Statistics and memory

double EngineSelfTest::median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double EngineSelfTest::p95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(std::floor(double(values.size()) * 0.95)));
    return values[at];
}

QString EngineSelfTest::megabytes(uint64_t bytes)
{
    return QString::asprintf("%.0f MB", double(bytes) / 1048576.0);
}

uint64_t EngineSelfTest::residentBytes()
{
    // statm: total program size, then resident pages.
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? resident * uint64_t(page) : 0;
}

uint64_t EngineSelfTest::peakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return uint64_t(usage.ru_maxrss) * 1024; // kibibytes on Linux
}

} // namespace moxly
