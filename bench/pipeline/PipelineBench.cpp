// Keystroke to ghost text, through the whole pipeline as the running program builds it: the
// practice window (offscreen) typed into key by key through the application's key bridge at a
// steady pace, the completion controller with the default settings, the real engine host on a
// model folder installed in a temporary model store, and the ghost panel. For every key it times
// the key press to the ghost panel's show with text (or to the decision not to show one), split by
// stage, and tells whether the answer came from the cache, from typing through the ghost, or was
// dropped as stale. Prints RESULT lines (PipelineReport).
//
//   moxly-bench-pipeline --model FOLDER --eval eval.json [--shape 0.5b|1.5b] [--threads N]
//                        [--pace MS] [--chars N] [--keys] [--load N]
//
// --threads N keeps the process on N of the cores it may use (the runtime sizes its compute pool
// from them, up to its default; MOXLY_COMPUTE_THREADS sets the pool's size); 0, the default, keeps
// all. --keys prints one line per key. --load N runs N busy
// threads in a second process on the same cores while it types, as the user's other programs would.
// The CPU time the process uses while typing is reported per key, and the CPU it uses in the second
// after the last answer (nothing is typed then) per second.
#include "PipelineProbe.h"
#include "PipelineReport.h"

#include "App/CompletionPipeline.h"
#include "Core/Completion/CompletionController.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/KeyTap.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Core/Local/ModelManifest.h"
#include "Core/Settings/Settings.h"
#include "Platform/Desktop.h"
#include "Runtime/Kernels/ComputePool.h"
#include "Support/Scheduler.h"
#include "UI/Design/UiServices.h"
#include "UI/Overlays/GhostOverlayPanel.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Practice/LocalTextViewQt.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PlaygroundTextView.h"
#include "UI/Practice/PlaygroundView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace moxly;
using namespace moxly::bench;

namespace {

struct Options {
    QString model;
    QString eval;
    QString shape = QStringLiteral("0.5b");
    int threads = 0;
    int paceMs = 120;
    int chars = 400;
    bool perKey = false;
    int load = 0;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "moxly-bench-pipeline: %s\n", message.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> QString {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == "--model") o.model = value();
        else if (a == "--eval") o.eval = value();
        else if (a == "--shape") o.shape = value();
        else if (a == "--threads") o.threads = value().toInt();
        else if (a == "--pace") o.paceMs = value().toInt();
        else if (a == "--chars") o.chars = value().toInt();
        else if (a == "--keys") o.perKey = true;
        else if (a == "--load") o.load = value().toInt();
        else fail("unknown option " + a);
    }
    if (o.model.isEmpty() || o.eval.isEmpty())
        fail("usage: moxly-bench-pipeline --model FOLDER --eval eval.json [--shape 0.5b|1.5b] [--threads N] "
             "[--pace MS] [--chars N] [--keys] [--load N]");
    if (o.shape != QLatin1String("0.5b") && o.shape != QLatin1String("1.5b"))
        fail("--shape is 0.5b or 1.5b");
    if (o.threads < 0 || o.paceMs < 1 || o.chars < 1 || o.load < 0)
        fail("--threads, --pace, --chars and --load take positive numbers");
    return o;
}

// Keeps the process on the first `threads` cores it may use; answers how many it runs on.
int restrictCores(int threads)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        fail("cannot read the cores this process may use");
    const int available = CPU_COUNT(&allowed);
    if (threads == 0 || threads >= available)
        return available;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < threads; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        fail("cannot keep the process on fewer cores");
    return taken;
}

// A second process, on the cores this one may use, that keeps `threads` threads busy until this one
// ends; answers its id (0 for none). Made before this process starts any thread of its own.
pid_t startLoad(int threads)
{
    if (threads == 0)
        return 0;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        fail("cannot start the load process");
    if (child > 0)
        return child;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    std::vector<std::thread> busy;
    for (int i = 0; i < threads; ++i)
        busy.emplace_back([] {
            volatile double x = 1;
            for (;;)
                x = x * 1.0000001 + 1e-9;
        });
    for (auto& t : busy)
        t.join();
    _exit(0);
}

