// Font sizes as toolkits write them among a text's attributes, in logical pixels.
#include "Platform/Linux/AtspiFontSize.h"
#include <gtest/gtest.h>

using namespace moxly;
using AtspiFontSize::BareNumber;

TEST(AtspiFontSize, SizesAsToolkitsWriteThemInLogicalPixels)
{
    struct Case {
        const char* written;
        BareNumber bare;
        double pixels;
    };
    for (const Case& c : std::vector<Case>{
             {"12", BareNumber::Points, 16},         // GTK 3, Firefox: points
             {"10.5", BareNumber::Points, 14},
             {"12pt", BareNumber::Points, 16},       // Qt, Chromium
             {" 13px ", BareNumber::Points, 13},
             {"12pt", BareNumber::CutPixels, 16},    // a unit is taken at its word
             {"13px", BareNumber::CutPixels, 13},
             // GTK 4: whole pixels cut from the style's size; an 11-point font is 14.67 pixels.
             {"14", BareNumber::CutPixels, 14 + 2.0 / 3},
             {"13", BareNumber::CutPixels, 13 + 1.0 / 3}, // 10 points
             {"16", BareNumber::CutPixels, 16},           // 12 points, exactly
             {"15", BareNumber::CutPixels, 15},           // no whole point size gives 15
             {"14.5", BareNumber::CutPixels, 14.5},       // not cut: as written
             {"0", BareNumber::Points, 0},
             {"-3", BareNumber::CutPixels, 0},
             {"", BareNumber::Points, 0},
             {"big", BareNumber::Points, 0},
             {"inf", BareNumber::Points, 0},
             {"nan", BareNumber::CutPixels, 0},
             // Finite as written, not in pixels.
             {"1.4e308", BareNumber::Points, 0},
             {"1.4e308pt", BareNumber::CutPixels, 0},
             {"1.7e308px", BareNumber::Points, 1.7e308},
         }) {
        EXPECT_NEAR(AtspiFontSize::logicalPixels(QString::fromUtf8(c.written), c.bare), c.pixels, 1e-9)
            << '"' << c.written << '"' << (c.bare == BareNumber::CutPixels ? " cut pixels" : " points");
    }
}
