#include "Core/Update/UpdateConfiguration.h"

#include "Core/Update/ProcessRunner.h"

#include "Platform/UserDefaults.h"

// The build passes these in; the version is never missing, so that a release is never compared
// with a made-up one.
#if !defined(MOXLY_VERSION) || !defined(MOXLY_RELEASE_FEED) || !defined(MOXLY_RELEASE_REPO) \
    || !defined(MOXLY_GITHUB_API) || !defined(MOXLY_RELEASE_PUBLIC_KEY)
#error "the build must define MOXLY_VERSION, MOXLY_RELEASE_FEED, MOXLY_RELEASE_REPO, MOXLY_GITHUB_API and MOXLY_RELEASE_PUBLIC_KEY"
#endif

namespace moxly {

QString UpdateConfiguration::buildVersion() { return QStringLiteral(MOXLY_VERSION); }

UpdateConfiguration UpdateConfiguration::build()
{
    UpdateConfiguration c;
    c.currentVersion = buildVersion();
    const QString feed = QStringLiteral(MOXLY_RELEASE_FEED);
    if (!feed.isEmpty())
        c.feedURL = QUrl(feed);
    c.repository = QStringLiteral(MOXLY_RELEASE_REPO);
    c.apiOrigin = QStringLiteral(MOXLY_GITHUB_API);
    c.ghCandidates = ProcessRunner::ghCandidates();
    c.releasePublicKey = QByteArrayLiteral(MOXLY_RELEASE_PUBLIC_KEY);
    // The application's identifier is the name of its own preferences domain.
    c.appIdentifier = UserDefaults::applicationDomain;
    return c;
}

} // namespace moxly
