#include "Core/Local/ModelStore.h"

#include <algorithm>

namespace moxly {

ModelStore::ActiveDownload ModelStore::ActiveDownload::of(const LocalModelSpec& spec, const ModelState& state)
{
    if (state.kind() != ModelState::Kind::downloading || state.total() < 1)
        return {spec, std::nullopt, std::nullopt};
    return {spec, std::min(1.0, double(state.received()) / double(state.total())), state.percent()};
}

} // namespace moxly
