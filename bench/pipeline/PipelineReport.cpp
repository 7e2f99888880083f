#include "PipelineReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace moxly::bench {

namespace {

constexpr double never = std::numeric_limits<double>::infinity();

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string ms(double v)
{
    if (std::isnan(v))
        return "n/a";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// A percentile of keys where a missing answer counts as later than any: "miss" when it lands there.
std::string msOrMiss(double v) { return std::isinf(v) ? std::string("miss") : ms(v); }

std::string pct(size_t part, size_t whole)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
    return buf;
}

// The first event from `from` on that matches, before `until`.
template <typename Match>
std::optional<size_t> find(const std::vector<Event>& events, size_t from, double until, Match match)
{
    for (size_t i = from; i < events.size() && events[i].at < until; ++i)
        if (match(events[i]))
            return i;
    return std::nullopt;
}

// The stages in the order of the pipeline.
const std::vector<std::string> stageNames = {
    "key", "refresh_delay", "snapshot", "decide", "debounce", "window_text", "pool_queue", "engine",
    "engine_prompt", "engine_tokenize", "engine_prefill", "engine_decode", "engine_filter", "engine_other",
    "answer_post", "sanitize", "snapshot2", "layout", "paint"};

struct Row {
    std::string outcome = "superseded"; // generated cache typethrough skip empty superseded
    double toGhost = never;
    double toOutcome = never;
    std::map<std::string, double> stages;
    std::string tokens; // prompt tokens fed / prompt tokens + generated tokens
};

} // namespace

