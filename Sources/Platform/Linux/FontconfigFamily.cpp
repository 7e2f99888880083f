#include "Platform/Linux/FontconfigFamily.h"
#include <QHash>
#include <QStringList>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <optional>

namespace moxly::FontconfigFamily {

namespace {

// Words that follow a family in a font description, as toolkits write them.
bool isStyleWord(const QString& word)
{
    static const QStringList words = {
        QStringLiteral("bold"),      QStringLiteral("italic"),     QStringLiteral("oblique"),
        QStringLiteral("light"),     QStringLiteral("medium"),     QStringLiteral("regular"),
        QStringLiteral("normal"),    QStringLiteral("book"),       QStringLiteral("thin"),
        QStringLiteral("heavy"),     QStringLiteral("black"),      QStringLiteral("condensed"),
        QStringLiteral("semi-bold"), QStringLiteral("semibold"),   QStringLiteral("demibold"),
        QStringLiteral("extra-bold"), QStringLiteral("extrabold"), QStringLiteral("ultra-bold"),
        QStringLiteral("ultrabold"), QStringLiteral("semi-light"), QStringLiteral("semilight"),
        QStringLiteral("extra-light"), QStringLiteral("extralight"), QStringLiteral("ultra-light"),
        QStringLiteral("ultralight"), QStringLiteral("small-caps"), QStringLiteral("expanded"),
        QStringLiteral("semi-condensed"), QStringLiteral("semi-expanded"),
    };
    if (words.contains(word.toLower()))
        return true;
    // A size ("11", "10.5", "12px").
    QString size = word;
    if (size.endsWith(QLatin1String("px")))
        size.chop(2);
    bool number = false;
    size.toDouble(&number);
    return number;
}

// Fontconfig's answer for a pattern with the family (none: the default pattern).
QString matchFamily(const std::optional<QString>& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (family)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString answer;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        answer = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return answer;
}

QString unquoted(QString name)
{
    name = name.trimmed();
    while (name.size() >= 2
           && ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'\'' && name.back() == u'\''))) {
        name = name.mid(1, name.size() - 2).trimmed();
    }
    return name;
}

// The family one name stands for: itself when fontconfig draws it, an alias's family when the
// configuration gives the alias one of its own (fontconfig's default means the name was unknown,
// or an alias of the default, which comes to the same), else nothing.
std::optional<QString> familyOf(const QString& name, const QString& fallback)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString matched = matchFamily(name);
    if (matched.isEmpty())
        return std::nullopt;
    if (matched.compare(name, Qt::CaseInsensitive) == 0 || matched != fallback)
        return matched;
    return std::nullopt;
}

QString resolveUncached(const QString& name)
{
    if (!FcInit())
        return {};
    const QString fallback = matchFamily(std::nullopt);
    for (const QString& part : name.split(u',', Qt::SkipEmptyParts)) {
        QString candidate = unquoted(part);
        if (auto family = familyOf(candidate, fallback))
            return *family;
        // Style words and sizes after the family, dropped from the end one at a time.
        QStringList words = candidate.split(u' ', Qt::SkipEmptyParts);
        while (words.size() > 1 && isStyleWord(words.back())) {
            words.removeLast();
            if (auto family = familyOf(unquoted(words.join(u' ')), fallback))
                return *family;
        }
    }
    return fallback;
}

} // namespace

QString resolve(const QString& name)
{
    // The answers for a session's few names are kept: a snapshot asks on every key press.
    static std::mutex lock;
    static QHash<QString, QString> known;
    {
        std::lock_guard guard(lock);
        if (auto it = known.constFind(name); it != known.constEnd())
            return *it;
    }
    const QString family = resolveUncached(name);
    std::lock_guard guard(lock);
    if (known.size() > 256)
        known.clear();
    known.insert(name, family);
    return family;
}

} // namespace moxly::FontconfigFamily
