// The simulated desktop behaves like the desktop the focused-field code expects.
#include "Platform/Sim/SimDesktop.h"
#include "Support/Scheduler.h"
#include "Support/SerialQueue.h"
#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace moxly;

namespace {

constexpr int64_t kMarker = 0x4D4F584C;
constexpr uint64_t kTapMask = eventMaskBit(EventType::LeftMouseDown) | eventMaskBit(EventType::RightMouseDown)
    | eventMaskBit(EventType::KeyDown);

AXValue ask(const AXElement& e, const QString& name)
{
    return e.attribute(name).value;
}

AXValue askParam(const AXElement& e, const QString& name, const AXValue& p)
{
    return e.parameterizedAttribute(name, p).value;
}

void postMarkedText(Events& events, const QString& text)
{
    for (bool down : {true, false}) {
        InputEvent e = InputEvent::keyboard(0, down);
        e.unicode = text;
        e.sourceUserData = kMarker;
        events.postKeyEvent(e);
    }
}

struct Notice {
    QString name;
    AXElement element;
};

} // namespace

TEST(SimDesktopScenario, FocusReadTypeAndSeeTheTap)
{
    SimDesktop sim;
    SimApp& app = sim.addApp(QStringLiteral("TextEdit"), QStringLiteral("com.apple.TextEdit"));
    SimElement& window = app.addWindow(QStringLiteral("Letter"), QRectF(100, 80, 800, 600));
    SimElement& field = window.addTextArea(QStringLiteral("Dear Ivo,\nthanks for"), QRectF(120, 140, 600, 300));
    sim.focus(field);
    field.select(field.text().size());

    // Read the field the way a text source does, through the desktop's interfaces only.
    Desktop& desktop = sim;
    const auto front = desktop.workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleID, QStringLiteral("com.apple.TextEdit"));
    const AXElement focused = *ask(desktop.accessibility().application(front->pid), QStringLiteral("AXFocusedUIElement")).toElement();
    EXPECT_EQ(focused, field.ax());
    const AXRange selection = *ask(focused, QStringLiteral("AXSelectedTextRange")).toRange();
    EXPECT_EQ(selection, (AXRange{20, 0}));
    EXPECT_EQ(askParam(focused, QStringLiteral("AXStringForRange"), AXRange{10, 10}).toString(), QStringLiteral("thanks for"));
    // The caret after "thanks for" on the second line: 10 characters of 8 points from the inset.
    EXPECT_EQ(askParam(focused, QStringLiteral("AXBoundsForRange"), AXRange{20, 0}).toRect(), QRectF(204, 160, 0, 18));

    // The program's marked keys pass the tap with their marker and edit the field; the user's
    // unmarked key reaches the tap, which swallows Tab.
    QList<InputEvent> seen;
    auto tap = desktop.events().createTap(kTapMask, [&](EventType type, const InputEvent& e) {
        seen.append(e);
        return !(type == EventType::KeyDown && e.sourceUserData != kMarker && e.keyCode == 48);
    });
    ASSERT_TRUE(tap);
    postMarkedText(desktop.events(), QStringLiteral(" your note"));
    EXPECT_EQ(field.text(), QStringLiteral("Dear Ivo,\nthanks for your note"));
    ASSERT_EQ(seen.size(), 1); // the tap listens to key downs only
    EXPECT_EQ(seen[0].sourceUserData, kMarker);
    EXPECT_EQ(seen[0].unicode, QStringLiteral(" your note"));

    sim.userKey(48, QStringLiteral("\t"));
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].sourceUserData, 0);
    EXPECT_EQ(field.text(), QStringLiteral("Dear Ivo,\nthanks for your note"));
    EXPECT_EQ(sim.swallowedEvents().size(), 1);

    sim.userTypes(QStringLiteral("!"));
    EXPECT_EQ(field.text(), QStringLiteral("Dear Ivo,\nthanks for your note!"));
    EXPECT_EQ(sim.postedEvents().size(), 2);
}

