// tokenizer.json and tokenizer_config.json: a tokenizer that loads encodes any text into ids it
// knows, and decodes any ids without failing.
#include "FuzzSupport.h"

#include "Runtime/Tokenizer/BpeTokenizer.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> parts = fuzz::splitParts(fuzz::bytes(data, size), 2);
    std::shared_ptr<rt::BpeTokenizer> tokenizer;
    try {
        tokenizer = rt::BpeTokenizer::fromJson(parts[0].toStdString(), parts[1].toStdString());
    } catch (const rt::TokenizerError&) {
        return 0;
    }
    for (const std::string& text : {std::string("Hello, wörld! 123  \n\tcafe\xcc\x81"), std::string("\xff\xfe"),
                                    parts[0].left(256).toStdString()}) {
        for (bool special : {false, true}) {
            const std::vector<int32_t> ids = tokenizer->encode(text, special);
            for (int32_t id : ids) {
                FUZZ_CHECK(id >= 0 && id < tokenizer->idCount(), std::to_string(id));
                FUZZ_CHECK(tokenizer->idToToken(id).has_value(), std::to_string(id));
            }
            (void)tokenizer->decode(ids, special);
        }
    }
    (void)tokenizer->decode({-1, 0, 1, tokenizer->idCount(), tokenizer->idCount() - 1, INT32_MAX}, false);
    return 0;
}
