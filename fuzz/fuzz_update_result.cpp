// The update-result file the install helper writes: what is read has a version and a known state,
// and writing it gives a file that reads back the same (line breaks in a value become spaces).
#include "FuzzSupport.h"

#include "Core/Update/UpdateResult.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("update-result"));
    fuzz::writeFile(path, fuzz::bytes(data, size));
    const std::optional<UpdateResult> read = UpdateResult::read(path);
    if (!read)
        return 0;
    FUZZ_CHECK(!read->version.isEmpty() && !read->version.contains(u'\n'), read->version.toStdString());
    FUZZ_CHECK(!read->reason.contains(u'\n'), read->reason.toStdString());

    const QString again = fuzz::scratchFile(QStringLiteral("update-result-again"));
    FUZZ_CHECK(read->write(again), "write");
    UpdateResult expected = *read;
    expected.version.replace(u'\r', u' ');
    expected.reason.replace(u'\r', u' ');
    const std::optional<UpdateResult> back = UpdateResult::read(again);
    FUZZ_CHECK(back == expected, read->version.toStdString() + " / " + read->reason.toStdString());
    return 0;
}
