#include "Platform/LanguageRecognizer.h"

#include "Platform/LanguageRecognizerCld2.h"

#include <atomic>

namespace moxly {

namespace {

std::atomic<LanguageRecognizer*> sharedOverride{nullptr};

} // namespace

LanguageRecognizer& LanguageRecognizer::shared()
{
    if (LanguageRecognizer* r = sharedOverride.load())
        return *r;
    static LanguageRecognizerCld2 instance;
    return instance;
}

void LanguageRecognizer::setShared(LanguageRecognizer* recognizer)
{
    sharedOverride.store(recognizer);
}

namespace {

// "de_DE.UTF-8@euro" → "de-DE"; empty for the portable locales.
QString identifierFromLocaleName(QString name)
{
    name = name.trimmed();
    if (int at = name.indexOf(u'@'); at >= 0)
        name.truncate(at);
    if (int dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return {};
    name.replace(u'_', u'-');
    return name;
}

} // namespace

QStringList LanguageRecognizer::preferredLanguages(const QProcessEnvironment& env)
{
    QStringList result;
    auto add = [&](const QString& localeName) {
        const QString id = identifierFromLocaleName(localeName);
        if (!id.isEmpty() && !result.contains(id, Qt::CaseInsensitive))
            result.append(id);
    };
    for (const QString& entry : env.value(QStringLiteral("LANGUAGE")).split(u':', Qt::SkipEmptyParts))
        add(entry);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty()) {
            add(value);
            break;
        }
    }
    return result;
}

QString LanguageRecognizer::baseLanguage(const QString& code)
{
    QString base = code.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    if (base == u"iw")
        return QStringLiteral("he");
    if (base == u"in")
        return QStringLiteral("id");
    if (base == u"ji")
        return QStringLiteral("yi");
    if (base == u"jw")
        return QStringLiteral("jv");
    if (base == u"no")
        return QStringLiteral("nb");
    return base;
}

} // namespace moxly
