#pragma once
// A count and the thing counted, in the singular for exactly one ("1 token", "0 tokens",
// "2 tokens").
#include <QString>

#include <cstdint>

namespace moxly {

class CountText {
public:
    CountText() = delete;

    static QString of(int64_t count, const QString& one, const QString& many);
};

} // namespace moxly
