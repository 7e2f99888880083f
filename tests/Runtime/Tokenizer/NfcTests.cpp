// The NFC fast path must give exactly what full normalisation gives.
#include "TokenizerFixtures.h"

#include "Runtime/Tokenizer/Nfc.h"

#include <gmock/gmock.h>

using moxly::rt::Nfc;
using moxly::test::referenceNfc;

TEST(Nfc, MatchesFullNormalisation)
{
    const std::vector<std::string> cases{
        "plain ascii",
        "caf\xC3\xA9 na\xC3\xAFve",              // already composed
        "cafe\xCC\x81 ok",                       // e + acute composes
        "\xE2\x84\xAB and \xE2\x84\xA6",         // Angstrom and Ohm signs are singletons
        "x\xEA\xB0\x80\xE1\x86\xA8y",            // Hangul LV syllable + trailing jamo
        "\xE1\x84\x80\xE1\x85\xA1",              // leading + vowel jamo
        "\xE0\xB3\x86\xE0\xB3\x82",              // Kannada vowel signs compose (both class 0)
        "a\xCC\x81\xCC\x96 b",                   // marks of different classes reorder
        "\xE0\xA5\x98",                          // excluded from composition: stays decomposed
        "\xCE\xAC \xE1\xBD\xB1",                 // Greek tonos: composed, and the oxia form
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xE4\xB8\xAD\xE6\x96\x87", // emoji with modifier, CJK
        "\xCC\x81leading mark",
        "mid\xE2\x84\xAB" "dle\xCC\x81\xCC\x81 end \xEA\xB0\x80",
        "\xF0\x91\x82\x99\xF0\x91\x82\xBA",      // Kaithi pair composes outside the BMP
    };
    for (const auto& text : cases) {
        std::string out = "untouched";
        const bool changed = Nfc::normalize(text, out);
        EXPECT_EQ(changed ? out : text, referenceNfc(text)) << testing::PrintToString(text);
        if (!changed) {
            EXPECT_EQ(out, "untouched");
        }
    }
    EXPECT_TRUE(Nfc::isStable("caf\xC3\xA9 \xE4\xB8\xAD"));
    EXPECT_FALSE(Nfc::isStable("cafe\xCC\x81"));
}
