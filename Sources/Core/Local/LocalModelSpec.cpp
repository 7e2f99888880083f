#include "Core/Local/LocalModelSpec.h"

namespace moxly {

const QSet<QString>& LocalModelSpec::neededFiles()
{
    static const QSet<QString> files{
        QStringLiteral("config.json"),
        QStringLiteral("generation_config.json"),
        QStringLiteral("model.safetensors.index.json"),
        QStringLiteral("tokenizer.json"),
        QStringLiteral("tokenizer_config.json"),
        QStringLiteral("special_tokens_map.json"),
        QStringLiteral("vocab.json"),
        QStringLiteral("merges.txt"),
        QStringLiteral("added_tokens.json"),
    };
    return files;
}

} // namespace moxly
