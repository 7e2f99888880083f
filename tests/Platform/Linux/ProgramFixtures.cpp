#include "ProgramFixtures.h"
#include "PlantedModel.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/ProgramHome.h"
#include <QRegularExpression>
#include <algorithm>
#include <map>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace moxly::test {

namespace {

// The commonest colour of the picture.
QRgb backgroundOf(const QImage& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// How far the pixel furthest from the background is from it.
int strongest(const QImage& picture, QRgb background)
{
    int most = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            most = std::max(most, distance(picture.pixel(x, y), background));
    return most;
}

} // namespace

// Override-redirect windows are in no client list: the root's children are asked.
std::vector<std::pair<unsigned long, QRect>> overlaysOf(X11Display& x, qint64 pid)
{
    std::vector<std::pair<unsigned long, QRect>> found;
    X11Display::Lock lock(x);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.raw(), x.root(), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x.raw(), children[i], &attributes) || !attributes.override_redirect
            || attributes.map_state != IsViewable)
            continue;
        const auto owner = x.cardinals(children[i], "_NET_WM_PID");
        if (owner.empty() || qint64(owner.front()) != pid)
            continue;
        if (const auto frame = x.frame(children[i]))
            found.emplace_back(children[i], *frame);
    }
    if (children)
        XFree(children);
    return found;
}

int inkOf(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    const QRgb background = backgroundOf(picture);
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (distance(picture.pixel(x, y), background) > 48)
                ++ink;
    return ink;
}

QRect inkBox(const QImage& picture, double share)
{
    if (picture.isNull())
        return {};
    const QRgb background = backgroundOf(picture);
    const int most = strongest(picture, background);
    if (most < 32)
        return {};
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (distance(picture.pixel(x, y), background) >= share * most)
                box |= QRect(x, y, 1, 1);
    return box;
}

QRect firstWordBox(const QImage& picture, double share)
{
    const QRect all = inkBox(picture, share);
    if (all.isEmpty())
        return {};
    const int gap = std::max(4, all.height() / 2);
    // The columns with ink, from the first on, until a space's worth of blank ones.
    const QRgb background = backgroundOf(picture);
    const int most = strongest(picture, background);
    int right = all.left(), blank = 0;
    for (int x = all.left(); x <= all.right() && blank < gap; ++x) {
        bool ink = false;
        for (int y = 0; y < picture.height() && !ink; ++y)
            ink = distance(picture.pixel(x, y), background) >= share * most;
        blank = ink ? 0 : blank + 1;
        if (ink)
            right = x;
    }
    return inkBox(picture.copy(QRect(0, 0, right + 1, picture.height())), share);
}

QImage screenPicture()
{
    auto x = X11Display::open();
    XWindowAttributes root{};
    {
        X11Display::Lock lock(*x);
        XGetWindowAttributes(x->raw(), x->root(), &root);
    }
    WindowListX11 windows(X11Display::open());
    return windows.captureWindow(uint32_t(x->root()), QSize(root.width, root.height)).value_or(QImage());
}

MapWatch::MapWatch(qint64 pid) : pid_(pid), x_(X11Display::open())
{
    X11Display::Lock lock(*x_);
    XSelectInput(x_->raw(), x_->root(), SubstructureNotifyMask);
    XSync(x_->raw(), False);
}

MapWatch::~MapWatch() = default;

int MapWatch::mapped()
{
    X11Display::Lock lock(*x_);
    XSync(x_->raw(), False);
    while (XPending(x_->raw())) {
        XEvent event;
        XNextEvent(x_->raw(), &event);
        if (event.type != MapNotify)
            continue;
        const auto owner = x_->cardinals(event.xmap.window, "_NET_WM_PID");
        if (!owner.empty() && qint64(owner.front()) == pid_)
            ++mapped_;
    }
    return mapped_;
}

TypingTarget& targetNamed(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<TypingTarget>> targets;
    auto& target = targets[name];
    if (!target) {
        DesktopSession& session = *DesktopSession::current();
        target = name == "fieldapp"        ? fieldApplication(session)
            // A busy application: every key applied 100 to 300 ms after it came.
            : name == "latefieldapp"        ? fieldApplication(session, {QStringLiteral("--key-delay"), QStringLiteral("100-300")})
            : name == "mousepad"            ? gtkEditor(session)
            : name == "gnome-text-editor"   ? gtk4Editor(session)
                                            : browser(session);
    }
    return *target;
}

void ProgramTest::SetUp()
{
    DesktopSessionTest::SetUp();
    if (IsSkipped())
        return;
    x_ = X11Display::open();
    ASSERT_TRUE(x_);
    // Accessibility switched on, as the program's onboarding asks.
    ASSERT_TRUE(DesktopSession::accessibility().isProcessTrustedWithPrompt());
    // A home with the planted model as the one installed model.
    plantedmodel::writePlantedModel(home_.file(QStringLiteral("planted")).toStdString());
    install(home_.file(QStringLiteral("planted")), home_.file(QStringLiteral("models")), QStringLiteral("mox-fast"));
    setDefaults({});
}

