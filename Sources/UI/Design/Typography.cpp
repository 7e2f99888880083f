#include "UI/Design/Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <fontconfig/fontconfig.h>
#include <mutex>

namespace moxly {

namespace {
qreal logicalDpi()
{
    if (qGuiApp && QGuiApplication::primaryScreen())
        return QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    return 96;
}
} // namespace

const std::vector<Typography::Requirement>& Typography::requirements()
{
    static const std::vector<Requirement> list = {
        {Family::system, QStringLiteral("Inter"), QStringLiteral("fonts-inter")},
        {Family::rounded, QStringLiteral("Comfortaa"), QStringLiteral("fonts-comfortaa")},
        {Family::mono, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("fonts-dejavu-core")},
        {Family::emoji, QStringLiteral("Noto Color Emoji"), QStringLiteral("fonts-noto-color-emoji")},
    };
    return list;
}

QStringList Typography::filesOf(const QString& familyName)
{
    QStringList files;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = familyName.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files << QString::fromUtf8(reinterpret_cast<const char*>(file));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    files.sort();
    return files;
}

std::vector<Typography::Requirement> Typography::missing()
{
    std::vector<Requirement> out;
    for (const auto& r : requirements())
        if (filesOf(r.name).isEmpty())
            out.push_back(r);
    return out;
}

void Typography::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList known = QFontDatabase::families();
        for (const auto& r : requirements()) {
            const QStringList files = filesOf(r.name);
            if (files.isEmpty()) {
                qWarning().noquote() << "Font" << r.name << "is missing: install the package" << r.package;
                continue;
            }
            if (known.contains(r.name))
                continue; // the platform's font database has it already
            for (const auto& file : files)
                QFontDatabase::addApplicationFont(file);
        }
    });
    if (qGuiApp)
        QGuiApplication::setFont(system(13));
}

QString Typography::familyName(Family family)
{
    for (const auto& r : requirements())
        if (r.family == family)
            return r.name;
    return {};
}

QFont Typography::make(Family family, qreal points, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({familyName(family), familyName(Family::emoji)});
    if (family == Family::rounded && weight > QFont::Bold)
        weight = QFont::Bold;
    font.setWeight(weight);
    // Design points are logical pixels; QFont's points follow the screen's logical DPI.
    font.setPointSizeF(points * 72.0 / logicalDpi());
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

qreal Typography::pixelSize(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont Typography::system(qreal points, QFont::Weight weight) { return make(Family::system, points, weight); }
QFont Typography::rounded(qreal points, QFont::Weight weight) { return make(Family::rounded, points, weight); }
QFont Typography::mono(qreal points, QFont::Weight weight) { return make(Family::mono, points, weight); }

qreal Typography::size(TextStyle style)
{
    switch (style) {
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::caption: return 10;
    }
    return 13;
}

QFont Typography::style(TextStyle s, QFont::Weight weight) { return system(size(s), weight); }

} // namespace moxly