void report(const Probe& probe, const ReportOptions& options)
{
    const std::vector<Event>& ev = probe.events;
    const std::vector<EngineCall> calls = probe.calls();
    const auto& keys = probe.keys;
    std::vector<Row> rows(keys.size());
    std::vector<bool> callUsed(calls.size(), false);

    for (size_t k = 0; k < keys.size(); ++k) {
        Row& row = rows[k];
        const double t0 = keys[k].at;
        const double next = k + 1 < keys.size() ? keys[k + 1].at : never;
        const qint64 caret = qint64(k) + 1;
        row.stages["key"] = keys[k].handledMs;
        size_t first = size_t(std::lower_bound(ev.begin(), ev.end(), t0, [](const Event& e, double t) { return e.at < t; }) - ev.begin());

        auto ghostAt = [&](double at, const char* kind, std::optional<size_t> showStart) {
            if (row.toGhost != never)
                return;
            row.toGhost = row.toOutcome = at - t0;
            row.outcome = kind;
            if (showStart) {
                if (const auto end = find(ev, *showStart, next, [](const Event& e) { return e.mark == Mark::showEnd; }))
                    row.stages["layout"] = ev[*end].at - ev[*showStart].at;
                if (const auto p = find(ev, *showStart, next, [](const Event& e) { return e.mark == Mark::paintStart; }))
                    if (const auto q = find(ev, *p, never, [](const Event& e) { return e.mark == Mark::paintEnd; }))
                        row.stages["paint"] = ev[*q].at - ev[*p].at;
            }
        };
        // Type-through on the key press itself.
        if (const auto c = find(ev, first, t0 + keys[k].handledMs + 0.001,
                                [](const Event& e) { return e.mark == Mark::consume && e.text; }))
            ghostAt(ev[*c].at, "typethrough", std::nullopt);

        const auto snap = find(ev, first, next, [&](const Event& e) {
            return e.mark == Mark::snapStart && !e.inAnswer && e.caret == caret;
        });
        if (!snap)
            continue;
        const auto snapEnd = find(ev, *snap, next, [](const Event& e) { return e.mark == Mark::snapEnd; });
        const auto refreshEnd = find(ev, *snap, next, [](const Event& e) { return e.mark == Mark::timerEnd; });
        if (!snapEnd || !refreshEnd)
            continue;
        row.stages["refresh_delay"] = ev[*snap].at - t0;
        row.stages["snapshot"] = ev[*snapEnd].at - ev[*snap].at;
        row.stages["decide"] = ev[*refreshEnd].at - ev[*snapEnd].at;

        // Reuse or the cache, within the refresh.
        for (size_t i = *snapEnd; i < *refreshEnd; ++i) {
            if (ev[i].mark == Mark::showStart && ev[i].text && ev[i].caret == caret) {
                ghostAt(ev[i].at, ev[i].fadeIn ? "cache" : "typethrough", i);
                const auto end = find(ev, i, next, [](const Event& e) { return e.mark == Mark::showEnd; });
                if (end && row.outcome != "superseded")
                    row.toGhost = row.toOutcome = ev[*end].at - t0;
                break;
            }
        }
        const auto scheduled = find(ev, *snapEnd, ev[*refreshEnd].at + 0.001,
                                    [](const Event& e) { return e.mark == Mark::debounceScheduled; });
        if (!scheduled) {
            if (row.toOutcome == never) {
                row.toOutcome = ev[*refreshEnd].at - t0;
                row.outcome = "skip";
            }
            continue;
        }
        const auto fire = find(ev, *scheduled, next, [&](const Event& e) {
            return e.mark == Mark::timerStart && e.value == double(options.debounceMs);
        });
        if (!fire)
            continue;
        row.stages["debounce"] = ev[*fire].at - ev[*snapEnd].at;
        std::optional<size_t> call;
        for (size_t c = 0; c < calls.size(); ++c)
            if (!callUsed[c] && calls[c].caret == caret && calls[c].start >= ev[*fire].at && calls[c].start < next) {
                call = c;
                break;
            }
        if (!call)
            continue;
        callUsed[*call] = true;
        const EngineCall& e = calls[*call];
        const LocalRunTimings& t = e.timings;
        row.stages["window_text"] = e.submitted - ev[*fire].at;
        row.stages["pool_queue"] = e.start - e.submitted;
        row.stages["engine"] = e.end - e.start;
        if (t.generated) {
            row.stages["engine_prompt"] = t.promptMs;
            row.stages["engine_tokenize"] = t.planMs;
            row.stages["engine_prefill"] = t.prefillMs;
            row.stages["engine_decode"] = t.decodeMs;
            row.stages["engine_filter"] = t.filterMs;
            row.stages["engine_other"] = e.end - e.start - (t.promptMs + t.planMs + t.prefillMs + t.decodeMs + t.filterMs);
            row.tokens = std::to_string(t.promptTokens - t.reusedTokens) + "/" + std::to_string(t.promptTokens) + "+" +
                std::to_string(t.generatedTokens);
        }
        const auto answer = find(ev, *fire, never, [&](const Event& x) {
            return x.mark == Mark::answerStart && x.value == double(*call);
        });
        if (!answer || ev[*answer].at >= next || e.staleAtAnswer)
            continue;
        row.stages["answer_post"] = ev[*answer].at - e.end;
        const auto answerEnd = find(ev, *answer, never, [](const Event& x) { return x.mark == Mark::answerEnd; });
        const auto snap2 = find(ev, *answer, ev[*answerEnd].at, [](const Event& x) { return x.mark == Mark::snapStart; });
        if (snap2) {
            row.stages["sanitize"] = ev[*snap2].at - ev[*answer].at;
            if (const auto end2 = find(ev, *snap2, never, [](const Event& x) { return x.mark == Mark::snapEnd; }))
                row.stages["snapshot2"] = ev[*end2].at - ev[*snap2].at;
        }
        const auto show = find(ev, *answer, ev[*answerEnd].at,
                               [](const Event& x) { return x.mark == Mark::showStart && x.text; });
        if (show) {
            ghostAt(ev[*show].at, "generated", show);
            if (const auto end = find(ev, *show, never, [](const Event& x) { return x.mark == Mark::showEnd; }))
                if (row.outcome == "generated")
                    row.toGhost = row.toOutcome = ev[*end].at - t0;
        } else if (row.toOutcome == never) {
            row.toOutcome = ev[*answerEnd].at - t0;
            row.outcome = "empty";
        }
    }

    // Figures.
    std::vector<double> toGhost, toOutcome;
    size_t ghostBeforeNext = 0, outcomeBeforeNext = 0;
    std::map<std::string, size_t> outcomes;
    std::map<std::string, std::vector<double>> stages;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const double gap = k + 1 < keys.size() ? keys[k + 1].at - keys[k].at : never;
        if (row.toGhost != never) {
            toGhost.push_back(row.toGhost);
            ghostBeforeNext += row.toGhost < gap;
        }
        toOutcome.push_back(row.toOutcome);
        outcomeBeforeNext += row.toOutcome < gap;
        ++outcomes[row.outcome];
        for (const auto& [name, value] : row.stages)
            stages[name].push_back(value);
        if (options.perKey) {
            std::printf("key %3zu %-11s ghost=%s outcome=%s", k, row.outcome.c_str(), ms(row.toGhost == never ? std::nan("") : row.toGhost).c_str(),
                        ms(row.toOutcome == never ? std::nan("") : row.toOutcome).c_str());
            for (const std::string& name : stageNames)
                if (const auto it = row.stages.find(name); it != row.stages.end())
                    std::printf(" %s=%s", name.c_str(), ms(it->second).c_str());
            std::printf(" tokens=%s\n", row.tokens.c_str());
        }
    }
    size_t scheduled = 0;
    for (const Event& e : ev)
        scheduled += e.mark == Mark::debounceScheduled;
    size_t cancelled = 0, completed = 0, withText = 0;
    for (const EngineCall& c : calls) {
        if (c.cancelledAtEnd || c.staleAtAnswer) {
            ++cancelled;
        } else {
            ++completed;
            withText += c.answered;
        }
    }
    const double n = double(std::max<size_t>(keys.size(), 1));

    std::printf("RESULT pipeline shape=%s threads=%d pace_ms=%d keys=%zu load=%d\n", options.shape.toUtf8().constData(),
                options.threads, options.paceMs, keys.size(), options.load);
    std::printf("RESULT cpu per_key_ms=%.1f idle_ms_per_s=%.1f\n", options.cpuPerKeyMs, options.idleCpuMsPerSecond);
    std::printf("RESULT key_to_ghost_ms median=%s p90=%s p99=%s n=%zu\n", ms(percentile(toGhost, 50)).c_str(),
                ms(percentile(toGhost, 90)).c_str(), ms(percentile(toGhost, 99)).c_str(), toGhost.size());
    std::printf("RESULT key_to_outcome_ms median=%s p90=%s p99=%s n=%zu (every key: its ghost or the decision not "
                "to show one; miss = none before the next key)\n",
                msOrMiss(percentile(toOutcome, 50)).c_str(), msOrMiss(percentile(toOutcome, 90)).c_str(),
                msOrMiss(percentile(toOutcome, 99)).c_str(), toOutcome.size());
    std::printf("RESULT before_next_key ghost=%s outcome=%s\n", pct(ghostBeforeNext, keys.size()).c_str(),
                pct(outcomeBeforeNext, keys.size()).c_str());
    std::printf("RESULT generations_per_key scheduled=%.2f started=%.2f cancelled=%.2f completed=%.2f with_text=%.2f\n",
                double(scheduled) / n, double(calls.size()) / n, double(cancelled) / n, double(completed) / n,
                double(withText) / n);
    std::vector<double> perToken, fullEngine, prefill;
    for (const EngineCall& c : calls) {
        const LocalRunTimings& t = c.timings;
        if (t.generated && t.generatedTokens > 0) {
            if (t.generatedTokens > 1)
                perToken.push_back(t.decodeMs / (t.generatedTokens - 1));
            prefill.push_back(t.prefillMs);
        }
        if (t.generated && !c.cancelledAtEnd && !c.staleAtAnswer)
            fullEngine.push_back(c.end - c.start);
    }
    std::printf("RESULT engine decode_ms_per_token median=%s first_token_ms median=%s uncancelled_engine_ms median=%s n=%zu\n",
                ms(percentile(perToken, 50)).c_str(), ms(percentile(prefill, 50)).c_str(),
                ms(percentile(fullEngine, 50)).c_str(), fullEngine.size());
    size_t snapshots = 0, refreshes = 0, shows = 0, hides = 0;
    for (const Event& e : ev) {
        snapshots += e.mark == Mark::snapStart && !e.inAnswer;
        refreshes += e.mark == Mark::timerStart && e.value != double(options.debounceMs);
        shows += e.mark == Mark::showStart;
        hides += e.mark == Mark::hide;
    }
    std::printf("RESULT work_per_key snapshots=%.2f timers=%.2f ghost_shows=%.2f ghost_hides=%.2f\n",
                double(snapshots) / n, double(refreshes) / n, double(shows) / n, double(hides) / n);
    std::printf("RESULT outcomes");
    for (const char* name : {"generated", "cache", "typethrough", "skip", "empty", "superseded"})
        std::printf(" %s=%zu", name, outcomes[name]);
    std::printf("\n");
    std::printf("RESULT stage_median_ms");
    for (const std::string& name : stageNames)
        std::printf(" %s=%s", name.c_str(), ms(percentile(stages[name], 50)).c_str());
    std::printf("\n");
    std::printf("RESULT stage_p90_ms");
    for (const std::string& name : stageNames)
        std::printf(" %s=%s", name.c_str(), ms(percentile(stages[name], 90)).c_str());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace moxly::bench
