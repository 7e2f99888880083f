// An application folder's app-info.json: an accepted version is made of letters, digits, ".", "-"
// and "+" only, from its first character to its last.
#include "FuzzSupport.h"

#include "Core/Update/AppFolder.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = fuzz::scratch();
    fuzz::writeFile(QDir(folder).filePath(QLatin1String(AppFolder::infoFile)), fuzz::bytes(data, size));
    const std::optional<AppFolder::Info> info = AppFolder::readInfo(folder);
    if (!info)
        return 0;
    FUZZ_CHECK(!info->version.isEmpty(), "empty version");
    for (const QChar c : info->version) {
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || c == u'.' || c == u'-' || c == u'+';
        FUZZ_CHECK(plain, info->version.toStdString());
    }
    return 0;
}
