// The moxly-tokenize command line: its output is compared with other tokenizers' by scripts.
#include "TokenizerFixtures.h"

#include "TestSupport/TempDir.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>

#ifdef MOXLY_TOKENIZE_TOOL

namespace {

struct Run {
    std::string out;
    int status;
};

Run run(const std::string& command, const std::string& dir, const std::string& input)
{
    const moxly::test::TempDir temp;
    const std::string inputFile = temp.str() + "/input.txt";
    std::ofstream(inputFile, std::ios::binary) << input;
    const std::string line = std::string("'") + MOXLY_TOKENIZE_TOOL + "' " + command + " '" + dir + "' < '" + inputFile + "' 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r");
    Run result{{}, -1};
    if (!pipe)
        return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

} // namespace

TEST(TokenizeTool, EncodesAndDecodes)
{
    const std::string dir = moxly::test::qwenTokenizerDir();
    // All of stdin is one text, trailing newline included; added tokens are still recognised.
    EXPECT_EQ(run("encode", dir, "Hello world<|im_end|>\n").out, "9707 1879 151645 198\n");
    // Ids separated by any white space; special tokens kept.
    EXPECT_EQ(run("decode", dir, "9707\n 1879\t151645").out, "Hello world<|im_end|>");
}

TEST(TokenizeTool, RefusesBadInput)
{
    const moxly::test::TempDir temp;
    const std::string dir = temp.str();
    moxly::test::writeTokenizerFolder(dir, moxly::test::craftedTokenizer({}, {}, R"(\S+|\s+)").dump(), "");
    EXPECT_EQ(run("encode", dir, "").out, "\n");
    EXPECT_EQ(run("decode", dir, "104 105").out, "hi");
    EXPECT_NE(run("decode", dir, "104 hello").status, 0);
    EXPECT_NE(run("decode", dir, "300").status, 0);
    EXPECT_NE(run("decode", dir, "-1").status, 0);
    EXPECT_NE(run("encode", dir + "/missing", "x").status, 0);
    EXPECT_NE(run("frobnicate", dir, "x").status, 0);
}

#endif
