#pragma once
// The result of one greedy generation of the local model, with the time each phase took.
#include <QString>

#include <optional>

namespace moxly {

struct LocalGeneration {
    QString text;                        // decoded kept tokens, special tokens skipped, heal prefix included
    std::optional<QString> healPrefix;   // what the first token had to begin with
    int promptTokens = 0;                // tokens of the prompt's plan
    int reusedTokens = 0;                // prompt tokens taken over from the key-value cache
    int generatedTokens = 0;             // kept tokens (a final end-of-sequence token is not counted)
    double planMs = 0;                   // planning (tokenising and healing)
    double prefillMs = 0;                // start until the first token's computation was started
    double buildMs = 0;                  // starting the next step's computation, summed
    double waitMs = 0;                   // waiting for token values, summed
    double decodeMs = 0;                 // decoding for the stop checks, summed
    double firstTokenMs = 0;             // start until the first token's value was read
    double totalMs = 0;                  // start to end
    bool cancelled = false;              // the caller cancelled before or during generation
};

} // namespace moxly
