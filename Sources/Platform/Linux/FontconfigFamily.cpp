#include "Platform/Linux/FontconfigFamily.h"
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <optional>

namespace moxly::FontconfigFamily {

namespace {

std::atomic<uint64_t> asked{0};

// fontconfig compares family names without regard to case or blanks.
QString folded(const QString& name)
{
    QString f = name.toCaseFolded();
    f.remove(u' ');
    return f;
}

QString fromFc(const FcChar8* s)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(s));
}

FcPattern* patternOf(const QString& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    return pattern;
}

// The families the configuration gives a pattern of the one family, folded, in its order.
QStringList substituted(const QString& family)
{
    FcPattern* pattern = patternOf(family);
    ++asked;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    QStringList families;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        families << folded(fromFc(value));
    FcPatternDestroy(pattern);
    return families;
}

// The family of the font fontconfig draws for the family.
QString matched(const QString& family)
{
    FcPattern* pattern = patternOf(family);
    asked += 2;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString answer;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        answer = fromFc(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return answer;
}

// What the system's configuration says once for all names.
struct Configuration {
    bool ready = false;
    QSet<QString> installed;       // every family name of every font, folded
    QStringList unknownFamilies;   // the families it adds after a name it has no rules for
    QString fallback;              // the family drawn for such a name
};

// Stands for a name no configuration has rules for.
const QString kUnknown = QStringLiteral("\x01moxly unknown family");

const Configuration& configuration()
{
    static const Configuration known = [] {
        Configuration c;
        if (!FcInit())
            return c;
        FcPattern* all = FcPatternCreate();
        FcObjectSet* familyOnly = FcObjectSetBuild(FC_FAMILY, nullptr);
        ++asked;
        if (FcFontSet* fonts = FcFontList(nullptr, all, familyOnly)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* value = nullptr;
                for (int j = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, j, &value) == FcResultMatch; ++j)
                    c.installed.insert(folded(fromFc(value)));
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(familyOnly);
        FcPatternDestroy(all);
        c.unknownFamilies = substituted(kUnknown);
        c.unknownFamilies.removeAll(folded(kUnknown));
        c.fallback = matched(kUnknown);
        c.ready = true;
        return c;
    }();
    return known;
}

// Whether the configuration has rules for the name: it puts families before it or in its place,
// or adds others than it adds after any name.
bool configured(const QString& name, const Configuration& c)
{
    QStringList families = substituted(name);
    const QString self = folded(name);
    if (families.isEmpty() || families.front() != self)
        return true;
    families.removeAll(self);
    return families != c.unknownFamilies;
}

// A size as font descriptions write it: "11", "10.5", "11pt", "14px".
bool isSize(QString word)
{
    if (word.endsWith(QLatin1String("pt"), Qt::CaseInsensitive) || word.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
        word.chop(2);
    bool number = false;
    const double size = word.toDouble(&number);
    return number && std::isfinite(size);
}

// A weight, slant or width in fontconfig's table of names ("bold", "roman", "ultracondensed").
bool isStyleConstant(const QString& word)
{
    const FcConstant* constant = FcNameGetConstant(reinterpret_cast<const FcChar8*>(word.toUtf8().constData()));
    return constant && constant->object
        && (std::strcmp(constant->object, FC_WEIGHT) == 0 || std::strcmp(constant->object, FC_SLANT) == 0
            || std::strcmp(constant->object, FC_WIDTH) == 0);
}

// A word that follows the family in a font description: a size, a style word of fontconfig's
// ("Demi-Bold" is its "demibold"), one with a degree before it ("Ultra-Heavy"), or a variant.
bool isStyleWord(const QString& word)
{
    if (isSize(word))
        return true;
    QString plain = word.toLower();
    plain.remove(u'-');
    plain.remove(u'_');
    static const QStringList variants = {
        QStringLiteral("smallcaps"),  QStringLiteral("allsmallcaps"), QStringLiteral("petitecaps"),
        QStringLiteral("allpetitecaps"), QStringLiteral("unicase"),   QStringLiteral("titlecaps"),
    };
    if (variants.contains(plain) || isStyleConstant(plain))
        return true;
    for (const QLatin1String degree : {QLatin1String("ultra"), QLatin1String("extra"), QLatin1String("semi"), QLatin1String("demi")}) {
        if (plain.size() > degree.size() && plain.startsWith(degree) && isStyleConstant(plain.mid(degree.size())))
            return true;
    }
    return false;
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

// The family in quotes at the start of a name that has only style words after the quotes
// ("\"DejaVu Serif\" Bold 12").
std::optional<QString> quotedBeforeStyle(const QString& name)
{
    if (name.isEmpty() || (name.front() != u'"' && name.front() != u'\''))
        return std::nullopt;
    const qsizetype close = name.indexOf(name.front(), 1);
    if (close < 0)
        return std::nullopt;
    const QStringList after = name.mid(close + 1).split(u' ', Qt::SkipEmptyParts);
    if (!std::all_of(after.begin(), after.end(), isStyleWord))
        return std::nullopt;
    return name.mid(1, close - 1).trimmed();
}

// The family one name of a list stands for, when fontconfig knows it: the name itself, else the
// name without the style words after it (the installed families between the two are looked up
// too: "Inter Display Black Italic" is "Inter Display Black").
std::optional<QString> knownFamily(const QString& written, const Configuration& c)
{
    QString name = unquoted(written);
    if (const auto quoted = quotedBeforeStyle(name))
        name = *quoted;
    // Scintilla marks a Pango font name with "!".
    if (name.startsWith(u'!'))
        name = unquoted(name.mid(1));
    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // (fontconfig's strings end at a null character: no family holds one.)
    if (words.isEmpty() || name.contains(QChar(0)))
        return std::nullopt;
    const QString whole = words.join(u' ');
    if (c.installed.contains(folded(whole)) || configured(whole, c))
        return whole;
    bool dropped = false;
    while (words.size() > 1 && isStyleWord(words.back())) {
        words.removeLast();
        dropped = true;
        if (c.installed.contains(folded(words.join(u' '))))
            return words.join(u' ');
    }
    if (dropped && configured(words.join(u' '), c))
        return words.join(u' ');
    return std::nullopt;
}

QString resolveUncached(const QString& name)
{
    const Configuration& c = configuration();
    if (!c.ready)
        return {};
    const QStringList names = name.split(u',', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), maxNames); ++i) {
        if (auto family = knownFamily(names[i], c)) {
            const QString drawn = matched(*family);
            return drawn.isEmpty() ? c.fallback : drawn;
        }
    }
    return c.fallback;
}

} // namespace

QString resolve(const QString& written)
{
    // A name cut short could name another family ("DejaVu Sans Mono" cut to "DejaVu Sans").
    QString name = written;
    if (name.size() > maxCharacters)
        name.truncate(std::max<qsizetype>(0, written.lastIndexOf(u',', maxCharacters)));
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

uint64_t queries()
{
    return asked.load();
}

} // namespace moxly::FontconfigFamily
