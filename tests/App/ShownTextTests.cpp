// The texts the program can show speak of Linux: no window, menu, notice, gallery picture or
// message names the Mac, macOS, the Finder, System Settings or the Apple platform's model, or
// shows a key by the Mac's glyph for it. The
// program's sources are read for their string literals (adjacent ones joined, comments skipped).
#include "TestSupport/Files.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace moxly {
namespace {

#ifdef MOXLY_SOURCE_DIR

struct Literal {
    QString text;
    int line = 0;
};

// The string literals of C++ source text, each run of adjacent literals as one.
QList<Literal> stringLiterals(const QString& source)
{
    QList<Literal> literals;
    bool joinable = false;  // only white space and comments since the last literal ended
    int line = 1;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source.at(i);
        if (c == u'\n')
            ++line;
        if (c == u'/' && i + 1 < n && source.at(i + 1) == u'/') {
            while (i < n && source.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && source.at(i + 1) == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(source.mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        if (c == u'\'') {
            // A character literal ('x', '\n', '\u2192') is skipped whole; any other quote is a
            // digit separator (1'000).
            qsizetype close = -1;
            if (i + 2 < n && source.at(i + 1) == u'\\')
                close = source.indexOf(u'\'', i + 3);
            else if (i + 2 < n && source.at(i + 2) == u'\'')
                close = i + 2;
            i = close > i ? close + 1 : i + 1;
            joinable = false;
            continue;
        }
        if (c == u'"') {
            QString text;
            const int start = line;
            const bool raw = i > 0 && source.at(i - 1) == u'R';
            if (raw) {
                const qsizetype open = source.indexOf(u'(', i);
                const QString closing = u')' + source.mid(i + 1, open - i - 1) + u'"';
                const qsizetype end = source.indexOf(closing, open);
                text = source.mid(open + 1, end - open - 1);
                line += int(text.count(u'\n'));
                i = end + closing.size();
            } else {
                for (++i; i < n && source.at(i) != u'"'; ++i) {
                    if (source.at(i) == u'\\' && i + 1 < n)
                        text += source.at(++i) == u'n' ? QChar(u'\n') : source.at(i);
                    else
                        text += source.at(i);
                }
                ++i;
            }
            if (joinable && !literals.isEmpty())
                literals.last().text += text;
            else
                literals.append({text, start});
            joinable = true;
            continue;
        }
        if (!c.isSpace())
            joinable = false;
        ++i;
    }
    return literals;
}

TEST(ShownText, LiteralsAreReadAsTheCompilerJoinsThem)
{
    const auto literals = stringLiterals(QStringLiteral(
        "// \"Mac\" in a comment\n"
        "f(QStringLiteral(\"Grant it in System \" /* split */\n  \"Settings\"), 'x', 1'000, u'\"');\n"
        "g(R\"(a \"quoted\" Finder)\", \"esc\\\"aped\");"));
    ASSERT_EQ(literals.size(), 3);
    EXPECT_EQ(literals[0].text, "Grant it in System Settings");
    EXPECT_EQ(literals[0].line, 2);
    EXPECT_EQ(literals[1].text, "a \"quoted\" Finder");
    EXPECT_EQ(literals[2].text, "esc\"aped");
}

TEST(ShownText, NoTextNamesTheMacOrItsPlatform)
{
    static const QRegularExpression macWords(
        QStringLiteral("\\bMacs?\\b|\\bmacOS\\b|\\bFinder\\b|System Settings|System Preferences|Privacy & Security|\\bApple\\b|M-series"
                       // The Mac's key glyphs: Command, Option, Control, Shift, Escape, Delete,
                       // Forward Delete, Tab, Return, Page Up/Down, Home, End.
                       "|[⌘⌥⌃⇧⎋⌫⌦⇥↩⇞⇟↖↘]"));
    // Identifiers that are never shown: application ids of the browser list.
    static const QStringList identifiers{QStringLiteral("com.kagi.kagimacOS")};
    QStringList found;
    int files = 0;
    QDirIterator it(QStringLiteral(MOXLY_SOURCE_DIR "/Sources"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        for (const Literal& literal : stringLiterals(QString::fromUtf8(test::readFile(path)))) {
            if (!identifiers.contains(literal.text) && macWords.match(literal.text).hasMatch())
                found << path.mid(qsizetype(sizeof(MOXLY_SOURCE_DIR))) + u':' + QString::number(literal.line) + u' '
                        + literal.text;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

#endif

} // namespace
} // namespace moxly
