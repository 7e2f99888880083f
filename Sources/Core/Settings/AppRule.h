#pragma once
// One application's rule: whether completions run there, and the user's instructions for it.
#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

namespace moxly {

struct AppRule {
    QString bundleID;
    QString name;
    bool enabled = true;
    QString instructions;

    const QString& id() const { return bundleID; }
    bool operator==(const AppRule&) const = default;

    QJsonObject toJsonObject() const;
    // All four members are required with their JSON types.
    static std::optional<AppRule> fromJsonObject(const QJsonObject& object);
};

// Rules by bundle identifier.
using AppRules = QMap<QString, AppRule>;

// The stored form: one JSON object whose members are the rules by bundle identifier.
QByteArray encodeAppRules(const AppRules& rules);
// Rules are read one by one and a malformed rule is dropped alone; nothing when the value is not
// a JSON object at all.
std::optional<AppRules> decodeAppRules(const QByteArray& json);

// The applications where completions are off until the user says otherwise: identifier and
// display name, one entry per application of a Linux desktop.
const QList<std::pair<QString, QString>>& defaultDisabledApps();
AppRules defaultAppRules();

} // namespace moxly
