#pragma once
// What to feed the model for one prompt: its token ids, and the text the first generated token must
// begin with when the prompt's last word or trailing spaces were taken off (absent otherwise).
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace moxly {

struct HealPlan {
    std::vector<int32_t> tokens;
    std::optional<QString> healPrefix;

    bool operator==(const HealPlan&) const = default;
};

} // namespace moxly