TEST(SimDesktop, ObserversFollowFocusAndEdits)
{
    SimDesktop sim;
    SimApp& app = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& w1 = app.addWindow(QStringLiteral("Inbox"));
    SimElement& w2 = app.addWindow(QStringLiteral("Reply"));
    SimElement& search = w1.addTextField();
    SimElement& body = w2.addTextArea(QStringLiteral("Hi"));
    sim.focus(search);

    QList<Notice> notices;
    auto created = sim.accessibility().createObserver(app.pid(), [&](const AXElement& e, const QString& name) {
        notices.append({name, e});
    });
    ASSERT_TRUE(created.ok());
    auto observer = std::move(created.value);
    const AXElement appElement = sim.accessibility().application(app.pid());
    for (const char* n : {"AXFocusedUIElementChanged", "AXFocusedWindowChanged", "AXMainWindowChanged"})
        EXPECT_EQ(observer->addNotification(appElement, QString::fromLatin1(n)), AXError::Success);
    EXPECT_EQ(observer->addNotification(body.ax(), QStringLiteral("AXValueChanged")), AXError::Success);
    EXPECT_EQ(observer->addNotification(body.ax(), QStringLiteral("AXSelectedTextChanged")), AXError::Success);

    sim.focus(body); // not scheduled yet: nothing arrives
    EXPECT_TRUE(notices.isEmpty());

    observer->schedule();
    sim.focus(search);
    sim.focus(body);
    ASSERT_EQ(notices.size(), 6);
    EXPECT_EQ(notices[3].name, QStringLiteral("AXFocusedUIElementChanged"));
    EXPECT_EQ(notices[3].element, body.ax());
    EXPECT_EQ(notices[4].name, QStringLiteral("AXFocusedWindowChanged"));
    EXPECT_EQ(notices[4].element, w2.ax());

    notices.clear();
    sim.userTypes(QStringLiteral("!"));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].name, QStringLiteral("AXValueChanged"));
    EXPECT_EQ(notices[1].name, QStringLiteral("AXSelectedTextChanged"));
    notices.clear();
    body.select(0);
    EXPECT_EQ(notices.size(), 1);

    notices.clear();
    EXPECT_EQ(observer->removeNotification(body.ax(), QStringLiteral("AXValueChanged")), AXError::Success);
    EXPECT_EQ(observer->removeNotification(body.ax(), QStringLiteral("AXValueChanged")), AXError::Failure);
    sim.userTypes(QStringLiteral("x"));
    EXPECT_EQ(notices.size(), 1); // the selection notification only

    notices.clear();
    observer.reset(); // dropping the observer ends every delivery
    sim.focus(search);
    EXPECT_TRUE(notices.isEmpty());

    app.refuseObserver();
    EXPECT_FALSE(sim.accessibility().createObserver(app.pid(), {}).ok());
    sim.setTrusted(false);
    EXPECT_EQ(sim.accessibility().createObserver(app.pid(), {}).error, AXError::APIDisabled);
}

TEST(SimDesktop, DeliveryThroughASchedulerAndActivation)
{
    SimDesktop sim;
    VirtualScheduler main;
    sim.setDeliveryScheduler(&main);
    SimApp& notes = sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"));
    SimElement& field = notes.addWindow(QStringLiteral("Todo")).addTextArea();

    QSignalSpy activated(&sim.workspace(), &Workspace::applicationActivated);
    int notices = 0;
    auto observer = sim.accessibility().createObserver(notes.pid(), [&](const AXElement&, const QString&) { ++notices; }).value;
    observer->addNotification(notes.element().ax(), QStringLiteral("AXFocusedUIElementChanged"));
    observer->schedule();

    sim.focus(field); // activates Notes, then moves focus
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(notices, 0);
    main.runUntilIdle();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].value<std::optional<RunningApplication>>()->pid, notes.pid());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sim.workspace().frontmostApplication()->pid, notes.pid());

    sim.announceActivationWithoutApp();
    main.runUntilIdle();
    ASSERT_EQ(activated.count(), 2);
    EXPECT_FALSE(activated[1][0].value<std::optional<RunningApplication>>().has_value());
    EXPECT_EQ(sim.workspace().frontmostApplication()->pid, notes.pid());

    SimApp& self = sim.addOwnApp();
    EXPECT_EQ(self.pid(), sim.workspace().ownProcessId());
}

