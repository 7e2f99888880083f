// Addresses of the "moxly" scheme: only those that begin with exactly "moxly:" are acted on; a
// pane is named only for the settings and holds no "/"; what follows "?" or "#" changes nothing.
#include "FuzzSupport.h"

#include "App/UrlRoute.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString raw = QString::fromUtf8(fuzz::bytes(data, size));
    const UrlRoute route = UrlRoute::parse(raw);
    const std::string text = raw.toStdString();
    FUZZ_CHECK((route.action == UrlRoute::Action::skip) == !raw.startsWith(QStringLiteral("moxly:")), text);
    FUZZ_CHECK(route.pane.isEmpty() || route.action == UrlRoute::Action::settings, text);
    FUZZ_CHECK(!route.pane.contains(u'/'), text);
    if (!raw.contains(u'?') && !raw.contains(u'#')) {
        FUZZ_CHECK(UrlRoute::parse(raw + QStringLiteral("?pane=x/y#z")) == route, text);
        FUZZ_CHECK(UrlRoute::parse(raw + QStringLiteral("#?")) == route, text);
    }
    return 0;
}
