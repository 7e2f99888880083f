#pragma once
// The errors of the local model: a failed load carries the text shown to the user.
#include <QString>

#include <stdexcept>

namespace moxly {

class LocalLLMError : public std::runtime_error {
public:
    enum class Kind { loadFailed, notLoaded };

    static LocalLLMError loadFailed(const QString& message) { return LocalLLMError(Kind::loadFailed, message); }
    static LocalLLMError notLoaded() { return LocalLLMError(Kind::notLoaded, QStringLiteral("The model isn't loaded.")); }

    Kind kind() const { return kind_; }
    // The user-facing description.
    const QString& description() const { return description_; }

private:
    LocalLLMError(Kind kind, const QString& description)
        : std::runtime_error(description.toStdString()), kind_(kind), description_(description)
    {
    }
    Kind kind_;
    QString description_;
};

} // namespace moxly