void ProgramTest::useTarget(const std::string& name)
{
    target_ = &targetNamed(name);
    if (const QString missing = target_->missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
}

void ProgramTest::setDefaults(const QVariantMap& values)
{
    QVariantMap all = values;
    all.insert(QStringLiteral("hasCompletedOnboarding"), true);
    all.insert(QStringLiteral("debugLogging"), true);
    JsonFileUserDefaults defaults(home_.file(QStringLiteral(".config/Moxly")));
    ASSERT_TRUE(defaults.setPersistentDomain(UserDefaults::applicationDomain, all));
}

void ProgramTest::TearDown()
{
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(10000);
    }
}

void ProgramTest::startProgram()
{
    QProcessEnvironment env = programEnvironment(home_.path(), home_.file(QStringLiteral("models")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // What the program hears of the focus, in its output: the tests wait on it.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("moxly.atspi.focus.debug=true"));
    // The X keyboard library copies bounded strings that are not terminated (legal, but the
    // strict string checks take them for overflows).
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(home_.file(QStringLiteral("output.txt")));
    program_.start(QStringLiteral(MOXLY_PROGRAM), {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    ASSERT_TRUE(DesktopSession::waitUntil(
        [&] { return program_.state() != QProcess::Running || log().contains(QStringLiteral("local model loaded")); },
        std::chrono::seconds(90)))
        << output();
    ASSERT_EQ(program_.state(), QProcess::Running) << output();
}

int ProgramTest::endProgram()
{
    program_.terminate();
    // (A deadline for a loaded machine: the sanitizers' leak check at exit reads the whole heap.)
    if (!program_.waitForFinished(120000))
        return -1;
    return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
}

QString ProgramTest::log() const { return QString::fromUtf8(readFile(home_.file(QStringLiteral(".local/state/Moxly/moxly.log")))); }

std::string ProgramTest::output() const { return (printed() + QStringLiteral("\nlog:\n") + log()).toStdString(); }

QString ProgramTest::printed() const { return QString::fromUtf8(readFile(home_.file(QStringLiteral("output.txt")))); }

bool ProgramTest::focusSettled(qsizetype from) const
{
    return DesktopSession::waitUntil([&] {
        const QString heard = printed().mid(from);
        const qsizetype away = heard.lastIndexOf(QLatin1String("focus: window deactivated"));
        if (away < 0)
            return true;
        if (heard.indexOf(QLatin1String("focus: window activated"), away) < 0)
            return false;
        // A focus held as part of the flicker ("verdict 1") is not decided yet.
        static const QRegularExpression decided(QStringLiteral("focus: focus gained \\S+ verdict [02]"));
        const qsizetype lost = heard.lastIndexOf(QLatin1String("focus: focus lost"));
        return lost < away || heard.indexOf(decided, lost) >= 0;
    });
}

bool ProgramTest::readAgainUntil(const std::function<bool()>& done)
{
    constexpr uint16_t kEnd = 119;
    for (int attempt = 0; attempt < 10 && !done(); ++attempt) {
        session().holdKey(kEnd, 60);
        DesktopSession::waitUntil(done, std::chrono::seconds(6));
    }
    return done();
}

std::optional<QRectF> ProgramTest::boundsOf(const AXElement& editor, qint64 offset, qint64 length)
{
    // A busy application may leave the question unanswered: it is asked again until it answers.
    std::optional<QRectF> bounds;
    DesktopSession::waitUntil([&] {
        bounds = editor.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(AXRange{offset, length})).value.toRect();
        return bounds.has_value();
    });
    return bounds;
}

QRectF ProgramTest::caretAt(const AXElement& editor, qint64 offset) { return boundsOf(editor, offset, 0).value_or(QRectF()); }

std::optional<std::pair<unsigned long, QRect>> ProgramTest::ghostAt(const QRectF& caret)
{
    for (const auto& overlay : overlaysOf(*x_, program_.processId())) {
        const QRect& frame = overlay.second;
        if (frame.left() >= caret.x() - 6 && frame.left() <= caret.x() && frame.top() <= caret.center().y()
            && frame.bottom() >= caret.center().y())
            return overlay;
    }
    return std::nullopt;
}

bool ProgramTest::ghostAfter(const AXElement& editor, const QString& text, bool readAgain)
{
    if (!DesktopSession::waitUntil([&] { return textOf(editor) == text; }))
        return false;
    const auto shown = [&] {
        const QRectF caret = caretAt(editor, text.size());
        return caret.height() > 0 && ghostAt(caret).has_value();
    };
    if (!readAgain)
        return DesktopSession::waitUntil(shown);
    return DesktopSession::waitUntil(shown, std::chrono::seconds(10)) || readAgainUntil(shown);
}

QString ProgramTest::textBecomes(const AXElement& editor, const QString& expected)
{
    QString text;
    DesktopSession::waitUntil([&] { return (text = textOf(editor)) == expected; });
    return text;
}

} // namespace moxly::test
