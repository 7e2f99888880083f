#pragma once
// The stored enumerations of the settings store. Each is stored as its raw string; a string
// that is no raw value (compared exactly, case included) gives nothing.
#include <QList>
#include <QString>
#include <optional>

namespace moxly {

// How much to suggest. (short_ and long_ carry the raw values "short" and "long".)
enum class CompletionLength { currentWord, short_, medium, long_ };
// What Escape does while a suggestion shows.
enum class EscapeBehavior { dismiss, pauseInApp, passthrough };
// Spelling fixes off, offered on a card, or made at once. (auto_ carries the raw value "auto".)
enum class FixMode { off, suggest, auto_ };

QString rawValue(CompletionLength v);
QString rawValue(EscapeBehavior v);
QString rawValue(FixMode v);

template <typename E> std::optional<E> fromRawValue(const QString& raw);
template <> std::optional<CompletionLength> fromRawValue<CompletionLength>(const QString& raw);
template <> std::optional<EscapeBehavior> fromRawValue<EscapeBehavior>(const QString& raw);
template <> std::optional<FixMode> fromRawValue<FixMode>(const QString& raw);

// Every case in declaration order (for pickers).
template <typename E> QList<E> allCases();
template <> QList<CompletionLength> allCases<CompletionLength>();
template <> QList<EscapeBehavior> allCases<EscapeBehavior>();
template <> QList<FixMode> allCases<FixMode>();

} // namespace moxly
