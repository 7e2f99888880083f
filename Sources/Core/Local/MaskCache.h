#pragma once
// The heal masks of one loaded model: for a heal prefix and a logits width, a float vector that is
// 0 at the ids whose token text begins with the prefix and −∞ elsewhere, added to the first
// token's logits. Built once per prefix and width; at most 48 masks are kept, first in first out,
// plus the single-space mask, which is asked for so often that it is never evicted.
// Not thread-safe: the local model uses it under its own lock.
#include "Core/Local/TokenTable.h"
#include "Runtime/Array.h"

#include <QString>

#include <deque>
#include <map>
#include <optional>

namespace moxly {

class MaskCache {
public:
    static constexpr int capacity = 48;

    // The mask for `prefix` at `width` logits, or none when no token of `table` begins with it.
    std::optional<rt::Array> mask(const QString& prefix, int64_t width, const TokenTable& table);

    bool contains(const QString& prefix, int64_t width) const { return masks_.count(key(prefix, width)) > 0; }
    int count() const { return static_cast<int>(masks_.size()); }
    void clear();

private:
    static QString key(const QString& prefix, int64_t width);

    std::map<QString, rt::Array> masks_;
    std::deque<QString> order_; // evictable keys, oldest first
};

} // namespace moxly
