// The field snapshot: text windows around the caret, the rest of the line and field keys.
#include "Core/Field/TextContext.h"
#include "Platform/Sim/SimDesktop.h"
#include <gtest/gtest.h>

using namespace moxly;

TEST(TextContext, RestOfLine)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("abc\ndef"), QStringLiteral("abc")},
        {QStringLiteral("\ndef"), QString()},
        {QStringLiteral("abc\r\ndef"), QStringLiteral("abc")},
        {QStringLiteral("abc\rdef"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString(), QString()},
    };
    for (const auto& [after, rest] : cases) {
        TextContext c;
        c.textAfter = after;
        EXPECT_EQ(c.restOfLine(), rest) << after.toStdString();
    }
}

TEST(TextContext, RangesAroundTheCaret)
{
    struct Case {
        const char* name;
        AXRange got;
        AXRange expected;
    };
    const std::vector<Case> cases = {
        {"caret at 0", TextContext::rangeBefore(0), {0, 0}},
        {"negative caret", TextContext::rangeBefore(-3), {0, 0}},
        {"caret at 5", TextContext::rangeBefore(5), {0, 5}},
        {"caret at 2000", TextContext::rangeBefore(2000), {0, 2000}},
        {"caret at 5000", TextContext::rangeBefore(5000), {3000, 2000}},
        {"after a selection 10 to 14 of 20", TextContext::rangeAfter(14, 20), {14, 6}},
        {"after, long text", TextContext::rangeAfter(13, 1000), {13, 300}},
        {"after, at the end", TextContext::rangeAfter(20, 20), {20, 0}},
        {"after, beyond the end", TextContext::rangeAfter(25, 20), {25, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(TextContext, FieldKeysFollowElementIdentity)
{
    SimDesktop sim;
    SimApp& app = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"), 321);
    SimElement& window = app.addWindow(QStringLiteral("Re: lunch"));
    SimElement& to = window.addTextField(QStringLiteral("ivo@example.com"));
    SimElement& body = window.addTextArea(QStringLiteral("Hi"));

    const QString before = TextContext::axFieldKey(app.pid(), body.ax());
    sim.focus(body);
    sim.userTypes(QStringLiteral(" there"));
    EXPECT_EQ(TextContext::axFieldKey(app.pid(), body.ax()), before);
    EXPECT_TRUE(before.startsWith(QStringLiteral("321-")));
    EXPECT_NE(TextContext::axFieldKey(app.pid(), to.ax()), before);

    body.remove();
    SimElement& recreated = window.addTextArea(QStringLiteral("Hi there"));
    EXPECT_NE(TextContext::axFieldKey(app.pid(), recreated.ax()), before);

    EXPECT_EQ(TextContext::localFieldKey(42), QStringLiteral("local-42"));
}