TEST(SimDesktop, EventTaps)
{
    SimDesktop sim;
    SimElement& field = sim.addApp(QStringLiteral("Notes")).addWindow(QStringLiteral("A")).addTextArea();
    sim.focus(field);

    sim.setTrusted(false);
    EXPECT_FALSE(sim.events().createTap(kTapMask, {}));
    EXPECT_FALSE(sim.events().postKeyEvent(InputEvent::keyboard(0, true)));
    EXPECT_TRUE(sim.postedEvents().isEmpty());
    sim.setTrusted(true);

    QList<EventType> seen;
    std::unique_ptr<EventTap> tap;
    tap = sim.events().createTap(kTapMask, [&](EventType type, const InputEvent&) {
        seen.append(type);
        if (type == EventType::TapDisabledByTimeout)
            tap->setEnabled(true); // what the key tap does
        return type != EventType::LeftMouseDown;
    });
    EXPECT_EQ(sim.tapCount(), 1);

    sim.userMouseDown();
    sim.userMouseDown(true);
    EXPECT_EQ(seen, (QList<EventType>{EventType::LeftMouseDown, EventType::RightMouseDown}));
    EXPECT_EQ(sim.swallowedEvents().size(), 1);

    // Disabled by the system: the tap is told, re-enables itself, and sees the next key again.
    seen.clear();
    sim.disableTaps();
    sim.userTypes(QStringLiteral("a"));
    EXPECT_EQ(seen, (QList<EventType>{EventType::TapDisabledByTimeout, EventType::KeyDown}));

    // While disabled and not re-enabled, keys bypass the tap and still reach the field.
    seen.clear();
    tap->setEnabled(false);
    sim.userTypes(QStringLiteral("b"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("ab"));

    tap.reset();
    EXPECT_EQ(sim.tapCount(), 0);
}

TEST(SimDesktop, KeysEditTheFocusedField)
{
    struct Case {
        const char* name;
        QString text;
        AXRange selection;
        std::function<void(SimDesktop&)> keys;
        QString expected;
        AXRange caret;
    };
    const QString thumbs = QStringLiteral("a\U0001F44D\U0001F3FD"); // "a" and a thumb with a skin tone: 5 units
    const std::vector<Case> cases = {
        {"typing inserts", "ab", {1, 0}, [](SimDesktop& s) { s.userTypes(QStringLiteral("X")); }, "aXb", {2, 0}},
        {"typing replaces the selection", "hello", {1, 3}, [](SimDesktop& s) { s.userTypes(QStringLiteral("ipp")); },
         "hippo", {4, 0}},
        {"Delete removes one character", thumbs, {5, 0}, [](SimDesktop& s) { s.userKey(51); }, "a", {1, 0}},
        {"Delete at the start does nothing", "ab", {0, 0}, [](SimDesktop& s) { s.userKey(51); }, "ab", {0, 0}},
        {"Delete removes the selection", "hello", {1, 3}, [](SimDesktop& s) { s.userKey(51); }, "ho", {1, 0}},
        {"a Command key edits nothing", "ab", {2, 0},
         [](SimDesktop& s) { s.userKey(9, QStringLiteral("v"), EventFlags::Command); }, "ab", {2, 0}},
        {"arrows move by characters", thumbs, {5, 0}, [](SimDesktop& s) { s.userKey(123); }, thumbs, {1, 0}},
        {"Return breaks the line", "ab", {1, 0}, [](SimDesktop& s) { s.userKey(36, QStringLiteral("\r")); }, "a\nb",
         {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop sim;
        SimElement& field = sim.addApp(QStringLiteral("Notes")).addWindow(QStringLiteral("A")).addTextArea(c.text);
        sim.focus(field);
        field.select(c.selection.location, c.selection.length);
        c.keys(sim);
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_EQ(field.selection(), c.caret);
    }
}

TEST(SimDesktop, ElementIdentityAndRemoval)
{
    SimDesktop sim;
    SimApp& app = sim.addApp(QStringLiteral("Notes"));
    SimElement& window = app.addWindow(QStringLiteral("A"));
    SimElement& a = window.addTextArea(QStringLiteral("one"));
    SimElement& b = window.addTextArea(QStringLiteral("two"));

    EXPECT_EQ(a.ax(), a.ax());
    EXPECT_EQ(a.ax().hash(), a.ax().hash());
    EXPECT_NE(a.ax(), b.ax());
    EXPECT_NE(a.ax().hash(), b.ax().hash());
    EXPECT_EQ(AXElement(), AXElement());
    EXPECT_NE(AXElement(), a.ax());
    EXPECT_EQ(a.ax().pid().value, app.pid());

    sim.focus(a);
    const AXElement kept = a.ax();
    a.remove();
    EXPECT_EQ(kept.attribute(QStringLiteral("AXValue")).error, AXError::InvalidUIElement);
    EXPECT_FALSE(app.element().ax().attribute(QStringLiteral("AXFocusedUIElement")).ok());
    EXPECT_EQ(ask(window.ax(), QStringLiteral("AXChildren")).toArray()->size(), 1u);

    // Attributes the program sets are kept and can be checked; time-outs it sets are recorded.
    const AXElement appElement = sim.accessibility().application(app.pid());
    EXPECT_EQ(appElement.setAttribute(QStringLiteral("AXEnhancedUserInterface"), true), AXError::Success);
    EXPECT_EQ(app.element().value(QStringLiteral("AXEnhancedUserInterface")), AXValue(true));
    EXPECT_EQ(appElement.setMessagingTimeout(0.25), AXError::Success);
    EXPECT_EQ(app.element().messagingTimeoutSet(), 0.25);
    EXPECT_EQ(b.ax().setAttribute(QStringLiteral("AXTitle"), "x"), AXError::AttributeUnsupported);
    EXPECT_EQ(sim.accessibility().application(9999).attribute(QStringLiteral("AXRole")).error, AXError::InvalidUIElement);

    // Handles that outlive the desktop answer instead of touching it.
    std::optional<AXElement> orphan;
    {
        SimDesktop gone;
        orphan = gone.addApp(QStringLiteral("X")).element().ax();
    }
    EXPECT_EQ(orphan->attribute(QStringLiteral("AXRole")).error, AXError::InvalidUIElement);
}

TEST(SimDesktop, TextStyleAndLines)
{
    SimDesktop sim;
    SimElement& field = sim.addApp(QStringLiteral("Notes")).addWindow(QStringLiteral("A")).addTextArea(
        QStringLiteral("ab\ncd"), QRectF(10, 20, 300, 100));
    field.setFont(QStringLiteral("Menlo"), 15, 3).setColor(Qt::red, 4);
    const AXElement e = field.ax();

    const AXValue styled = askParam(e, QStringLiteral("AXAttributedStringForRange"), AXRange{2, 3});
    const AXAttributedString* s = styled.toAttributedString();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->string, QStringLiteral("\ncd"));
    const auto first = s->attributesAt(0);
    EXPECT_EQ(first.at(QStringLiteral("AXFont")).toDictionary()->at(QStringLiteral("AXFontName")), AXValue("Helvetica"));
    const auto last = s->attributesAt(2);
    EXPECT_EQ(last.at(QStringLiteral("AXFont")).toDictionary()->at(QStringLiteral("AXFontSize")), AXValue(15.0));
    EXPECT_EQ(last.at(QStringLiteral("AXForegroundColor")), AXValue(QColor(Qt::red)));
    EXPECT_EQ(s->runs.size(), 3u);

    EXPECT_EQ(askParam(e, QStringLiteral("AXLineForIndex"), 4).toNumber(), 1.0);
    EXPECT_EQ(askParam(e, QStringLiteral("AXRangeForLine"), 0).toRange(), (AXRange{0, 3}));
    EXPECT_EQ(askParam(e, QStringLiteral("AXRangeForLine"), 1).toRange(), (AXRange{3, 2}));
    EXPECT_FALSE(e.parameterizedAttribute(QStringLiteral("AXRangeForLine"), 2).ok());
    EXPECT_EQ(field.characterRect(4), QRectF(22, 40, 8, 18));

    field.clearStyle();
    EXPECT_TRUE(askParam(e, QStringLiteral("AXAttributedStringForRange"), AXRange{0, 1}).toAttributedString()->attributesAt(0).empty());
}

TEST(SimDesktop, WindowListCapturesAndRecognition)
{
    SimDesktop sim;
    SimApp& mail = sim.addApp(QStringLiteral("Mail"));
    SimApp& notes = sim.addApp(QStringLiteral("Notes"));
    SimElement& inbox = mail.addWindow(QStringLiteral("Inbox"), QRectF(0, 25, 1200, 800));
    mail.addWindow(QStringLiteral("Palette"), QRectF(10, 30, 300, 200)).setWindowLayer(3);
    SimElement& todo = notes.addWindow(QStringLiteral("Todo"), QRectF(50, 50, 400, 300));
    sim.focus(todo.addTextArea());

    auto listing = sim.windows().onScreenWindows();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 3);
    EXPECT_EQ(listing->at(0).ownerPid, notes.pid()); // front to back
    EXPECT_EQ(listing->at(1).title, QStringLiteral("Inbox"));
    EXPECT_EQ(listing->at(1).frame, QRectF(0, 25, 1200, 800));
    EXPECT_EQ(listing->at(2).layer, 3);

    const TextObservation line{QStringLiteral("Lunch on Friday?"), 0.9, QRectF(0.1, 0.8, 0.5, 0.05)};
    inbox.setRecognizedText({line});
    auto image = sim.windows().captureWindow(inbox.windowID(), QSize(1200, 800));
    ASSERT_TRUE(image);
    EXPECT_EQ(inbox.captureSizes(), (QList<QSize>{QSize(1200, 800)}));
    auto seen = sim.textRecognizer().recognize(*image, {});
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).topCandidate, line.topCandidate);
    EXPECT_EQ(sim.textRecognizer().recognize(QImage(10, 10, QImage::Format_RGB32), {})->size(), 0);

    inbox.setRecognitionFails();
    EXPECT_FALSE(sim.textRecognizer().recognize(*image, {}));
    inbox.setCaptureFails();
    EXPECT_FALSE(sim.windows().captureWindow(inbox.windowID(), QSize(10, 10)));
    EXPECT_FALSE(sim.windows().captureWindow(9999, QSize(10, 10)));
    sim.setCaptureAccess(false);
    EXPECT_FALSE(sim.windows().hasCaptureAccess());
    EXPECT_FALSE(sim.windows().captureWindow(todo.windowID(), QSize(10, 10)));
    sim.windows().requestCaptureAccess();
    EXPECT_EQ(sim.captureAccessRequests(), 1);
    sim.setWindowListFails(true);
    EXPECT_FALSE(sim.windows().onScreenWindows());
}

