#include "Core/Settings/SiteAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace moxly::SiteAddress {

namespace {

bool isSiteBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

QString host(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSiteBlank(text[start]))
        ++start;
    while (end > start && isSiteBlank(text[end - 1]))
        --end;
    const QString trimmed = text.mid(start, end - start).toLower();
    if (trimmed.isEmpty())
        return {};
    // A site typed without a scheme is read as a web address ("bank.example:8080/login").
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*://"));
    const QUrl url(scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("http://") + trimmed,
                   QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QString name = url.host();
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    return name;
}

bool listed(const QSet<QString>& sites, const QString& domain)
{
    if (sites.contains(domain))
        return true;
    const QString wanted = host(domain);
    if (wanted.isEmpty())
        return false;
    for (const QString& site : sites) {
        if (host(site) == wanted)
            return true;
    }
    return false;
}

QSet<QString> without(const QSet<QString>& sites, const QString& domain)
{
    const QString wanted = host(domain);
    QSet<QString> kept;
    for (const QString& site : sites) {
        if (site != domain && (wanted.isEmpty() || host(site) != wanted))
            kept.insert(site);
    }
    return kept;
}

} // namespace moxly::SiteAddress
