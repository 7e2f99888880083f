// Font family names as toolkits report them, resolved as fontconfig draws them. The project's
// fonts (DejaVu, Inter, Comfortaa) are installed by scripts/deps.sh; which family the generic
// aliases land on is the system configuration's choice, so those cases compare with each other.
#include "Platform/Linux/FontconfigFamily.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

using namespace moxly;

TEST(FontconfigFamily, NamesAsToolkitsWriteThemResolveToTheirFamily)
{
    struct Case {
        const char* reported;
        const char* family;
    };
    for (const Case& c : std::vector<Case>{
             {"DejaVu Sans Mono", "DejaVu Sans Mono"},
             {"dejavu sans mono", "DejaVu Sans Mono"},      // fontconfig's spelling
             {"DejaVu Sans Mono Bold", "DejaVu Sans Mono"},  // style words after the family
             {"DejaVu Serif Italic 11", "DejaVu Serif"},
             {"'Comfortaa', sans-serif", "Comfortaa"},      // a CSS list, quoted
             {"\"Inter\"", "Inter"},                        // quoted (Qt 5)
             {"Inter Light", "Inter"},                      // a face's own family name
             {"NoSuchFamily, DejaVu Serif", "DejaVu Serif"}, // the first of a list that exists
         }) {
        EXPECT_EQ(FontconfigFamily::resolve(QString::fromUtf8(c.reported)), QString::fromUtf8(c.family)) << c.reported;
    }
}

TEST(FontconfigFamily, GenericAliasesTakeTheConfiguredFamily)
{
    const QString mono = FontconfigFamily::resolve(QStringLiteral("monospace"));
    const QString sans = FontconfigFamily::resolve(QStringLiteral("sans-serif"));
    ASSERT_FALSE(mono.isEmpty());
    EXPECT_NE(mono, QStringLiteral("monospace"));
    EXPECT_NE(mono, sans);
    // GTK's and Qt 5's spellings of the same alias, with a style and a size after it.
    for (const char* name : {"Monospace", "\"Monospace\"", "Monospace Bold 11", "NoSuchFamily, monospace"})
        EXPECT_EQ(FontconfigFamily::resolve(QString::fromUtf8(name)), mono) << name;
    EXPECT_EQ(FontconfigFamily::resolve(QStringLiteral("Sans")), sans);
    EXPECT_NE(FontconfigFamily::resolve(QStringLiteral("Serif")), sans);
    // A name fontconfig does not know draws its default family, as it would in the application.
    EXPECT_EQ(FontconfigFamily::resolve(QStringLiteral("NoSuchFamily")), FontconfigFamily::resolve(QString()));
}

TEST(FontconfigFamily, DescriptionsReadAsFontconfigAndTheToolkitsWriteThem)
{
    const QString mono = FontconfigFamily::resolve(QStringLiteral("monospace"));
    const QString sans = FontconfigFamily::resolve(QStringLiteral("sans-serif"));
    const QString serif = FontconfigFamily::resolve(QStringLiteral("serif"));
    // The default family is the sans-serif alias's: a list naming it first keeps it.
    ASSERT_EQ(sans, FontconfigFamily::resolve(QStringLiteral("NoSuchFamily")));
    struct Case {
        const char* reported;
        QString family;
    };
    for (const Case& c : std::vector<Case>{
             {"sans-serif, monospace", sans},     // an alias of the default is known all the same
             {"Sans, Monospace", sans},
             {"NoSuchFamily, sans-serif, monospace", sans},
             {"!Monospace", mono},                 // Scintilla (Geany): a Pango font name
             {"!Monospace Bold 10", mono},
             {"'!DejaVu Serif'", serif},
             {"\"DejaVu Serif\" Bold 12", serif}, // a quoted family, then its style (Qt 5)
             {"'DejaVu Serif' Italic", serif},
             {"\"DejaVu Serif\" Nonsense", sans}, // what follows the quotes is no style
             {"Monospace Ultra-Condensed 11", mono}, // fontconfig's widths and weights, hyphenated
             {"Monospace Extra-Condensed 11", mono},
             {"Monospace Semi-Expanded 11", mono},
             {"Monospace Demi-Bold 11", mono},
             {"Monospace Ultra-Heavy 11", mono},   // Pango's degrees of fontconfig's words
             {"Monospace Extra-Black", mono},
             {"Monospace Small-Caps 11", mono},
             {"Serif Roman 12", serif},
             {"Monospace Book Oblique 9.5", mono},
             {"Monospace 11pt", mono},             // sizes with units
             {"Monospace 14px", mono},
             {"DejaVu Sans Mono 11", QStringLiteral("DejaVu Sans Mono")}, // "mono" is fontconfig's spacing
         }) {
        EXPECT_EQ(FontconfigFamily::resolve(QString::fromUtf8(c.reported)), c.family) << c.reported;
    }
}

TEST(FontconfigFamily, TheCostIsBoundedWhateverTheAnswersLength)
{
    const QString fallback = FontconfigFamily::resolve(QStringLiteral("NoSuchFamily"));
    QStringList unknown, sizes{QStringLiteral("Monospace")};
    for (int i = 0; i < 1000; ++i) {
        unknown << QStringLiteral("NoSuch%1").arg(i);
        sizes << QString::number(i % 10);
    }
    struct Case {
        const char* what;
        QString reported;
        QString family;
    };
    for (const Case& c : std::vector<Case>{
             {"1000 unknown names", unknown.join(QStringLiteral(", ")), fallback},
             // 2001 characters: the one name is longer than what is read.
             {"a name with 1000 sizes after it", sizes.join(u' '), fallback},
             {"a name known after the unknown ones", QStringLiteral("a,b,c,d,e,f,g,monospace"),
              FontconfigFamily::resolve(QStringLiteral("monospace"))},
             {"one name past the names read", QStringLiteral("a,b,c,d,e,f,g,h,monospace"), fallback},
         }) {
        const uint64_t before = FontconfigFamily::queries();
        EXPECT_EQ(FontconfigFamily::resolve(c.reported), c.family) << c.what;
        // At most two substitutions per name read and one match for the family.
        EXPECT_LE(FontconfigFamily::queries() - before, uint64_t(2 * FontconfigFamily::maxNames + 2)) << c.what;
        // Asked again: remembered.
        const uint64_t again = FontconfigFamily::queries();
        EXPECT_EQ(FontconfigFamily::resolve(c.reported), c.family) << c.what;
        EXPECT_EQ(FontconfigFamily::queries(), again) << c.what;
    }
}
