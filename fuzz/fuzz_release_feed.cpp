// The release feed's answer and GitHub's latest-release record: an accepted release names a
// version that begins with a digit and, when it has an archive, an https address with a host and
// a path whose signature address is as valid.
#include "FuzzSupport.h"

#include "Core/Update/ReleaseSources.h"
#include "Core/Update/UpdateStager.h"

using namespace moxly;

namespace {

void checkAddress(const std::optional<QUrl>& archive)
{
    if (!archive)
        return;
    const std::string text = archive->toString().toStdString();
    FUZZ_CHECK(archive->isValid() && archive->scheme() == QLatin1String("https"), text);
    FUZZ_CHECK(!archive->host().isEmpty() && !archive->path().isEmpty(), text);
    const QUrl signature = UpdateStager::signatureURL(*archive);
    FUZZ_CHECK(signature.isValid(), signature.errorString().toStdString() + " in " + text);
    FUZZ_CHECK(signature.scheme() == archive->scheme() && signature.host() == archive->host()
                   && signature.path() == archive->path() + QStringLiteral(".sig"),
               signature.toString().toStdString() + " for " + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QUrl feed(QStringLiteral("https://moxly.app/releases/latest.json"));
    const QByteArray body = fuzz::bytes(data, size);

    if (const std::optional<UpdateRelease> r = ReleaseSources::parseFeed(body, feed)) {
        const std::string version = r->version.toStdString();
        FUZZ_CHECK(!r->version.isEmpty() && r->version[0] >= u'0' && r->version[0] <= u'9', version);
        FUZZ_CHECK(r->tag == u'v' + r->version, r->tag.toStdString());
        FUZZ_CHECK(r->assetURL.has_value(), "a feed release without an archive");
        checkAddress(r->assetURL);
        if (r->sha256)
            FUZZ_CHECK(*r->sha256 == r->sha256->toLower(), r->sha256->toStdString());
    }

    if (const std::optional<UpdateRelease> r = ReleaseSources::parse(body)) {
        FUZZ_CHECK(r->version == (r->tag.startsWith(u'v') ? r->tag.mid(1) : r->tag), r->tag.toStdString());
        checkAddress(r->assetURL);
    }
    return 0;
}
