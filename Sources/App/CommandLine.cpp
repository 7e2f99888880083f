#include "App/CommandLine.h"

#include "Core/SelfTest/SelfTest.h"
#include "Core/Update/UpdateConfiguration.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace moxly {

namespace {

const QString kUsage = QStringLiteral(
    "Usage: moxly [ADDRESS...]\n"
    "       moxly --selftest-logic [--seed N]\n"
    "       moxly --selftest-complete\n"
    "       moxly --selftest-download MODEL\n"
    "       moxly --selftest-engine FOLDER [--eval FILE] [--out FILE] [--cases N]\n"
    "       moxly --help | --version\n");

// The self-test's options and whether each takes the next word as its value. With a mode flag
// and its value the self-test runs; without one, a mode flag here lacks its value, and a mode's
// option came without its mode.
struct SelfTestOption {
    const char* name;
    bool takesValue;
    const char* problem;
};
constexpr SelfTestOption kSelfTestOptions[] = {
    {"--selftest-logic", false, ""},
    {"--selftest-complete", false, ""},
    {"--selftest-download", true, "needs the model to download (mox-fast, mox-lite or mox-plus)"},
    {"--selftest-engine", true, "needs the model folder to check"},
    {"--seed", true, "works only with --selftest-logic"},
    {"--eval", true, "works only with --selftest-engine"},
    {"--out", true, "works only with --selftest-engine"},
    {"--cases", true, "works only with --selftest-engine"},
};

const SelfTestOption* selfTestOption(const QString& argument)
{
    for (const SelfTestOption& option : kSelfTestOptions) {
        if (argument == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// Qt's own options, which it takes out of the arguments when the application object is made: those
// of every application, then those of the X11 window system (known here before Qt has looked, so
// that a start without a screen judges the same words as one with a screen). Qt takes them with
// one or two dashes; some also as "-name=value".
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},
    {"session", true},   {"style", true},  {"stylesheet", true}, {"reverse", false}, {"widgetcount", false},
    {"testability", false},
    {"display", true},   {"geometry", true}, {"title", true}, {"icon", true}, {"name", true}, {"visual", true},
    {"nograb", false},   {"dograb", false},
};
constexpr const char* kQtOptionsWithEquals[] = {"qmljsdebugger", "style", "stylesheet"};

// How many words a Qt option starting at `argument` takes (the option and its value); 0 when it
// is none of Qt's.
int qtOptionWords(const QString& argument)
{
    if (!argument.startsWith(u'-'))
        return 0;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name))
            return option.takesValue ? 2 : 1;
    }
    for (const char* option : kQtOptionsWithEquals) {
        if (name.startsWith(QLatin1String(option) + u'='))
            return 1;
    }
    return 0;
}

void write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CommandLine::Parsed CommandLine::parse(const QStringList& arguments)
{
    bool help = false;
    bool version = false;
    // The first option nobody knows, and the first of the self-test, with where they stand.
    std::optional<std::pair<qsizetype, QString>> unknown;
    std::optional<std::pair<qsizetype, const SelfTestOption*>> selfTest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else if (const SelfTestOption* option = selfTestOption(argument)) {
            if (!selfTest)
                selfTest = std::pair{i, option};
            if (option->takesValue)
                ++i;
        } else if (const int words = qtOptionWords(argument)) {
            i += words - 1;
        } else if (argument.startsWith(u'-') && argument.size() > 1 && !unknown) {
            unknown = std::pair{i, argument};
        }
    }
    if (help)
        return {Action::help, {}};
    if (version)
        return {Action::version, {}};
    // With a mode the self-test's options are its own; without one, the first of them that comes
    // before any unknown option is the error.
    if (selfTest && SelfTest::requested(arguments))
        selfTest.reset();
    if (selfTest && (!unknown || selfTest->first < unknown->first))
        return {Action::error, QLatin1String(selfTest->second->name) + u' ' + QLatin1String(selfTest->second->problem)};
    if (unknown)
        return {Action::error, QStringLiteral("unknown option ") + unknown->second};
    return {Action::start, {}};
}

