#pragma once
// A count and the thing counted, in the singular for exactly one ("1 token", "0 tokens",
// "2 tokens"), and the indefinite article a number takes as it is read out ("an 880 MB
// download", "a 1.2 GB download", "an 11 GB download").
#include <QString>

#include <cstdint>

namespace moxly {

class CountText {
public:
    CountText() = delete;

    static QString of(int64_t count, const QString& one, const QString& many);
    // "a" or "an" before text that starts with a number (digits with "," or "." between them):
    // "an" when it is read out starting with a vowel (eight…, eleven…, eighteen…, 8.2, 80, 11,000),
    // "a" otherwise; before other text by its first letter (a, e, i, o take "an").
    static QString article(const QString& text);
};

} // namespace moxly
