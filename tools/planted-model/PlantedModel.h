#pragma once
// A model folder whose greedy output is known in advance, for checking the engine end to end.
//
// The tokenizer makes every word (with its leading space) and every punctuation mark of a small
// corpus one token, and every beginning of such a word a token too, so that a prompt ending inside
// a word heals to the word's first letters. The network is one layer that adds nothing to the
// residual stream: each token's embedding is its own unit vector, and the untied output head maps
// it to the token planted as its successor. So the model is a bigram table over the corpus: the
// next token depends on the last one only, and follows the corpus (the first sentence that uses a
// word decides what comes after it; a sentence's last token is followed by the end of text).
//
// Weights are 4-bit with float32 scales; zero and one are stored exactly, so greedy decoding
// through the quantised kernels picks the planted successor with a wide margin.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace moxly::plantedmodel {

// The sentences the model has learned.
const std::vector<std::string>& corpus();

struct PlantedModel {
    int64_t vocab = 0;                            // ids of the tokenizer (before padding)
    int64_t width = 0;                            // hidden size = logits per position
    std::map<std::string, std::string> successor; // planted pairs, as the tokens' texts
};

// Writes tokenizer, configuration and weights for `sentences` into `folder` (created if needed).
// With `minWeightBytes`, rows that no token uses pad the embedding and the output head until the
// weights hold at least that many bytes: the same answers from a model whose memory can be
// measured. Throws std::runtime_error when a corpus word does not come out as one
// token, or on I/O errors.
PlantedModel writePlantedModel(const std::string& folder, const std::vector<std::string>& sentences = corpus(),
                               int64_t minWeightBytes = 0);

} // namespace moxly::plantedmodel