TEST(SimDesktop, PasteboardAndSystemState)
{
    SimDesktop sim;
    SimPasteboard& board = sim.pasteboard();
    const int64_t start = board.changeCount();
    board.copy(QStringLiteral("hunter2"), {Pasteboard::ConcealedType});
    EXPECT_EQ(board.changeCount(), start + 1);
    EXPECT_TRUE(board.types().contains(Pasteboard::ConcealedType));
    board.copyWithoutText({QStringLiteral("public.png")});
    EXPECT_FALSE(board.string());
    board.setString(QStringLiteral("report"));
    EXPECT_EQ(board.string(), QStringLiteral("report"));
    EXPECT_EQ(board.changeCount(), start + 3);

    EXPECT_FALSE(sim.events().isSecureInputEnabled());
    sim.setSecureInput(true);
    EXPECT_TRUE(sim.events().isSecureInputEnabled());
    EXPECT_TRUE(sim.accessibility().isProcessTrustedWithPrompt());
    EXPECT_EQ(sim.trustPrompts(), 1);
    EXPECT_EQ(sim.screens().screens().size(), 1);
    EXPECT_EQ(sim.screens().mainScreen()->frame, QRectF(0, 0, 1440, 900));
}

TEST(SimDesktop, ReadsFromAnotherThreadWhileTheUserTypes)
{
    SimDesktop sim;
    SimElement& field = sim.addApp(QStringLiteral("Notes")).addWindow(QStringLiteral("A")).addTextArea();
    sim.focus(field);
    SerialQueue queue(QStringLiteral("moxly.ax"));
    std::atomic<int> reads{0};
    for (int i = 0; i < 50; ++i) {
        queue.async([&] {
            const AXElement e = sim.accessibility().application(field.pid());
            const AXValue focused = e.attribute(QStringLiteral("AXFocusedUIElement")).value;
            if (auto f = focused.toElement()) {
                const auto range = f->attribute(QStringLiteral("AXSelectedTextRange")).value.toRange();
                if (range && f->parameterizedAttribute(QStringLiteral("AXStringForRange"), AXRange{0, range->location}).ok())
                    ++reads;
            }
            (void)sim.screens().screens();
        });
        sim.userTypes(QStringLiteral("x"));
    }
    queue.sync([] {});
    EXPECT_EQ(reads.load(), 50);
    EXPECT_EQ(field.text().size(), 50);
}
