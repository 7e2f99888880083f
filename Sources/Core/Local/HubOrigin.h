#pragma once
// The model hub's web origin (scheme, host and optional port), the one place every hub address is
// built from: model pages, file listings and downloads. The public hub by default; the environment
// variable MOXLY_HUB_ORIGIN may point it elsewhere (tests use a stand-in hub on the loopback
// interface). Only https origins are accepted: any other value is ignored with a warning and the
// default is kept.
#include <QString>
#include <QUrl>

namespace moxly {

class HubOrigin {
public:
    static constexpr const char* environmentVariable = "MOXLY_HUB_ORIGIN";

    // "https://huggingface.co".
    static QString defaultOrigin();
    // The origin in effect, read afresh on every call, without a trailing slash.
    static QString origin();
    // The origin followed by `path` (which starts with "/").
    static QString address(const QString& path);

    // `value` as an origin without a trailing slash when it is an https address made of a scheme,
    // a host and optionally a port (no user, path, query or fragment); otherwise empty.
    static QString validated(const QString& value);
};

} // namespace moxly
