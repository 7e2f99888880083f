// The local model on a random-weight model folder of a real shape: load (with the token table and
// the warm-ups), then the keystroke case: a long context already in the key-value cache, a few new
// prompt tokens and a short answer. Prints the generation's own phase timings.
//
//   moxly-bench-local [shape] [context tokens] [new tokens] [generated tokens] [folder]
//   (defaults: qwen2.5-0.5b 500 16 8, a temporary folder)
#include "Core/Local/LocalLLM.h"
#include "ModelWriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace moxly;

namespace {

void result(const char* name, double value)
{
    std::printf("RESULT %s=%.3f\n", name, value);
}

// Text whose plan has at least `tokens` tokens, grown a sentence at a time.
QString textOfTokens(LocalLLM& llm, const QString& start, int tokens, int salt)
{
    static const QStringList sentences = {
        QStringLiteral("Thanks for the quick reply about the schedule."), QStringLiteral("I looked at the draft again tonight."),
        QStringLiteral("Could we move the review to Thursday afternoon?"), QStringLiteral("The numbers in the second table look off."),
        QStringLiteral("Let me know what you think before Friday."),   QStringLiteral("We still need the final figures from Velka."),
    };
    QString text = start;
    const size_t base = llm.plan(start).tokens.size();
    for (int i = salt; llm.plan(text).tokens.size() < base + size_t(tokens); ++i)
        text += QLatin1Char(' ') + sentences[i % sentences.size()];
    // Trim back to the exact count, a character at a time.
    while (text.size() > start.size() && llm.plan(text.left(text.size() - 1)).tokens.size() >= base + size_t(tokens))
        text.chop(1);
    return text;
}

void print(const char* label, const LocalGeneration& g)
{
    std::printf("%-10s prompt %d, reused %d, new %d, generated %d | plan %.2f ms, prefill %.2f ms, build %.2f ms, "
                "wait %.2f ms, decode %.2f ms, first token %.2f ms, total %.2f ms\n",
                label, g.promptTokens, g.reusedTokens, g.promptTokens - g.reusedTokens, g.generatedTokens, g.planMs,
                g.prefillMs, g.buildMs, g.waitMs, g.decodeMs, g.firstTokenMs, g.totalMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string shapeName = argc > 1 ? argv[1] : "qwen2.5-0.5b";
    const int context = argc > 2 ? std::atoi(argv[2]) : 500;
    const int fresh = argc > 3 ? std::atoi(argv[3]) : 16;
    const int generated = argc > 4 ? std::atoi(argv[4]) : 8;
    QTemporaryDir temp;
    const std::string folder = argc > 5 ? argv[5] : temp.path().toStdString() + "/model";

    if (!std::filesystem::exists(std::filesystem::path(folder) / "config.json")) {
        std::printf("writing %s to %s\n", shapeName.c_str(), folder.c_str());
        modelwriter::writeModel(folder, modelwriter::ModelShape::preset(shapeName));
    }

    LocalLLM llm;
    const auto start = LocalLLM::Clock::now();
    llm.load(QString::fromStdString(folder), int64_t(256) << 20);
    const double loadMs = std::chrono::duration<double, std::milli>(LocalLLM::Clock::now() - start).count();
    result("load_total_ms", loadMs);
    result("load_weights_ms", llm.loadSeconds() * 1000);
    result("token_table_ms", llm.tableSeconds() * 1000);
    result("token_table_ids", llm.tokenTableCount());
    result("weights_mb", double(llm.weightsBytes()) / (1 << 20));

    const QString header = QStringLiteral("App: Mail\nSubject: Review\n\n");
    const QString prompt = textOfTokens(llm, header, context - int(llm.plan(header).tokens.size()), 0);
    const LocalGeneration cold = llm.generate(prompt, generated, CompletionLength::short_, false);
    print("cold", cold);
    result("cold_total_ms", cold.totalMs);

    // Keystrokes: each round extends the previous prompt by `fresh` tokens.
    QString current = prompt;
    for (int round = 0; round < 3; ++round) {
        current = textOfTokens(llm, current, fresh, round + 1);
        const LocalGeneration warm = llm.generate(current, generated, CompletionLength::short_, false);
        print("keystroke", warm);
        if (round == 2) {
            result("keystroke_reused", warm.reusedTokens);
            result("keystroke_new", warm.promptTokens - warm.reusedTokens);
            result("keystroke_generated", warm.generatedTokens);
            result("keystroke_prefill_ms", warm.prefillMs);
            result("keystroke_first_token_ms", warm.firstTokenMs);
            result("keystroke_total_ms", warm.totalMs);
        }
    }
    return 0;
}
