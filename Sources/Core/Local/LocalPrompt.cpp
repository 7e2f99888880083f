#include "Core/Local/LocalPrompt.h"

#include "Support/TextUtil.h"

namespace moxly {

namespace {

constexpr qsizetype windowLimit = 600;
constexpr qsizetype windowStep = 200;
constexpr qsizetype boundaryLookahead = 60;
constexpr int maxNames = 6;

bool isHorizontalSpace(const QString& c)
{
    return c == QLatin1String("\t") || (TextUtil::isWhitespace(c) && !TextUtil::isNewline(c));
}

} // namespace

QString LocalPrompt::clean(const QString& value, int maxCharacters)
{
    QString s = value;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s = TextUtil::trim(s, isHorizontalSpace);
    return TextUtil::prefix(s, maxCharacters);
}

QString LocalPrompt::header(const QString& app, const std::optional<QString>& bundleID,
                            const std::optional<QString>& windowTitle, const QStringList& terms,
                            const std::optional<QString>& textAfter)
{
    QString out = QStringLiteral("App: ") + clean(app, 40) + QLatin1Char('\n');

    const QString title = clean(windowTitle.value_or(QString()), 80);
    if (!title.isEmpty()) {
        const bool mail = bundleID && *bundleID == QLatin1String("com.apple.mail");
        out += (mail ? QStringLiteral("Subject: ") : QStringLiteral("Window: ")) + title + QLatin1Char('\n');
    }

    QStringList names;
    for (qsizetype i = 0; i < terms.size() && i < maxNames; ++i) {
        const QString name = clean(terms[i], 24);
        if (!name.isEmpty())
            names << name;
    }
    if (names.size() >= 2)
        out += QStringLiteral("Names: ") + names.join(QStringLiteral(", ")) + QLatin1Char('\n');

    const QString following = clean(textAfter.value_or(QString()), 120);
    if (!following.isEmpty())
        out += QStringLiteral("Following text (do not repeat): ") + following + QLatin1Char('\n');

    out += QLatin1Char('\n');
    return out;
}

QString LocalPrompt::window(const QString& textBefore)
{
    const QList<qsizetype> bounds = TextUtil::boundaries(textBefore);
    const qsizetype n = bounds.size() - 1;  // characters
    if (n <= windowLimit)
        return textBefore;

    qsizetype cut = ((n - windowLimit) / windowStep) * windowStep + windowStep;  // in characters
    auto character = [&](qsizetype i) { return textBefore.mid(bounds[i], bounds[i + 1] - bounds[i]); };

    if (cut < n && !TextUtil::isWhitespace(character(cut - 1))) {
        for (qsizetype i = cut; i < n && i < cut + boundaryLookahead; ++i) {
            if (TextUtil::isWhitespace(character(i))) {
                cut = i + 1;
                break;
            }
        }
    }
    return textBefore.mid(bounds[cut]);
}

} // namespace moxly
