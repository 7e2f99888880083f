#include "Core/Settings/AppRule.h"

#include <QJsonDocument>

namespace moxly {

QJsonObject AppRule::toJsonObject() const
{
    return QJsonObject{
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("name"), name},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("instructions"), instructions},
    };
}

std::optional<AppRule> AppRule::fromJsonObject(const QJsonObject& o)
{
    const QJsonValue id = o.value(QStringLiteral("bundleID"));
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    const QJsonValue instructions = o.value(QStringLiteral("instructions"));
    if (!id.isString() || !name.isString() || !enabled.isBool() || !instructions.isString())
        return std::nullopt;
    return AppRule{id.toString(), name.toString(), enabled.toBool(), instructions.toString()};
}

QByteArray encodeAppRules(const AppRules& rules)
{
    QJsonObject object;
    for (auto it = rules.cbegin(); it != rules.cend(); ++it)
        object.insert(it.key(), it.value().toJsonObject());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AppRules> decodeAppRules(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    AppRules rules;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        if (auto rule = AppRule::fromJsonObject(it.value().toObject()))
            rules.insert(it.key(), *rule);
    }
    return rules;
}

const QList<std::pair<QString, QString>>& defaultDisabledApps()
{
    // Terminals, password managers, code editors and remote desktops, each by the identifier the
    // desktop layer gives it (ApplicationIdentity: the application id its windows announce, else
    // their window class).
    static const QList<std::pair<QString, QString>> apps = {
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")},
        {QStringLiteral("org.gnome.Console"), QStringLiteral("Console")},
        {QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("Xfce4-terminal"), QStringLiteral("Xfce Terminal")},
        {QStringLiteral("XTerm"), QStringLiteral("XTerm")},
        {QStringLiteral("com.gexperts.Tilix"), QStringLiteral("Tilix")},
        {QStringLiteral("Alacritty"), QStringLiteral("Alacritty")},
        {QStringLiteral("kitty"), QStringLiteral("kitty")},
        {QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("Ghostty")},
        {QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("WezTerm")},
        // Without an application id of their own (GTK's default class: the program's name with a
        // capital; QTerminal names its desktop file) or, for Ptyxis, by the id GTK announces.
        {QStringLiteral("org.gnome.Ptyxis"), QStringLiteral("Ptyxis")},
        {QStringLiteral("Mate-terminal"), QStringLiteral("MATE Terminal")},
        {QStringLiteral("Terminator"), QStringLiteral("Terminator")},
        {QStringLiteral("Guake"), QStringLiteral("Guake")},
        {QStringLiteral("Tilda"), QStringLiteral("Tilda")},
        {QStringLiteral("Lxterminal"), QStringLiteral("LXTerminal")},
        {QStringLiteral("qterminal"), QStringLiteral("QTerminal")},
        {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")},
        {QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("Passwords and Keys")},
        {QStringLiteral("1Password"), QStringLiteral("1Password")},
        {QStringLiteral("Bitwarden"), QStringLiteral("Bitwarden")},
        {QStringLiteral("Code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("Cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("dev.zed.Zed"), QStringLiteral("Zed")},
        {QStringLiteral("Sublime_text"), QStringLiteral("Sublime Text")},
        {QStringLiteral("jetbrains-idea"), QStringLiteral("IntelliJ IDEA")},
        {QStringLiteral("Emacs"), QStringLiteral("Emacs")},
        {QStringLiteral("org.remmina.Remmina"), QStringLiteral("Remmina")},
        {QStringLiteral("org.gnome.Connections"), QStringLiteral("Connections")},
    };
    return apps;
}

AppRules defaultAppRules()
{
    AppRules rules;
    for (const auto& [id, name] : defaultDisabledApps())
        rules.insert(id, AppRule{id, name, false, QString()});
    return rules;
}

} // namespace moxly
