#include "Core/Completion/CompletionController.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

struct ChunkCase {
    const char16_t* text;
    bool punctuation;
    const char16_t* chunk;
};

TEST(NextChunk, CutsTheNextWordOffASuggestion)
{
    const ChunkCase cases[] = {
        {u" hello world", true, u" hello "},
        {u" hello world", false, u" hello "},
        {u"there, friend", false, u"there"},
        {u", friend", false, u", "},
        {u"there, friend", true, u"there, "},
        {u"3.5 kg", false, u"3.5 "},
        {u"3.5 kg", true, u"3.5 "},
        {u"end.", false, u"end"},
        {u"end.", true, u"end."},
        {u"what?!  next", false, u"what"},
        {u"?!  next", false, u"?! "},
        {u"\tfoo", true, u""},
        {u"  \tfoo", true, u"  "},
        {u"last", true, u"last"},
        {u"word\nnext", true, u"word"},
        {u"word\u00a0next", true, u"word"},
        {u"   ", true, u"   "},
        {u"", true, u""},
        {u"\U0001F44D\U0001F3FD ok", false, u"\U0001F44D\U0001F3FD "},
        {u"caf\u00e9, ok", false, u"caf\u00e9"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(CompletionController::nextChunk(text, c.punctuation), QString::fromUtf16(c.chunk))
            << text.toStdString() << " punctuation " << c.punctuation;
    }
}

} // namespace
} // namespace moxly
