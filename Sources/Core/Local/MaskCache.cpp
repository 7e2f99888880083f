#include "Core/Local/MaskCache.h"

#include <limits>
#include <vector>

namespace moxly {

QString MaskCache::key(const QString& prefix, int64_t width)
{
    return QString::number(width) + QLatin1Char('|') + prefix;
}

std::optional<rt::Array> MaskCache::mask(const QString& prefix, int64_t width, const TokenTable& table)
{
    const QString k = key(prefix, width);
    if (auto it = masks_.find(k); it != masks_.end())
        return it->second; // a hit does not refresh the eviction order

    const std::vector<int32_t> ids = table.ids(prefix);
    if (ids.empty() || width <= 0)
        return std::nullopt;
    std::vector<float> values(static_cast<size_t>(width), -std::numeric_limits<float>::infinity());
    for (int32_t id : ids)
        if (id >= 0 && id < width)
            values[static_cast<size_t>(id)] = 0.0f;
    rt::Array array = rt::Array::fromFloats(std::move(values), {width});

    if (prefix != QLatin1String(" ")) {
        if (order_.size() >= static_cast<size_t>(capacity)) {
            masks_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(k);
    }
    masks_.emplace(k, array);
    return array;
}

void MaskCache::clear()
{
    masks_.clear();
    order_.clear();
}

} // namespace moxly
