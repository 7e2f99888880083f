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
    static const QList<std::pair<QString, QString>> apps = {
        {QStringLiteral("com.apple.Terminal"), QStringLiteral("Terminal")},
        {QStringLiteral("com.googlecode.iterm2"), QStringLiteral("iTerm")},
        {QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("Ghostty")},
        {QStringLiteral("dev.warp.Warp-Stable"), QStringLiteral("Warp")},
        {QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("kitty")},
        {QStringLiteral("com.github.wez.wezterm"), QStringLiteral("WezTerm")},
        {QStringLiteral("org.alacritty"), QStringLiteral("Alacritty")},
        {QStringLiteral("com.1password.1password"), QStringLiteral("1Password")},
        {QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("1Password 7")},
        {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("Bitwarden")},
        {QStringLiteral("com.apple.keychainaccess"), QStringLiteral("Keychain Access")},
        {QStringLiteral("com.apple.Passwords"), QStringLiteral("Passwords")},
        {QStringLiteral("com.apple.dt.Xcode"), QStringLiteral("Xcode")},
        {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("Cursor")},
        {QStringLiteral("dev.zed.Zed"), QStringLiteral("Zed")},
        {QStringLiteral("com.sublimetext.4"), QStringLiteral("Sublime Text")},
        {QStringLiteral("com.jetbrains.intellij"), QStringLiteral("IntelliJ IDEA")},
        {QStringLiteral("com.apple.ScreenSharing"), QStringLiteral("Screen Sharing")},
        // Their counterparts on a Linux desktop, by the identifiers the desktop layer gives
        // (application id, else window class): terminals, password managers, editors and
        // remote-desktop clients.
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")},
        {QStringLiteral("org.gnome.Console"), QStringLiteral("Console")},
        {QStringLiteral("konsole"), QStringLiteral("Konsole")},
        {QStringLiteral("XTerm"), QStringLiteral("XTerm")},
        {QStringLiteral("Alacritty"), QStringLiteral("Alacritty")},
        {QStringLiteral("kitty"), QStringLiteral("kitty")},
        {QStringLiteral("KeePassXC"), QStringLiteral("KeePassXC")},
        {QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("Passwords and Keys")},
        {QStringLiteral("Code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("Emacs"), QStringLiteral("Emacs")},
        {QStringLiteral("org.remmina.Remmina"), QStringLiteral("Remmina")},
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
