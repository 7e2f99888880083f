#pragma once
// The general pasteboard: a change count that grows with every copy, the types of the current
// contents, and plain text. Used on the main thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace moxly {

class Pasteboard {
public:
    // Type names as the pasteboard reports them.
    static inline const QString PlainTextType = QStringLiteral("public.utf8-plain-text");
    static inline const QString ConcealedType = QStringLiteral("org.nspasteboard.ConcealedType");
    static inline const QString TransientType = QStringLiteral("org.nspasteboard.TransientType");

    virtual ~Pasteboard() = default;
    virtual int64_t changeCount() = 0;
    virtual QStringList types() = 0;
    // The plain-text contents, or nothing when there is no text.
    virtual std::optional<QString> string() = 0;
    // Empties the pasteboard and puts the text on it as plain text.
    virtual void setString(const QString& text) = 0;
};

} // namespace moxly
