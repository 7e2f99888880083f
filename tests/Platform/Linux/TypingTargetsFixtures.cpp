#include "TypingTargetsFixtures.h"
#include "Platform/Events.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <httplib.h>
#include <thread>

namespace moxly::test {

namespace {

constexpr uint16_t kA = 0;
constexpr uint16_t kX = 7;
constexpr uint16_t kL = 37;
constexpr uint16_t kDelete = 51;

// Starts programs, focuses and types take longer on a loaded machine: generous deadlines.
constexpr auto kDeadline = std::chrono::seconds(120);

QString titleOf(const AXElement& element)
{
    return element.attribute(QStringLiteral("AXTitle")).value.toString().value_or(QString());
}

QString roleOf(const AXElement& element)
{
    return element.attribute(QStringLiteral("AXRole")).value.toString().value_or(QString());
}

class FieldApplication final : public TypingTarget {
public:
    FieldApplication(DesktopSession& session, QStringList arguments) : session_(session), arguments_(std::move(arguments)) {}
    QString name() const override
    {
        return arguments_.isEmpty() ? QStringLiteral("field application")
                                    : QStringLiteral("field application ") + arguments_.join(u' ');
    }
    qint64 pid() override
    {
        session_.setAppArguments(arguments_);
        return session_.appPid();
    }
    AXElement openEditor() override { return open(QStringLiteral("editor"), QStringLiteral("Editor")); }
    bool tabTypesTab() const override { return true; }
    AXElement openPassword() override { return open(QStringLiteral("password"), QStringLiteral("Password")); }

private:
    AXElement open(const QString& field, const QString& accessibleName)
    {
        if (!session_.activate(pid()) || !session_.command(QStringLiteral("set ") + field + QStringLiteral(" \"\"")))
            return {};
        return session_.focus(field, accessibleName);
    }

