// A spelling dictionary pair (.aff and .dic, as users may put in ~/.local/share/hunspell): the
// word index stays within the forms a stem may make, and completions keep their order.
#include "FuzzSupport.h"

#include "Platform/HunspellWordIndex.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> parts = fuzz::splitParts(fuzz::bytes(data, size), 2);
    const QString aff = fuzz::scratchFile(QStringLiteral("xx.aff"));
    const QString dic = fuzz::scratchFile(QStringLiteral("xx.dic"));
    fuzz::writeFile(aff, parts[0]);
    fuzz::writeFile(dic, parts[1]);
    const auto index = HunspellWordIndex::build(aff, dic);
    FUZZ_CHECK(index != nullptr, "readable files make an index");
    const qsizetype lines = parts[1].count('\n') + 1;
    FUZZ_CHECK(index->size() <= lines * (1 + 5000), std::to_string(index->size()));
    for (const QString& partial : {QStringLiteral("a"), QStringLiteral("re"), QStringLiteral("S")}) {
        const QStringList words = index->complete(partial, 50);
        for (qsizetype i = 0; i < words.size(); ++i) {
            FUZZ_CHECK(words[i].startsWith(partial, Qt::CaseInsensitive) || words[i].toLower().startsWith(partial.toLower()),
                       words[i].toStdString());
            FUZZ_CHECK(i == 0 || words[i - 1].size() <= words[i].size(), "shortest first");
        }
    }
    return 0;
}
