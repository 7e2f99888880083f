#include "Core/Settings/DayStats.h"

#include <QJsonValue>

#include <cmath>
#include <cstdio>

namespace moxly {
namespace {

std::optional<int64_t> integerMember(const QJsonObject& o, const char* key)
{
    return jsonInteger(o.value(QLatin1String(key)));
}

} // namespace

std::optional<int64_t> jsonInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return int64_t(d);
}

QDateTime DayStats::date() const
{
    const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.startOfDay() : QDateTime::currentDateTime();
}

QJsonObject DayStats::toJson() const
{
    QJsonObject o{
        {QStringLiteral("day"), day},
        {QStringLiteral("wordsAccepted"), qint64(wordsAccepted)},
        {QStringLiteral("charsAccepted"), qint64(charsAccepted)},
        {QStringLiteral("suggestionsShown"), qint64(suggestionsShown)},
        {QStringLiteral("accepts"), qint64(accepts)},
    };
    if (fixes)
        o.insert(QStringLiteral("fixes"), qint64(*fixes));
    return o;
}

std::optional<DayStats> DayStats::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue day = o.value(QLatin1String("day"));
    const auto words = integerMember(o, "wordsAccepted");
    const auto chars = integerMember(o, "charsAccepted");
    const auto shown = integerMember(o, "suggestionsShown");
    const auto accepts = integerMember(o, "accepts");
    if (!day.isString() || !words || !chars || !shown || !accepts)
        return std::nullopt;
    DayStats s;
    s.day = day.toString();
    s.wordsAccepted = *words;
    s.charsAccepted = *chars;
    s.suggestionsShown = *shown;
    s.accepts = *accepts;
    if (o.contains(QLatin1String("fixes"))) {
        const QJsonValue f = o.value(QLatin1String("fixes"));
        if (f.isNull()) {
            // An explicit null reads as absent.
        } else if (const auto fixes = integerMember(o, "fixes")) {
            s.fixes = *fixes;
        } else {
            return std::nullopt;
        }
    }
    return s;
}

QString compactString(int64_t value)
{
    if (value < 1000)
        return QString::number(value);
    // C's printf rounding (half to even on the binary value), as the format strings mean.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, value < 10000 ? "%.1fk" : "%.0fk", double(value) / 1000.0);
    return QString::fromLatin1(buffer);
}

} // namespace moxly
