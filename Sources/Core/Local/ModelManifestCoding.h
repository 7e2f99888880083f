#pragma once
// Strict readers of JSON values shared by the manifest and the hub listing decoders: a key that
// is absent (or null) reads as absent; a present value of the wrong type is an error.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace moxly::coding {

inline bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

inline bool readString(const QJsonObject& o, const QString& key, bool required, std::optional<QString>& out,
                       QString* error)
{
    const QJsonValue v = o.value(key);
    out.reset();
    if (v.isUndefined() || v.isNull())
        return required ? fail(error, QStringLiteral("missing key \"%1\"").arg(key)) : true;
    if (!v.isString())
        return fail(error, QStringLiteral("\"%1\" is not a string").arg(key));
    out = v.toString();
    return true;
}

// Whole numbers within the 64-bit range only; 1.5 or 1e30 are the wrong type.
inline bool readInt64(const QJsonObject& o, const QString& key, bool required, std::optional<int64_t>& out,
                      QString* error)
{
    const QJsonValue v = o.value(key);
    out.reset();
    if (v.isUndefined() || v.isNull())
        return required ? fail(error, QStringLiteral("missing key \"%1\"").arg(key)) : true;
    if (!v.isDouble() || v.toVariant().typeId() != QMetaType::LongLong)
        return fail(error, QStringLiteral("\"%1\" is not a 64-bit integer").arg(key));
    out = v.toInteger();
    return true;
}

} // namespace moxly::coding
