#include "App/UrlRoute.h"

#include <QUrl>

namespace moxly {

namespace {
// The first position at or after `from` holding one of `stops`, or the text's length.
qsizetype findAny(const QString& text, qsizetype from, QStringView stops)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (stops.contains(text.at(i)))
            return i;
    }
    return text.size();
}
} // namespace

UrlRoute UrlRoute::parse(const QString& raw)
{
    static const QString scheme = QStringLiteral("moxly");
    if (!raw.startsWith(scheme + u':'))
        return {};

    const qsizetype afterScheme = scheme.size() + 1;
    QString host;
    qsizetype pathStart = afterScheme;
    if (QStringView(raw).mid(afterScheme).startsWith(u"//")) {
        const qsizetype hostStart = afterScheme + 2;
        const qsizetype hostEnd = findAny(raw, hostStart, u"/?#");
        host = raw.mid(hostStart, hostEnd - hostStart);
        host = host.mid(host.lastIndexOf(u'@') + 1);   // user information
        const qsizetype colon = host.indexOf(u':');      // port
        if (colon >= 0)
            host.truncate(colon);
        host = QUrl::fromPercentEncoding(host.toUtf8());
        pathStart = hostEnd;
    }
    const qsizetype pathEnd = findAny(raw, pathStart, u"?#");
    const QString path = QUrl::fromPercentEncoding(raw.mid(pathStart, pathEnd - pathStart).toUtf8());

    if (host == u"settings")
        return {Action::settings, QString(path).remove(u'/')};
    if (host == u"practice")
        return {Action::practice, {}};
    if (host == u"onboarding")
        return {Action::onboarding, {}};
    if (host == u"diagnose")
        return {Action::diagnose, {}};
    // No host, or one the scheme does not know.
    return {Action::settings, {}};
}

} // namespace moxly