    DesktopSession& session_;
    const QStringList arguments_;
};

// A text editor of the system whose text view has the focus from the start (GTK 3's mousepad,
// GTK 4's gnome-text-editor); the text is emptied as a person does it (select all, delete).
class SystemEditor final : public TypingTarget {
public:
    SystemEditor(DesktopSession& session, QString program, QStringList options, QProcessEnvironment env)
        : session_(session), program_(std::move(program)), options_(std::move(options)), env_(std::move(env))
    {
    }
    QString name() const override { return program_; }
    QString missing() const override
    {
        return QStandardPaths::findExecutable(program_).isEmpty()
            ? program_ + QStringLiteral(" is not installed (scripts/deps.sh test installs it)")
            : QString();
    }
    qint64 pid() override
    {
        // An existing, empty document: nothing asks whether to create it.
        const QString document = QDir(session_.folder()).filePath(program_ + QStringLiteral(".txt"));
        if (!QFile::exists(document)) {
            QFile file(document);
            file.open(QIODevice::WriteOnly);
        }
        QProcess* process = session_.startSystemProgram(program_, program_, options_ + QStringList{document}, env_);
        return process ? process->processId() : 0;
    }
    AXElement openEditor() override
    {
        const qint64 pid = this->pid();
        if (!pid || !session_.activate(pid))
            return {};
        const AXElement area = waitForFocus([&](const AXElement& focused) { return roleOf(focused) == QLatin1String("AXTextArea"); });
        // Emptied as a person does it, and again only when the keys had no effect by the
        // deadline (a busy editor applies them late).
        for (int attempt = 0; area && attempt < 5 && !textOf(area).isEmpty(); ++attempt) {
            session_.holdKey(kA, 60, EventFlags::Control);
            session_.holdKey(kDelete, 50);
            DesktopSession::waitUntil([&] { return textOf(area).isEmpty(); }, std::chrono::seconds(10));
        }
        return area && textOf(area).isEmpty() ? area : AXElement();
    }
    bool tabTypesTab() const override { return true; }

private:
    DesktopSession& session_;
    const QString program_;
    const QStringList options_;
    const QProcessEnvironment env_;
};

// The browser's page: a text area, a text field and a password field, named after the visit, one
// of them focused on load.
class Browser final : public TypingTarget {
public:
    explicit Browser(DesktopSession& session) : session_(session)
    {
        server_.Get("/", [](const httplib::Request& request, httplib::Response& response) {
            const std::string visit = request.get_param_value("visit");
            const bool secret = request.get_param_value("focus") == "secret";
            const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notes " + visit
                + "</title></head><body>\n<textarea aria-label=\"Notes " + visit + "\" rows=\"6\" cols=\"60\""
                + (secret ? "" : " autofocus") + "></textarea><br>\n<input type=\"text\" aria-label=\"Subject " + visit
                + "\"><br>\n<input type=\"password\" aria-label=\"Password " + visit + "\"" + (secret ? " autofocus" : "")
                + ">\n</body></html>\n";
            response.set_content(page, "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Browser() override
    {
        server_.stop();
        thread_.join();
    }
    QString name() const override { return QStringLiteral("firefox-esr"); }
    QString missing() const override
    {
        return QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty()
            ? QStringLiteral("firefox-esr is not installed")
            : QString();
    }
    qint64 pid() override
    {
        QProcess* process = session_.systemProgram(QStringLiteral("firefox"));
        if (!process) {
            const QString profile = QDir(session_.folder()).filePath(QStringLiteral("firefox-profile"));
            QDir().mkpath(profile);
            QFile prefs(QDir(profile).filePath(QStringLiteral("user.js")));
            prefs.open(QIODevice::WriteOnly);
            // A quiet first start: no first-run pages, no network of its own.
            for (const char* pref :
                 {"browser.shell.checkDefaultBrowser\", false", "browser.startup.homepage_override.mstone\", \"ignore\"",
                  "datareporting.policy.dataSubmissionEnabled\", false", "toolkit.telemetry.reportingpolicy.firstRun\", false",
                  "browser.aboutwelcome.enabled\", false", "app.update.enabled\", false", "app.normandy.enabled\", false",
                  "browser.sessionstore.resume_from_crash\", false", "network.captive-portal-service.enabled\", false",
                  "network.connectivity-service.enabled\", false", "browser.safebrowsing.malware.enabled\", false",
                  "browser.safebrowsing.phishing.enabled\", false", "extensions.update.enabled\", false",
                  "browser.newtabpage.enabled\", false", "browser.startup.page\", 0", "signon.rememberSignons\", false",
                  "browser.formfill.enable\", false"})
                prefs.write(QByteArray("user_pref(\"") + pref + ");\n");
            prefs.close();
            QProcessEnvironment env;
            // The browser switches its accessibility on when it is told an assistive program runs.
            env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
            env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
            process = session_.startSystemProgram(QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
                                      {QStringLiteral("--new-instance"), QStringLiteral("--profile"), profile, url(++visit_, false)},
                                      env);
            fresh_ = true;
        }
        return process ? process->processId() : 0;
    }
    AXElement openEditor() override { return open(false); }
    bool tabTypesTab() const override { return false; }
    AXElement openPassword() override { return open(true); }

private:
    QString url(int visit, bool secret) const
    {
        return QStringLiteral("http://127.0.0.1:%1/?visit=%2%3").arg(port_).arg(visit).arg(secret ? QStringLiteral("&focus=secret") : QString());
    }

    // A new visit of the page, typed into the address bar (quickly: this is not what is tested).
    AXElement open(bool secret)
    {
        const qint64 pid = this->pid();
        if (!pid || !session_.activate(pid)) {
            std::printf("the browser %s\n", pid ? "could not be brought to the front" : "did not start");
            return {};
        }
        // The page the browser started with is fresh; later ones are visited anew.
        if (!fresh_ || secret) {
            ++visit_;
            // Typed once the address bar has the focus, away from the page's field.
            const AXElement page = session_.focusedElement(pid);
            session_.holdKey(kL, 60, EventFlags::Control);
            if (!waitForFocus([&](const AXElement& focused) { return !(focused == page); })) {
                std::printf("the address bar never had the focus\n");
                return {};
            }
            session_.typeAtOnce(url(visit_, secret) + u'\n');
        }
        fresh_ = false;
        const QString wanted = (secret ? QStringLiteral("Password ") : QStringLiteral("Notes ")) + QString::number(visit_);
        const AXElement field = waitForFocus([&](const AXElement& focused) { return titleOf(focused) == wanted; });
        if (!field) {
            std::printf("the page's field \"%s\" never had the focus (the focus is on \"%s\")\n", qPrintable(wanted),
                        qPrintable(titleOf(session_.focusedElement(pid))));
            return {};
        }
        if (secret)
            return field;
        if (!keysReach(session_, field)) {
            std::printf("keys typed into \"%s\" did not arrive, or stayed (it holds \"%s\")\n", qPrintable(wanted),
                        qPrintable(textOf(field)));
            return {};
        }
        return field;
    }

    DesktopSession& session_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    int visit_ = 0;
    bool fresh_ = false;
};

} // namespace

AXElement TypingTarget::waitForFocus(const std::function<bool(const AXElement&)>& good)
{
    DesktopSession& session = *DesktopSession::current();
    const qint64 pid = this->pid();
    AXElement found;
    const bool done = DesktopSession::waitUntil(
        [&] {
            const AXElement focused = session.focusedElement(pid);
            if (!focused || !good(focused))
                return false;
            found = focused;
            return true;
        },
        kDeadline);
    return done ? found : AXElement();
}

bool keysReach(DesktopSession& session, const AXElement& field)
{
    // Only answers count: a read that a busy browser leaves unanswered says nothing of the text.
    const auto holdsText = [&](bool text) {
        const auto value = field.attribute(QStringLiteral("AXValue"));
        return value.error == AXError::Success && value.value.toString().value_or(QString()).isEmpty() != text;
    };
    bool arrived = holdsText(true);
    for (int attempt = 0; attempt < 10 && !arrived; ++attempt) {
        session.holdKey(kX, 50);
        arrived = DesktopSession::waitUntil([&] { return holdsText(true); }, std::chrono::seconds(10));
    }
    if (!arrived)
        return false;
    // One key at a time until the field answers that it is empty again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        session.holdKey(kDelete, 50);
        if (DesktopSession::waitUntil([&] { return holdsText(false); }, std::chrono::seconds(10)))
            return true;
    }
    return false;
}

QString textOf(const AXElement& field)
{
    return field.attribute(QStringLiteral("AXValue")).value.toString().value_or(QString());
}

std::unique_ptr<TypingTarget> fieldApplication(DesktopSession& session, const QStringList& arguments)
{
    return std::make_unique<FieldApplication>(session, arguments);
}
std::unique_ptr<TypingTarget> gtkEditor(DesktopSession& session)
{
    return std::make_unique<SystemEditor>(session, QStringLiteral("mousepad"), QStringList(), QProcessEnvironment());
}
std::unique_ptr<TypingTarget> gtk4Editor(DesktopSession& session)
{
    // It draws with cairo (no GL on this server) and keeps its settings in memory.
    QProcessEnvironment env;
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    return std::make_unique<SystemEditor>(session, QStringLiteral("gnome-text-editor"), QStringList{QStringLiteral("--standalone")}, env);
}
std::unique_ptr<TypingTarget> browser(DesktopSession& session) { return std::make_unique<Browser>(session); }

} // namespace moxly::test