// CPU seconds (user and system) this process has used so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The evaluation texts' prefixes, in file order, on one line each and in plain ASCII, joined until
// the paragraph holds at least `chars` characters.
QString paragraph(const QString& evalPath, int chars)
{
    QFile file(evalPath);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + evalPath.toStdString());
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    QString text;
    for (const QJsonValue& c : cases) {
        QString prefix = c.toObject().value(QStringLiteral("prefix")).toString().simplified();
        bool ascii = !prefix.isEmpty();
        for (const QChar ch : prefix)
            ascii = ascii && ch.unicode() >= 0x20 && ch.unicode() < 0x7f;
        if (!ascii)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += prefix;
        if (text.size() >= chars)
            break;
    }
    if (text.isEmpty())
        fail("no usable text in " + evalPath.toStdString());
    return text;
}

// The model folder as an installed catalog model in a model store of its own.
void install(const QString& folder, const QString& root, const QString& id)
{
    const QDir source(folder);
    const QString target = root + QLatin1Char('/') + id;
    if (!QDir().mkpath(target))
        fail("cannot make " + target.toStdString());
    ModelManifest manifest;
    manifest.id = id;
    manifest.revision = QStringLiteral("bench");
    for (const QFileInfo& f : source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!QFile::link(f.absoluteFilePath(), target + QLatin1Char('/') + f.fileName()))
            fail("cannot link " + f.absoluteFilePath().toStdString());
        manifest.files.push_back({f.fileName(), f.size(), {}, {}, {}});
    }
    QFile out(target + QStringLiteral("/manifest.json"));
    if (!out.open(QIODevice::WriteOnly) || out.write(manifest.toJson()) < 0)
        fail("cannot write the manifest");
}

// A key press as an X11 keyboard with the US layout delivers it: the key, Shift where the character
// needs it, the physical key's scan code (evdev code + 8) and the text.
struct Stroke {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
    QString text;
};

Stroke stroke(QChar c)
{
    static const QString plain = QStringLiteral("1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./ ");
    static const QString shifted = QStringLiteral("!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>? ");
    static const int codes[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19, 20,
                                21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 57};
    Stroke s;
    s.text = QString(c);
    s.key = c.toUpper().unicode();
    qsizetype at = plain.indexOf(c);
    if (at < 0 && (at = shifted.indexOf(c)) >= 0)
        s.modifiers = Qt::ShiftModifier;
    if (at >= 0)
        s.scanCode = quint32(codes[at] + 8);
    return s;
}

// Times the ghost panel's painting: the update request that repaints it, with its paint events.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    Probe* probe = nullptr;
    QWidget* panel = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (probe && panel && event->type() == QEvent::UpdateRequest &&
            (receiver == panel || receiver == panel->windowHandle())) {
            probe->mark({Mark::paintStart});
            const bool done = QApplication::notify(receiver, event);
            probe->mark({Mark::paintEnd});
            return done;
        }
        return QApplication::notify(receiver, event);
    }
};

