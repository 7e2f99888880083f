#include "Core/Settings/SettingsValues.h"

namespace moxly {

QString rawValue(CompletionLength v)
{
    switch (v) {
    case CompletionLength::currentWord: return QStringLiteral("currentWord");
    case CompletionLength::short_: return QStringLiteral("short");
    case CompletionLength::medium: return QStringLiteral("medium");
    case CompletionLength::long_: return QStringLiteral("long");
    }
    return {};
}

QString rawValue(EscapeBehavior v)
{
    switch (v) {
    case EscapeBehavior::dismiss: return QStringLiteral("dismiss");
    case EscapeBehavior::pauseInApp: return QStringLiteral("pauseInApp");
    case EscapeBehavior::passthrough: return QStringLiteral("passthrough");
    }
    return {};
}

QString rawValue(FixMode v)
{
    switch (v) {
    case FixMode::off: return QStringLiteral("off");
    case FixMode::suggest: return QStringLiteral("suggest");
    case FixMode::auto_: return QStringLiteral("auto");
    }
    return {};
}

template <> QList<CompletionLength> allCases<CompletionLength>()
{
    return {CompletionLength::currentWord, CompletionLength::short_, CompletionLength::medium, CompletionLength::long_};
}

template <> QList<EscapeBehavior> allCases<EscapeBehavior>()
{
    return {EscapeBehavior::dismiss, EscapeBehavior::pauseInApp, EscapeBehavior::passthrough};
}

template <> QList<FixMode> allCases<FixMode>() { return {FixMode::off, FixMode::suggest, FixMode::auto_}; }

namespace {
template <typename E> std::optional<E> match(const QString& raw)
{
    for (E e : allCases<E>())
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}
} // namespace

template <> std::optional<CompletionLength> fromRawValue<CompletionLength>(const QString& raw) { return match<CompletionLength>(raw); }
template <> std::optional<EscapeBehavior> fromRawValue<EscapeBehavior>(const QString& raw) { return match<EscapeBehavior>(raw); }
template <> std::optional<FixMode> fromRawValue<FixMode>(const QString& raw) { return match<FixMode>(raw); }

} // namespace moxly
