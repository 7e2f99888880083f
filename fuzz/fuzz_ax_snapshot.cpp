// Snapshots and diagnostics of a focused field in a random simulated application whose answers
// may be anything: numbers past any integer, ranges at the ends of the integers, strings longer
// than asked for, attributed runs with any bounds, failures and time-outs. Whatever it answers, a
// snapshot holds at most 2000 units before the caret and 300 after it, no half characters at its
// cut edges (when the application's texts hold none) and a caret at or after 0, and a password
// field's text is never asked for.
#include "FuzzSupport.h"

#include "Core/Field/AXTextSource.h"
#include "Core/Field/TextContext.h"
#include "Platform/Sim/SimDesktop.h"
#include "Support/Scheduler.h"

#include <QGuiApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <limits>
#include <map>
#include <set>

using namespace moxly;

namespace {

const QString kSecure = QStringLiteral("AXSecureTextField");

const QStringList kRoles = {
    QStringLiteral("AXTextArea"), QStringLiteral("AXTextField"), QStringLiteral("AXComboBox"),
    QStringLiteral("AXGroup"),    QStringLiteral("AXWebArea"),   QStringLiteral("AXScrollArea"),
    QStringLiteral("AXStaticText"), kSecure,                     QStringLiteral("AXButton"),
};
const QStringList kAttributes = {
    QStringLiteral("AXNumberOfCharacters"), QStringLiteral("AXSelectedTextRange"), QStringLiteral("AXValue"),
    QStringLiteral("AXRole"),               QStringLiteral("AXSubrole"),           QStringLiteral("AXEditable"),
    QStringLiteral("AXPlaceholderValue"),   QStringLiteral("AXFrame"),             QStringLiteral("AXPosition"),
    QStringLiteral("AXSize"),               QStringLiteral("AXParent"),            QStringLiteral("AXWindow"),
    QStringLiteral("AXTitle"),              QStringLiteral("AXURL"),               QStringLiteral("AXChildren"),
    QStringLiteral("AXSelectedTextMarkerRange"), QStringLiteral("AXDescription"),  QStringLiteral("AXFocusedUIElement"),
};
const QStringList kParameterized = {
    QStringLiteral("AXStringForRange"),  QStringLiteral("AXAttributedStringForRange"),
    QStringLiteral("AXBoundsForRange"),  QStringLiteral("AXLineForIndex"),
    QStringLiteral("AXRangeForLine"),    QStringLiteral("AXTextMarkerRangeForUnicharRange"),
    QStringLiteral("AXBoundsForTextMarkerRange"),
};
const QStringList kBundles = {QStringLiteral("com.apple.Notes"), QStringLiteral("com.google.Chrome"),
                              QStringLiteral("org.mozilla.firefox")};

class Script {
public:
    explicit Script(FuzzedDataProvider& in) : in_(in) {}

    template <typename List>
    const auto& pick(const List& list) { return list[in_.ConsumeIntegralInRange<size_t>(0, size_t(list.size()) - 1)]; }

    qint64 integer()
    {
        static const qint64 edges[] = {0, 1, -1, 2000, 300, std::numeric_limits<qint64>::max(),
                                       std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() - 1,
                                       std::numeric_limits<qint64>::min() + 1, qint64(1) << 62};
        switch (in_.ConsumeIntegralInRange(0, 2)) {
        case 0: return in_.ConsumeIntegralInRange<qint64>(-3, 5000);
        case 1: return edges[in_.ConsumeIntegralInRange<size_t>(0, std::size(edges) - 1)];
        default: return in_.ConsumeIntegral<qint64>();
        }
    }

    double number()
    {
        static const double edges[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(), 9.3e18, -9.3e18, 0x1p63, -0x1p63,
                                       1e300, -0.5, 99999.5};
        switch (in_.ConsumeIntegralInRange(0, 2)) {
        case 0: return double(integer());
        case 1: return edges[in_.ConsumeIntegralInRange<size_t>(0, std::size(edges) - 1)];
        default: return in_.ConsumeFloatingPoint<double>();
        }
    }

    // UTF-16 units, half characters included.
    QString text(size_t longest)
    {
        const std::string bytes = in_.ConsumeRandomLengthString(longest * 2);
        if (in_.ConsumeBool())
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        QString units(reinterpret_cast<const QChar*>(bytes.data()), qsizetype(bytes.size() / 2));
        wellFormed = wellFormed && units.isValidUtf16();
        return units;
    }

    QRectF rect() { return QRectF(number(), number(), number(), number()); }

    AXAttributedString attributed()
    {
        AXAttributedString s;
        s.string = text(8);
        const int runs = in_.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < runs; ++i) {
            AXTextRun run{integer(), integer(), {}};
            if (in_.ConsumeBool())
                run.attributes[QStringLiteral("AXFont")] = AXValue::Dictionary{
                    {QStringLiteral("AXFontName"), AXValue(text(12))}, {QStringLiteral("AXFontSize"), value(1)}};
            if (in_.ConsumeBool())
                run.attributes[QStringLiteral("AXForegroundColor")] = value(1);
            s.runs.push_back(std::move(run));
        }
        return s;
    }