// The offscreen platform's complaints about raising and fading windows, once per showing, would
// bury the figures; everything else is passed on.
QtMessageHandler passOn = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (passOn)
        passOn(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const int cores = restrictCores(options.threads);
    const pid_t load = startLoad(options.load);
    const QString text = paragraph(options.eval, options.chars);

    // A home of its own: default settings, and a model store that holds only the model folder.
    QTemporaryDir home;
    if (!home.isValid())
        fail("cannot make a temporary home");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    const QString models = home.path() + QStringLiteral("/models");
    qputenv(ModelManager::modelsDirVariable, models.toLocal8Bit());
    const LocalModelSpec spec = options.shape == QLatin1String("1.5b") ? ModelCatalog::fast() : ModelCatalog::lite();
    install(options.model, models, spec.id);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    passOn = qInstallMessageHandler(quietOffscreen);
    TimedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moxly"));
    Probe probe;

    // The running program's order: the engine host, then the completion pipeline.
    LocalEngineHost::shared().start();
    AXTextSource ax(Desktop::shared(), QtScheduler::shared());
    CompletionPipeline pipeline(ax);
    const int64_t debounceMs = std::llround(Settings::shared().debounceMs());
    GhostOverlayPanel* ghost = nullptr;
    pipeline.start([&](CompletionController::Environment& env) {
        ghost = dynamic_cast<GhostOverlayPanel*>(env.ghost);
        probe.observe(env, debounceMs);
    });
    CompletionController& controller = *pipeline.controller();
    app.probe = &probe;
    app.panel = ghost ? &ghost->panel() : nullptr;

    // The practice window, whose source is served through a view that marks each snapshot.
    std::shared_ptr<LocalTextSource> timedSource;
    PracticeServices services =
        PracticeServices::of(controller, UiServices::production(), Desktop::shared().screens(), &KeyTap::shared());
    services.setLocalSource = [&controller, &timedSource](const std::shared_ptr<LocalTextSource>& source) {
        controller.setLocalSource(timedSource ? timedSource : source);
    };
    PlaygroundView window(services);
    PlaygroundTextView& editor = window.field().textView();
    auto timedView = std::make_shared<TimedTextView>(
        std::make_shared<LocalTextViewQt>(&editor, Desktop::shared().screens()), probe);
    const QString bundleID = QGuiApplication::desktopFileName();
    timedSource = std::make_shared<LocalTextSource>(timedView, int32_t(QCoreApplication::applicationPid()),
                                                    bundleID.isEmpty() ? std::nullopt : std::optional(bundleID));
    controller.setLocalSource(timedSource);
    window.resize(600, 400);
    window.show();
    window.activateWindow();

    // Wait for the model (loaded by the controller's prewarm) and the editor's focus.
    QElapsedTimer loading;
    loading.start();
    while (!LocalEngineHost::shared().state().is(LocalEngineHost::State::Kind::ready, spec.id) ||
           !editor.hasFocus() || !window.isActiveWindow()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (LocalEngineHost::shared().state().kind() == LocalEngineHost::State::Kind::failed)
            fail("the model did not load: " + LocalEngineHost::shared().state().message().toStdString());
        if (loading.elapsed() > 180000)
            fail("the model or the window was not ready within 3 minutes");
        if (!editor.hasFocus())
            editor.setFocus();
    }
    std::printf("model %s (%s) ready after %.1f s; %d cores in use, %d compute threads, %d busy threads beside; "
                "typing %lld characters every %d ms\n",
                spec.id.toUtf8().constData(), options.shape.toUtf8().constData(), double(loading.elapsed()) / 1000,
                cores, rt::ComputePool::defaultThreads(), options.load, qlonglong(text.size()), options.paceMs);
    std::fflush(stdout);

    // Type the paragraph at a steady pace: key i at start + i × pace, however late the last one was.
    const double start = probe.now() + 500;
    int next = 0;
    double cpuAtStart = 0, cpuAtEnd = 0;
    double idleFrom = 0;
    QTimer typist;
    typist.setSingleShot(true);
    typist.setTimerType(Qt::PreciseTimer);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (next == text.size() && idleFrom == 0) {
            // Every answer is in: a second with nothing typed, to see what the idle program costs.
            cpuAtEnd = cpuSeconds();
            idleFrom = probe.now();
            typist.start(1000);
            return;
        }
        if (next == text.size()) {
            ReportOptions r{options.shape, cores, options.paceMs, debounceMs, options.perKey};
            r.load = options.load;
            r.cpuPerKeyMs = (cpuAtEnd - cpuAtStart) * 1000 / double(text.size());
            r.idleCpuMsPerSecond = (cpuSeconds() - cpuAtEnd) * 1000 / ((probe.now() - idleFrom) / 1000);
            report(probe, r);
            QCoreApplication::quit();
            return;
        }
        if (next == 0)
            cpuAtStart = cpuSeconds();
        const Stroke s = stroke(text[next]);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &editor;
        Key key;
        key.at = probe.now();
        probe.currentKey = next;
        QKeyEvent press(QEvent::KeyPress, s.key, s.modifiers, s.scanCode, 0, 0, s.text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, s.key, s.modifiers, s.scanCode, 0, 0, s.text);
        QCoreApplication::sendEvent(target, &release);
        key.handledMs = probe.now() - key.at;
        probe.currentKey = -1;
        probe.keys.push_back(key);
        ++next;
        // After the last key, time enough for its answer.
        const double due = next == text.size() ? probe.now() + 3000 : start + double(next) * options.paceMs;
        typist.start(std::max(0, int(std::lround(due - probe.now()))));
    });
    typist.start(std::max(0, int(std::lround(start - probe.now()))));
    const int status = app.exec();
    if (load > 0) {
        kill(load, SIGKILL);
        waitpid(load, nullptr, 0);
    }
    if (editor.toPlainText() != text)
        std::fprintf(stderr, "note: the editor holds %lld characters, not the %lld typed (an accepted suggestion?)\n",
                     qlonglong(editor.toPlainText().size()), qlonglong(text.size()));
    return status;
}