QString CommandLine::help()
{
    return kUsage + QStringLiteral(
        "\n"
        "Completes and corrects text as you type in other applications, entirely on this computer.\n"
        "Started without options, Moxly runs in the system tray; if it is already running, the\n"
        "running Moxly opens its settings instead. An ADDRESS is handed to the running Moxly:\n"
        "moxly://settings/PANE (general, model, completions, ...), moxly://practice and\n"
        "moxly://onboarding open those windows; moxly://diagnose offers to copy a report of\n"
        "the focused field.\n"
        "\n"
        "Options:\n"
        "  -h, --help         print this help and exit\n"
        "  --version          print the version and exit\n"
        "\n"
        "Self-test modes (run instead of the application; exit 0 when every check passed,\n"
        "1 when a check failed, 2 when the mode cannot run):\n"
        "  --selftest-logic [--seed N]\n"
        "      the engine's rules (token table, token healing, prompt, stop and discard rules),\n"
        "      without a model; --seed repeats an earlier run's random draw\n"
        "  --selftest-complete\n"
        "      the whole completion path with an installed downloaded model (see\n"
        "      MOXLY_MODELS_DIR)\n"
        "  --selftest-download MODEL\n"
        "      downloads a catalog model (mox-fast, mox-lite or mox-plus) from the model hub,\n"
        "      resumes, verifies, loads and removes it\n"
        "  --selftest-engine FOLDER [--eval FILE] [--out FILE] [--cases N]\n"
        "      loads the model in FOLDER and checks its completions and key-value cache; with\n"
        "      --eval, measures latency and accuracy on that evaluation file (N cases, default\n"
        "      50) and writes each case's result to --out\n"
        "\n"
        "Environment:\n"
        "  MOXLY_MODELS_DIR     the folder of the downloaded models\n"
        "                       (default: $XDG_DATA_HOME/Moxly/Models)\n"
        "  MOXLY_HUB_ORIGIN     the https origin of the model hub (default: https://huggingface.co)\n"
        "  MOXLY_HUB_CA_FILE    a PEM file of certificates to trust for the model hub as well\n"
        "  MOXLY_KERNELS        the CPU kernels to use: portable, avx2 or avx512\n"
        "                       (default: the fastest this processor has)\n"
        "  MOXLY_COMPUTE_THREADS  the number of threads that compute the language model's answers\n"
        "                       (default: every core, at most eight)\n"
        "  MOXLY_GPU_CACHE_MB   the model runtime's memory cache limit in MiB, in place of the\n"
        "                       built-in one\n"
        "  MOXLY_MAIN_THREAD_WATCH  a file where, at exit, the program writes how long its\n"
        "                       event loop was left unattended (for the benchmarks)\n"
        "  XDG_CONFIG_HOME      settings (default: ~/.config)\n"
        "  XDG_DATA_HOME        models, writing memory, statistics (default: ~/.local/share)\n"
        "  XDG_STATE_HOME       the debug log and the last update's outcome (default: ~/.local/state)\n"
        "  XDG_RUNTIME_DIR      where the running Moxly listens for later starts\n"
        "  XDG_CACHE_HOME       where it listens without XDG_RUNTIME_DIR (default: ~/.cache)\n"
        "  DICPATH              more folders of Hunspell dictionaries, separated by \":\"\n"
        "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG\n"
        "                       the languages you write in (spelling, language detection)\n"
        "  XKB_DEFAULT_LAYOUT, XKB_DEFAULT_VARIANT, XKB_DEFAULT_MODEL\n"
        "                       the keyboard (default: /etc/default/keyboard)\n"
        "  DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DBUS_SESSION_BUS_ADDRESS\n"
        "                       the desktop session: keys and windows need X11, fields the\n"
        "                       accessibility bus\n"
        "  QT_QPA_PLATFORM      Qt's window system (offscreen: no screen at all)\n");
}

QString CommandLine::version() { return QStringLiteral("Moxly ") + UpdateConfiguration::buildVersion(); }

int CommandLine::finish(const Parsed& parsed)
{
    switch (parsed.action) {
    case Action::help:
        write(stdout, help());
        return 0;
    case Action::version:
        write(stdout, version() + u'\n');
        return 0;
    case Action::error:
        write(stderr, QStringLiteral("moxly: ") + parsed.error + QStringLiteral("\n") + kUsage
                          + QStringLiteral("Run \"moxly --help\" for more.\n"));
        return 2;
    case Action::start:
        break;
    }
    return 0;
}

} // namespace moxly
