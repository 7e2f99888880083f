#include "UI/Design/UrlOpener.h"

#include <QDesktopServices>

namespace moxly {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

DesktopUrlOpener& DesktopUrlOpener::shared()
{
    static DesktopUrlOpener opener;
    return opener;
}

QUrl parseAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return {};
    return url;
}

void openURL(UrlOpener& opener, const QString& address)
{
    const QUrl url = parseAddress(address);
    if (url.isValid())
        opener.open(url);
}

} // namespace moxly
