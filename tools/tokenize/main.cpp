// moxly-tokenize: encodes standard input to token ids, or decodes ids to text, with a model
// folder's tokenizer, for comparison with other tokenizers.
//   moxly-tokenize encode MODEL_DIR   all of stdin as one UTF-8 text -> ids on one line
//   moxly-tokenize decode MODEL_DIR   ids separated by white space -> the text (special tokens kept)
#include "Runtime/Tokenizer/BpeTokenizer.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: moxly-tokenize encode|decode MODEL_DIR\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const std::string command = argv[1];
    if (command != "encode" && command != "decode")
        return usage();
    std::ios::sync_with_stdio(false);
    try {
        const auto tokenizer = moxly::rt::BpeTokenizer::load(argv[2]);
        const std::string input(std::istreambuf_iterator<char>(std::cin), {});
        if (command == "encode") {
            const auto ids = tokenizer->encode(input, false);
            std::string line;
            for (size_t i = 0; i < ids.size(); ++i) {
                if (i)
                    line += ' ';
                line += std::to_string(ids[i]);
            }
            std::cout << line << '\n';
        } else {
            std::vector<int32_t> ids;
            std::istringstream words(input);
            std::string word;
            while (words >> word) {
                errno = 0;
                char* end = nullptr;
                const long value = std::strtol(word.c_str(), &end, 10);
                if (*end != '\0' || errno == ERANGE || value < 0 || value > INT32_MAX) {
                    std::cerr << "moxly-tokenize: \"" << word << "\" is not a token id\n";
                    return 1;
                }
                const auto id = static_cast<int32_t>(value);
                if (!tokenizer->idToToken(id)) {
                    std::cerr << "moxly-tokenize: the tokenizer has no token " << id << "\n";
                    return 1;
                }
                ids.push_back(id);
            }
            std::cout << tokenizer->decode(ids, false);
        }
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const moxly::rt::TokenizerError& e) {
        std::cerr << "moxly-tokenize: " << e.what() << "\n";
        return 1;
    }
}
