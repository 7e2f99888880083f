#pragma once
// The error a model load ends with. Its message is shown to the user as the cause of the failure,
// so it names the file and the problem in plain words.
#include <stdexcept>
#include <string>

namespace moxly::rt {

class ModelLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace moxly::rt
