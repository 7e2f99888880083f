#pragma once
// The error a forward pass ends with when its stop check asked it to stop. The pass changed
// nothing: the cache holds what it held before the pass.
#include <functional>
#include <stdexcept>

namespace moxly::rt {

class PassStopped : public std::runtime_error {
public:
    PassStopped() : std::runtime_error("the forward pass was stopped") {}
};

// Asked by a forward pass before it begins and before each layer, on the thread that runs it;
// true stops the pass. Must be cheap and safe to call from any thread.
using StopCheck = std::function<bool()>;

} // namespace moxly::rt
