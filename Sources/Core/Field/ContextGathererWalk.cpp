// The window walk of ContextGatherer.
#include "Core/Field/AX.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Field/TextBlock.h"
#include "Support/Scheduler.h"
#include "Support/TextUtil.h"
#include <QSet>
#include <vector>

namespace moxly {

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kSecureTextField = QStringLiteral("AXSecureTextField");
const QString kTextField = QStringLiteral("AXTextField");
const QString kTextArea = QStringLiteral("AXTextArea");
const QString kStaticText = QStringLiteral("AXStaticText");

// The sets are never destroyed: a walk may still be running on its queue while the process ends.
const QSet<QString>& textRoles()
{
    static const auto* roles = new QSet<QString>{kStaticText, kTextArea, kTextField, QStringLiteral("AXHeading"),
                                                 QStringLiteral("AXLink")};
    return *roles;
}

// Roles whose children hold nothing a prompt needs.
const QSet<QString>& closedRoles()
{
    static const auto* roles = new QSet<QString>{QStringLiteral("AXMenuBar"), QStringLiteral("AXToolbar"),
                                                 QStringLiteral("AXScrollBar"), QStringLiteral("AXImage")};
    return *roles;
}

// A password field, whatever the application reports as its text: never read, never opened.
bool isSecure(const AXElement& element, const QString& role)
{
    if (role == kSecureTextField)
        return true;
    return (role == kTextField || role == kTextArea) && AX::string(element, kSubrole) == kSecureTextField;
}

// The first of value, title and description that is a string (an empty one ends the search too).
std::optional<QString> elementText(const AXElement& element)
{
    for (const char* attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        if (std::optional<QString> s = AX::string(element, QString::fromLatin1(attribute)))
            return s;
    }
    return std::nullopt;
}

} // namespace

QString ContextGatherer::collect(Accessibility& accessibility, Scheduler& clock, int32_t pid, const AXElement& focused)
{
    const int64_t deadline = clock.now() + walkDeadlineMs;
    const AXElement app = accessibility.application(pid);
    app.setMessagingTimeout(walkMessagingTimeout);

    std::optional<AXElement> window = AX::element(focused, QStringLiteral("AXWindow"));
    if (!window)
        window = AX::element(app, QStringLiteral("AXFocusedWindow"));
    if (!window)
        return QString();
    const std::optional<QRectF> fieldFrame = AX::frame(focused);

    struct Pending {
        AXElement element;
        int depth;
    };
    std::vector<Pending> stack{{*window, 0}};
    QSet<QString> taken;
    QList<TextBlock> blocks;
    int visited = 0;
    while (!stack.empty()) {
        const Pending next = std::move(stack.back());
        stack.pop_back();
        if (clock.now() > deadline || visited >= maxVisited || blocks.size() > maxBlocks - 1)
            break;
        ++visited;
        // The field's own text and children are never part of its context.
        if (next.element == focused)
            continue;
        const QString role = AX::string(next.element, kRole).value_or(QString());
        if (isSecure(next.element, role))
            continue;
        if (textRoles().contains(role)) {
            const QString text = TextBlock::trimmed(elementText(next.element).value_or(QString()));
            if (TextUtil::characterCount(text) >= minTextLength && !taken.contains(text)) {
                taken.insert(text);
                blocks.append({TextUtil::prefix(text, maxBlockLength),
                               fieldFrame ? AX::frame(next.element) : std::nullopt});
            }
        }
        if (role == kStaticText || next.depth > maxOpenedDepth || closedRoles().contains(role))
            continue;
        QList<AXElement> children = AX::elements(next.element, QStringLiteral("AXVisibleChildren"));
        if (children.isEmpty())
            children = AX::elements(next.element, QStringLiteral("AXChildren"));
        if (children.size() > maxChildren)
            children.resize(maxChildren);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, next.depth + 1});
    }
    if (blocks.isEmpty())
        return QString();

    const QStringList all = TextBlock::texts(blocks);
    if (!fieldFrame)
        return TextBlock::tail(all, budget).join(QLatin1Char('\n'));
    QStringList nearestFirst;
    for (qsizetype i : TextBlock::above(blocks, *fieldFrame, sideSlack, topSlack))
        nearestFirst.append(blocks[i].text);
    QStringList chosen = TextBlock::take(nearestFirst, budget);
    if (chosen.isEmpty())
        return TextBlock::tail(all, budget).join(QLatin1Char('\n'));
    std::reverse(chosen.begin(), chosen.end());
    return chosen.join(QLatin1Char('\n'));
}

} // namespace moxly
