#pragma once
// The engine mode of the self-test: one model folder loaded into its own LocalLLM, then the load
// report, token healing with the folder's tokenizer, seven sample completions through the whole
// local path with their phase timings, the key-value-cache consistency checks (warm against cold,
// a cancelled request), and, with an evaluation file, the simulated-keystroke latency (warm and
// cold cache), the character-overlap accuracy, memory figures and the per-sample result rows.
// Only the cache checks count; everything else is a measurement. Reports through SelfTest.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace moxly {

class EngineSelfTest {
public:
    EngineSelfTest() = delete;

    // One object of the evaluation file: every key present with its type; other keys are ignored.
    struct Sample {
        int64_t id = 0;
        QString cat;     // a category label, not measured
        QString app;     // "Mail" selects the mail header
        QString window;  // window title (Mail: the subject); may be empty
        QString kind;    // "mid" when the caret stands inside a word; anything else is a boundary
        QString prefix;  // the text before the caret
        QString truth3;  // what was typed next

        bool operator==(const Sample&) const = default;
    };

    struct Options {
        // Cancels the cancelled request after this many kept tokens instead of 3 ms after it
        // started, so the request is cut in the middle of its generation on every machine.
        std::optional<int> cancelAfterTokens;
    };

    // Runs the mode on `dir` and returns its exit code: 2 when the folder does not load (one
    // "LOAD FAILED: " line), else 1 when a check failed and 0 when none did. `cases` must be 0 or
    // more.
    static int run(const QString& dir, const std::optional<QString>& evalPath, const std::optional<QString>& outPath,
                   int64_t cases, const Options& options = {});

    // The evaluation file's samples, or none when the file cannot be read or is not a JSON array
    // of complete samples.
    static std::optional<std::vector<Sample>> readSamples(const QString& path);
    static std::optional<std::vector<Sample>> decodeSamples(const QByteArray& json);

    // Positions (from 0) of the samples scored for accuracy: every k-th of n, k = (n / cases) | 1
    // (1 when cases exceeds n), at most `cases` of them; none for 0 cases.
    static std::vector<size_t> accuracyPositions(size_t n, int64_t cases);
    // Positions within the accuracy set of m samples that are timed: all below 100, else every
    // ((m / 100) | 1)-th.
    static std::vector<size_t> latencyPositions(size_t m);

    // "App: Mail\nSubject: <window>\n\n" for the app "Mail", else "App: <app>\nWindow: <window>\n\n".
    static QString header(const Sample& sample);
    // The prefix as it stood one keystroke earlier for the timed sample at `position`: one, two or
    // three characters shorter in turn, never below three characters.
    static QString previousKeystrokePrefix(const QString& prefix, size_t position);
    // The share of the reference's characters (both cut at their first line or sentence end) that
    // the continuation gets right from its start, 0 to 1.
    static double overlapScore(const QString& continuation, const QString& truth);

    // 0 for none; otherwise the sorted values at count / 2 and at min(count - 1, count * 0.95).
    static double median(std::vector<double> values);
    static double p95(std::vector<double> values);

    // "%.0f MB" of bytes / 2^20.
    static QString megabytes(uint64_t bytes);
    // The process's resident memory now (0 when it cannot be read) and its peak.
    static uint64_t residentBytes();
    static uint64_t peakResidentBytes();
};

} // namespace moxly
