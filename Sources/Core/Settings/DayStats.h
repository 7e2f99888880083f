#pragma once
// One local calendar day's usage counters.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace moxly {

struct DayStats {
    QString day; // the local date, "yyyy-MM-dd"
    int64_t wordsAccepted = 0;
    int64_t charsAccepted = 0; // user-perceived characters
    int64_t suggestionsShown = 0;
    int64_t accepts = 0;            // accept actions: a word or the whole suggestion count one each
    std::optional<int64_t> fixes;   // absent on a day that never had a fix

    // The day's start in the local time zone; the current moment when `day` is not a date.
    QDateTime date() const;

    // The JSON form: the five counters always, "fixes" only when present.
    QJsonObject toJson() const;
    // Reads the JSON form; nothing when a required member is missing or a number is not an integer.
    static std::optional<DayStats> fromJson(const QJsonValue& value);

    bool operator==(const DayStats&) const = default;
};

// A JSON number that is a whole number within the range doubles hold exactly; nothing otherwise.
std::optional<int64_t> jsonInteger(const QJsonValue& value);

// A count as short text: below 1000 the number itself, up to 9999 thousands with one decimal
// ("1.0k"), from 10000 whole thousands ("10k"); negative numbers in their plain form.
QString compactString(int64_t value);

} // namespace moxly
