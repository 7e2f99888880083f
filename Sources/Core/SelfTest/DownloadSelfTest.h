#pragma once
// The download mode of the self-test: one catalog model through the model store from the model
// hub. A repository that does not exist must fail with a readable message; the model is
// downloaded, cancelled part-way, resumed from its partial files, verified, loaded and asked for a
// few tokens; then one of its files is corrupted so that verification must notice, and the model
// is removed.
//
// It runs on a pool thread while the main thread waits: downloads run in the store's own tasks and
// the mode polls the store's locked state accessor. Every poll is bounded.
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelManager.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace moxly {

class DownloadSelfTest {
public:
    DownloadSelfTest() = delete;

    // Time as the polls see it.
    struct Clock {
        std::function<int64_t()> nowMs;         // monotonic milliseconds
        std::function<void(int64_t ms)> sleep;
        static Clock system();
    };
    using StateReader = std::function<ModelState()>;

    static constexpr int64_t pollMs = 100;
    // The download and resume polls give up after this long without an outcome.
    static constexpr int64_t pollLimitMs = 120000;
    static constexpr int64_t progressEveryMs = 2000;
    // The download is cancelled at the first poll that sees this share of it or more.
    static constexpr double cancelAt = 0.35;

    // The progress lines: "  progress 34%", at the first downloading poll, then at most every 2 s.
    class Progress {
    public:
        // Prints a line when `state` is downloading with a total of 1 or more and one is due.
        void show(const ModelState& state, int64_t nowMs);
        // The next downloading state prints at once.
        void restart() { lastLineMs_.reset(); }
        // Received divided by total, capped at 1; none unless downloading with a total of 1 or more.
        static std::optional<double> fraction(const ModelState& state);

    private:
        std::optional<int64_t> lastLineMs_;
    };

    // Polls until the download has reached 35 %: none then (the caller cancels it); otherwise the
    // mode's exit code, 1, after its line: a failure ("download failed early: …"), an installation
    // that ended before 35 % was seen, or 120 s without either.
    static std::optional<int> awaitCancelPoint(const StateReader& state, const Clock& clock, Progress& progress);
    // Polls until the resumed download is installed: none then; otherwise 1 after the lines of a
    // failure ("resume failed: …") or of 120 s without an outcome.
    static std::optional<int> awaitInstalled(const StateReader& state, const Clock& clock, Progress& progress);
    // Polls at most `polls` times, 100 ms apart, while the state is preparing, downloading or
    // verifying; answers the state found last.
    static ModelState awaitSettled(const StateReader& state, const Clock& clock, int polls);

    // The catalog model `spec` with every field replaced but its licence address: a repository
    // that does not exist, under the identifier "mox-bogus".
    static LocalModelSpec bogus(const LocalModelSpec& spec);

    // Runs the mode for a catalog identifier: 0 when every check passed, 1 when one failed or a
    // step after which nothing more can be checked went wrong, 2 when the identifier is not in
    // the catalog or the model is installed already.
    static int run(const QString& id, ModelManager& store, const Clock& clock = Clock::system());
};

} // namespace moxly
