// Font family names as toolkits report them, resolved as fontconfig draws them. The project's
// fonts (DejaVu, Inter, Comfortaa) are installed by scripts/deps.sh; which family the generic
// aliases land on is the system configuration's choice, so those cases compare with each other.
#include "Platform/Linux/FontconfigFamily.h"
#include <gtest/gtest.h>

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
