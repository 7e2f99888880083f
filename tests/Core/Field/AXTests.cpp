// The typed Accessibility readers, run as tables against the simulated desktop.
#include "Core/Field/AX.h"
#include "Platform/Sim/SimDesktop.h"
#include "Support/Scheduler.h"
#include <gtest/gtest.h>
#include <limits>

using namespace moxly;

namespace {

template <typename T>
QString show(const std::optional<T>& v)
{
    return v ? AXValue(*v).describe() : QStringLiteral("none");
}

QString show(const QList<AXElement>& list)
{
    return QStringLiteral("%1 elements").arg(list.size());
}

struct ReaderCase {
    const char* name;
    std::function<void(SimElement& e, SimElement& other)> script;
    std::function<QString(const AXElement& e)> read;
    QString expected;
};

class AXReaders : public ::testing::Test {
protected:
    SimDesktop sim;
    SimApp& app = sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"));
    SimElement& window = app.addWindow(QStringLiteral("Groceries"));
    SimElement& group = window.addChild(QStringLiteral("AXGroup"));
    SimElement& other = window.addChild(QStringLiteral("AXButton"));
};

const QString kAttr = QStringLiteral("AXSomething");

QString integerText(const AXElement& e)
{
    const std::optional<qint64> n = AX::integer(e, kAttr);
    return n ? QString::number(*n) : QStringLiteral("none");
}

TEST_F(AXReaders, AnswerTheValueOrNothing)
{
    const std::vector<ReaderCase> cases = {
        {"string", [](SimElement& e, SimElement&) { e.set(kAttr, "hello"); },
         [](const AXElement& e) { return show(AX::string(e, kAttr)); }, "\"hello\""},
        {"string of a number", [](SimElement& e, SimElement&) { e.set(kAttr, 3); },
         [](const AXElement& e) { return show(AX::string(e, kAttr)); }, "none"},
        {"string absent", [](SimElement&, SimElement&) {},
         [](const AXElement& e) { return show(AX::string(e, kAttr)); }, "none"},
        {"string failing", [](SimElement& e, SimElement&) { e.set(kAttr, "x").fail(kAttr); },
         [](const AXElement& e) { return show(AX::string(e, kAttr)); }, "none"},
        {"string of another kind", [](SimElement& e, SimElement&) { e.set(kAttr, "x").wrongType(kAttr); },
         [](const AXElement& e) { return show(AX::string(e, kAttr)); }, "none"},
        {"bool of 2", [](SimElement& e, SimElement&) { e.set(kAttr, 2); },
         [](const AXElement& e) { return show(AX::boolean(e, kAttr)); }, "true"},
        {"bool of 0", [](SimElement& e, SimElement&) { e.set(kAttr, 0); },
         [](const AXElement& e) { return show(AX::boolean(e, kAttr)); }, "false"},
        {"bool of a Boolean", [](SimElement& e, SimElement&) { e.set(kAttr, true); },
         [](const AXElement& e) { return show(AX::boolean(e, kAttr)); }, "true"},
        {"bool of a string", [](SimElement& e, SimElement&) { e.set(kAttr, "true"); },
         [](const AXElement& e) { return show(AX::boolean(e, kAttr)); }, "none"},
        {"int drops the fraction", [](SimElement& e, SimElement&) { e.set(kAttr, 7.9); },
         [](const AXElement& e) { return show(AX::integer(e, kAttr)); }, "7"},
        {"int of a Boolean", [](SimElement& e, SimElement&) { e.set(kAttr, true); },
         [](const AXElement& e) { return show(AX::integer(e, kAttr)); }, "1"},
        {"int of a range", [](SimElement& e, SimElement&) { e.set(kAttr, AXRange{1, 2}); },
         [](const AXElement& e) { return show(AX::integer(e, kAttr)); }, "none"},
        // Numbers from another process: those no integer can hold are no answer.
        {"int of 9.3e18", [](SimElement& e, SimElement&) { e.set(kAttr, 9.3e18); }, integerText, "none"},
        {"int of -9.3e18", [](SimElement& e, SimElement&) { e.set(kAttr, -9.3e18); }, integerText, "none"},
        {"int of 2^63", [](SimElement& e, SimElement&) { e.set(kAttr, 0x1p63); }, integerText, "none"},
        {"int of -2^63", [](SimElement& e, SimElement&) { e.set(kAttr, -0x1p63); }, integerText, "-9223372036854775808"},
        {"int of the largest double below 2^63", [](SimElement& e, SimElement&) { e.set(kAttr, 0x1.fffffffffffffp62); },
         integerText, "9223372036854774784"},
        {"int of infinity", [](SimElement& e, SimElement&) { e.set(kAttr, std::numeric_limits<double>::infinity()); },
         integerText, "none"},
        {"int of NaN", [](SimElement& e, SimElement&) { e.set(kAttr, std::numeric_limits<double>::quiet_NaN()); },
         integerText, "none"},
        {"element", [](SimElement& e, SimElement& o) { e.set(kAttr, o.ax()); },
         [](const AXElement& e) { return AX::element(e, kAttr) ? QStringLiteral("element") : QStringLiteral("none"); },
         "element"},
        {"element of a string", [](SimElement& e, SimElement&) { e.set(kAttr, "x"); },
         [](const AXElement& e) { return AX::element(e, kAttr) ? QStringLiteral("element") : QStringLiteral("none"); },
         "none"},
        {"elements", [](SimElement& e, SimElement& o) { e.set(kAttr, QList<AXElement>{o.ax(), o.ax()}); },
         [](const AXElement& e) { return show(AX::elements(e, kAttr)); }, "2 elements"},
        {"elements with one string member",
         [](SimElement& e, SimElement& o) { e.set(kAttr, AXValue::Array{AXValue(o.ax()), AXValue("x")}); },
         [](const AXElement& e) { return show(AX::elements(e, kAttr)); }, "0 elements"},
        {"elements of a single element", [](SimElement& e, SimElement& o) { e.set(kAttr, o.ax()); },
         [](const AXElement& e) { return show(AX::elements(e, kAttr)); }, "0 elements"},
        {"range", [](SimElement& e, SimElement&) { e.set(kAttr, AXRange{3, 4}); },
         [](const AXElement& e) { return show(AX::range(e, kAttr)); }, "range(3+4)"},
        {"range of a number", [](SimElement& e, SimElement&) { e.set(kAttr, 3); },
         [](const AXElement& e) { return show(AX::range(e, kAttr)); }, "none"},
        {"rect from position and size", [](SimElement& e, SimElement&) { e.setFrame(QRectF(10, 20, 30, 40)); },
         [](const AXElement& e) { return show(AX::rect(e)); }, "rect(10, 20, 30, 40)"},
        {"rect without a size",
         [](SimElement& e, SimElement&) { e.set(QStringLiteral("AXPosition"), QPointF(10, 20)); },
         [](const AXElement& e) { return show(AX::rect(e)); }, "none"},
        {"rect whose size is a point",
         [](SimElement& e, SimElement&) {
             e.set(QStringLiteral("AXPosition"), QPointF(10, 20)).set(QStringLiteral("AXSize"), QPointF(3, 4));
         },
         [](const AXElement& e) { return show(AX::rect(e)); }, "none"},
        {"frame from AXFrame",
         [](SimElement& e, SimElement&) {
             e.setFrame(QRectF(10, 20, 30, 40)).set(QStringLiteral("AXFrame"), QRectF(1, 2, 3, 4));
         },
         [](const AXElement& e) { return show(AX::frame(e)); }, "rect(1, 2, 3, 4)"},
        {"frame of zero width falls back to position and size",
         [](SimElement& e, SimElement&) {
             e.setFrame(QRectF(10, 20, 30, 40)).set(QStringLiteral("AXFrame"), QRectF(1, 2, 0, 4));
         },
         [](const AXElement& e) { return show(AX::frame(e)); }, "rect(10, 20, 30, 40)"},
        {"frame without AXFrame and without a size",
         [](SimElement& e, SimElement&) { e.set(QStringLiteral("AXPosition"), QPointF(10, 20)); },
         [](const AXElement& e) { return show(AX::frame(e)); }, "none"},
        {"frame whose AXFrame fails", [](SimElement& e, SimElement&) {
             e.setFrame(QRectF(10, 20, 30, 40)).fail(QStringLiteral("AXFrame"));
         },
         [](const AXElement& e) { return show(AX::frame(e)); }, "rect(10, 20, 30, 40)"},
        {"attribute names fail", [](SimElement& e, SimElement&) { e.fail(QStringLiteral("attributeNames")); },
         [](const AXElement& e) { return QString::number(AX::attributeNames(e).size()); }, "0"},
        {"parameterized names of a plain group", [](SimElement&, SimElement&) {},
         [](const AXElement& e) { return AX::parameterizedNames(e).join(','); }, ""},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addChild(QStringLiteral("AXGroup"));
        c.script(e, other);
        EXPECT_EQ(c.read(e.ax()), c.expected);
    }
}

TEST_F(AXReaders, ParameterizedReadersOnATextField)
{
    SimElement& field = window.addTextArea(QStringLiteral("hello\nworld"), QRectF(100, 200, 300, 100));
    field.enableTextMarkers();
    const AXElement e = field.ax();

    EXPECT_EQ(show(AX::bounds(e, {1, 1})), AXValue(field.characterRect(1)).describe());
    EXPECT_EQ(show(AX::bounds(e, {6, 0})), "rect(104, 220, 0, 18)"); // empty range at the second line
    EXPECT_EQ(show(AX::bounds(e, {10, 5})), "none");                  // beyond the text
    EXPECT_EQ(AX::param(e, QStringLiteral("AXStringForRange"), {6, 5})->toString(), QStringLiteral("world"));
    EXPECT_FALSE(AX::param(e, QStringLiteral("AXNoSuchThing"), {0, 1}));

    auto marker = e.attribute(QStringLiteral("AXSelectedTextMarkerRange"));
    ASSERT_TRUE(marker.ok());
    field.select(7);
    auto charMarker = AX::param(e, QStringLiteral("AXTextMarkerRangeForUnicharRange"), {6, 1});
    ASSERT_TRUE(charMarker);
    EXPECT_EQ(show(AX::boundsForMarkerRange(e, *charMarker)), AXValue(field.characterRect(6)).describe());
    EXPECT_FALSE(AX::boundsForMarkerRange(e, AXValue("not a marker")));

    field.fail(QStringLiteral("AXBoundsForRange"));
    EXPECT_FALSE(AX::bounds(e, {1, 1}));
    EXPECT_TRUE(AX::parameterizedNames(e).contains(QStringLiteral("AXBoundsForRange")));
}

TEST_F(AXReaders, TimeOutsAnswerAtOnceAfterTheElementsTimeOut)
{
    VirtualScheduler clock;
    sim.setClock(&clock);
    group.set(kAttr, "value").timeOut(kAttr);

    struct Step {
        const char* name;
        std::function<void()> before;
        int64_t waited;
    };
    AXElement ref = group.ax();
    const std::vector<Step> steps = {
        {"the platform default", [] {}, 6000},
        {"the system-wide default", [&] { AX::systemWide(sim.accessibility()).setMessagingTimeout(0.25); }, 250},
        {"the element's own", [&] { ref.setMessagingTimeout(0.05); }, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        const int64_t start = clock.now();
        EXPECT_FALSE(AX::string(ref, kAttr));
        EXPECT_EQ(clock.now() - start, s.waited);
    }
    EXPECT_EQ(ref.attribute(kAttr).error, AXError::CannotComplete);

    // A fresh reference to the same element has no time-out of its own; the default applies.
    const int64_t start = clock.now();
    group.timeOutAll();
    EXPECT_FALSE(AX::frame(group.ax()));
    // "AXFrame" times out, then "AXPosition" does; "AXSize" is never asked.
    EXPECT_EQ(clock.now() - start, 500);
    EXPECT_EQ(group.calls().filter(QStringLiteral("AXSize")).size(), 0);
}

TEST(AXAttributedString, RunsWithHostileBoundsCoverNothingTheyDoNotHold)
{
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    const auto attrs = [](const char* name) { return std::map<QString, AXValue>{{QStringLiteral("n"), AXValue(name)}}; };
    const auto at = [](const AXAttributedString& s, qint64 i) {
        const auto found = s.attributesAt(i);
        const auto it = found.find(QStringLiteral("n"));
        return it == found.end() ? QStringLiteral("none") : it->second.toString().value_or(QString());
    };
    AXAttributedString s;
    s.string = QStringLiteral("abcdef");
    s.runs = {{min, -1, attrs("below")}, {min + 1, min, attrs("negative")}, {1, max, attrs("to the end")},
              {max, max, attrs("far")}, {0, 1, attrs("first")}};
    EXPECT_EQ(at(s, 0), "first");
    EXPECT_EQ(at(s, 5), "to the end");
    EXPECT_EQ(at(s, max), "to the end");
    EXPECT_EQ(at(s, min), "none");
    EXPECT_EQ(at(s, -1), "none");

    s.runs = {{-5, max, attrs("wide")}};
    EXPECT_EQ(at(s, 0), "wide");
    EXPECT_EQ(at(s, -5), "wide");
    EXPECT_EQ(at(s, max - 6), "wide");
    EXPECT_EQ(at(s, max - 5), "none");
    EXPECT_EQ(at(s, -6), "none");
}

} // namespace