    AXValue value(int depth)
    {
        switch (in_.ConsumeIntegralInRange(0, depth > 0 ? 13 : 10)) {
        case 0: return AXValue();
        case 1: return AXValue(text(64));
        case 2: return AXValue(number());
        case 3: return AXValue(in_.ConsumeBool());
        case 4: return AXValue(AXRange{integer(), integer()});
        case 5: return AXValue(QPointF(number(), number()));
        case 6: return AXValue(QSizeF(number(), number()));
        case 7: return AXValue(rect());
        case 8: return AXValue(QUrl(text(40)));
        case 9: return AXValue(AXOpaque{text(16).toUtf8()});
        case 10: return AXValue(QColor(in_.ConsumeIntegral<quint32>()));
        case 11: return elements.empty() ? AXValue() : AXValue(pick(elements)->ax());
        case 12: {
            AXValue::Array array;
            for (int i = in_.ConsumeIntegralInRange(0, 3); i > 0; --i)
                array.push_back(value(depth - 1));
            return AXValue(std::move(array));
        }
        default: return AXValue(attributed());
        }
    }

    // The answers of one element: values, failures, time-outs, other kinds.
    void script(SimElement& e, const QString& text)
    {
        for (int i = in_.ConsumeIntegralInRange(0, 6); i > 0 && in_.remaining_bytes() > 0; --i) {
            const QString name = pick(kAttributes);
            switch (in_.ConsumeIntegralInRange(0, 5)) {
            case 0: e.fail(name), injected[&e].insert(name); break;
            case 1: e.timeOut(name), injected[&e].insert(name); break;
            case 2: e.wrongType(name), injected[&e].insert(name); break;
            default: e.set(name, value(2)); break;
            }
        }
        for (int i = in_.ConsumeIntegralInRange(0, 4); i > 0 && in_.remaining_bytes() > 0; --i) {
            const QString name = pick(kParameterized);
            switch (in_.ConsumeIntegralInRange(0, 4)) {
            case 0: e.fail(name); break;
            case 1: e.wrongType(name); break;
            case 2: {
                // The text of the range asked for, with more or less of it.
                const qint64 more = integer();
                e.onParameterized(name, [text, more](const AXValue& p) -> std::optional<AXValue> {
                    const std::optional<AXRange> r = p.toRange();
                    if (!r)
                        return std::nullopt;
                    return AXValue(text.mid(r->location, r->length > 0 && more > 0 && more < 1000 ? r->length + more : r->length));
                });
                break;
            }
            default: {
                const AXValue answer = value(2);
                e.onParameterized(name, [answer](const AXValue&) { return answer; });
                break;
            }
            }
        }
    }

    // Whether the element says it is a password field in an answer that can be read.
    bool saysSecure(SimElement& e)
    {
        for (const QString& name : {QStringLiteral("AXRole"), QStringLiteral("AXSubrole")}) {
            if (!injected[&e].count(name) && e.value(name).toString() == kSecure)
                return true;
        }
        return false;
    }

    std::vector<SimElement*> elements;
    std::map<SimElement*, std::set<QString>> injected;
    // Whether every text the application holds or answers is whole characters: only then is a
    // half character at an edge of the snapshot one that its cut made.
    bool wellFormed = true;

private:
    FuzzedDataProvider& in_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Script script(in);

    SimDesktop sim;
    VirtualScheduler clock;
    sim.setClock(&clock);
    SimApp& app = sim.addApp(QStringLiteral("Fuzz"), script.pick(kBundles));
    SimElement& window = app.addWindow(QStringLiteral("Window"), QRectF(100, 100, 800, 600));
    SimElement* parent = &window;
    for (int depth = in.ConsumeIntegralInRange(0, 3); depth > 0; --depth) {
        parent = &parent->addChild(script.pick(kRoles), QRectF(120, 140, 600, 300));
        script.elements.push_back(parent);
    }
    const QString role = script.pick(kRoles);
    SimElement& field = parent->addChild(role, QRectF(120, 140, 600, 300));
    const QString text = script.text(2600);
    field.setText(text);
    field.select(script.integer(), script.integer());
    if (in.ConsumeBool())
        field.enableTextMarkers();
    if (in.ConsumeBool())
        field.setPlaceholder(script.text(16));
    script.elements.push_back(&field);
    script.elements.push_back(&window);
    sim.focus(field);
    for (SimElement* e : script.elements)
        script.script(*e, text);
    if (in.ConsumeBool())
        script.script(app.element(), text);

    AXTextSource source(sim, clock);
    source.start();
    clock.runUntilIdle();
    for (SimElement* e : script.elements)
        e->clearCalls();
    for (int i = in.ConsumeIntegralInRange(1, 3); i > 0; --i) {
        if (const std::optional<TextContext> ctx = source.snapshot()) {
            FUZZ_CHECK(ctx->textBefore.size() <= TextContext::maxTextBefore, std::to_string(ctx->textBefore.size()));
            FUZZ_CHECK(ctx->textAfter.size() <= TextContext::maxTextAfter, std::to_string(ctx->textAfter.size()));
            FUZZ_CHECK(ctx->caretLocation >= 0, std::to_string(ctx->caretLocation));
            if (script.wellFormed) {
                FUZZ_CHECK(ctx->textBefore.isEmpty() || !ctx->textBefore.front().isLowSurrogate(), "half a character first");
                FUZZ_CHECK(ctx->textAfter.isEmpty() || !ctx->textAfter.back().isHighSurrogate(), "half a character last");
            }
        }
        clock.advance(in.ConsumeIntegralInRange(0, 5000));
    }
    FUZZ_CHECK(!source.diagnose().isEmpty(), "an empty report");
    clock.runUntilIdle();

    for (SimElement* e : script.elements) {
        if (!script.saysSecure(*e))
            continue;
        for (const QString& call : e->calls()) {
            FUZZ_CHECK(call != QLatin1String("AXValue") && !call.startsWith(QLatin1String("AXStringForRange"))
                           && !call.startsWith(QLatin1String("AXAttributedStringForRange")),
                       "a password field was read: " + call.toStdString());
        }
    }
    return 0;
}
