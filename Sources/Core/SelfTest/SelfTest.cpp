#include "Core/SelfTest/SelfTest.h"

#include "Support/TextUtil.h"
#include "Support/ThreadPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <semaphore>

namespace moxly {

namespace {

const QString kLogicFlag = QStringLiteral("--selftest-logic");
const QString kCompleteFlag = QStringLiteral("--selftest-complete");
const QString kDownloadFlag = QStringLiteral("--selftest-download");
const QString kEngineFlag = QStringLiteral("--selftest-engine");

// The element after the first `flag`, when there is one.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

// Runs a mode on the shared pool and waits for it; the code starts at 1 in case the mode never
// stores one.
int runInBackground(std::function<int()> mode)
{
    std::atomic<int> code{1};
    std::binary_semaphore done{0};
    ThreadPool::shared().async([&] {
        code.store(mode());
        done.release();
    });
    done.acquire();
    return code.load();
}

} // namespace

std::optional<QString> SelfTest::opt(const QStringList& arguments, const QString& name)
{
    return valueAfter(arguments, name);
}

int64_t SelfTest::caseCount(const std::optional<QString>& value)
{
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    constexpr int64_t fallback = 50;
    if (!value || !wholeNumber.match(*value).hasMatch())
        return fallback;
    bool ok = false;
    const qlonglong n = (value->startsWith(u'+') ? value->mid(1) : *value).toLongLong(&ok, 10);
    return ok ? n : fallback;
}

std::optional<SelfTest::Request> SelfTest::requested(const QStringList& arguments)
{
    Request request;
    if (arguments.contains(kLogicFlag)) {
        request.mode = Mode::logic;
        request.seed = opt(arguments, QStringLiteral("--seed"));
        return request;
    }
    if (arguments.contains(kCompleteFlag)) {
        request.mode = Mode::complete;
        return request;
    }
    if (const auto id = valueAfter(arguments, kDownloadFlag)) {
        request.mode = Mode::download;
        request.modelID = *id;
        return request;
    }
    if (const auto dir = valueAfter(arguments, kEngineFlag)) {
        request.mode = Mode::engine;
        request.modelDir = QFileInfo(*dir).absoluteFilePath();
        request.evalPath = opt(arguments, QStringLiteral("--eval"));
        request.outPath = opt(arguments, QStringLiteral("--out"));
        request.cases = caseCount(opt(arguments, QStringLiteral("--cases")));
        return request;
    }
    return std::nullopt;
}

int SelfTest::run(const Request& request)
{
    switch (request.mode) {
    case Mode::logic: {
        std::optional<uint64_t> seed;
        if (request.seed) {
            bool ok = false;
            const qulonglong value = request.seed->toULongLong(&ok, 10);
            if (ok)
                seed = value;
            else
                print(QStringLiteral("ignoring --seed ") + quoted(*request.seed) +
                      QStringLiteral(": not a whole number of 0 or more; drawing a new seed"));
        }
        return logic(seed) ? 0 : 1;
    }
    case Mode::complete:
        return runInBackground([] { return completeFlow(); });
    case Mode::download:
        return runInBackground([id = request.modelID] { return download(id); });
    case Mode::engine:
        if (request.cases < 0) {
            print(QStringLiteral("--cases must be 0 or more (got %1)").arg(request.cases));
            return 2;
        }
        return runInBackground([request] {
            return engine(request.modelDir, request.evalPath, request.outPath, request.cases);
        });
    }
    return 1;
}

void SelfTest::runIfRequested(int argc, char** argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto request = requested(arguments);
    if (!request)
        return;
    // The completion and download modes reach services that post to the main thread and run
    // network requests in event loops of their own, which need an application object. Its loop
    // never runs: what is posted to the main thread stays queued until the process ends.
    std::optional<QCoreApplication> application;
    if ((request->mode == Mode::complete || request->mode == Mode::download) && !QCoreApplication::instance())
        application.emplace(argc, argv);
    const int code = run(*request);
    std::fflush(stdout);
    std::exit(code);
}

void SelfTest::check(bool ok, const QString& name, const std::function<QString()>& detail)
{
    if (ok) {
        ++passed;
        print(QStringLiteral("  PASS  ") + name);
        return;
    }
    fail(name, detail ? detail() : QString());
}

void SelfTest::fail(const QString& name, const QString& detail)
{
    ++failed;
    print(QStringLiteral("  FAIL  ") + name + QStringLiteral("  ") + detail);
}

void SelfTest::print(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void SelfTest::printSummary()
{
    print(QStringLiteral("== summary: %1 passed, %2 failed").arg(passed).arg(failed));
}

QString SelfTest::quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const char32_t u : text.toUcs4()) {
        switch (u) {
        case U'"': out += QStringLiteral("\\\""); continue;
        case U'\\': out += QStringLiteral("\\\\"); continue;
        case U'\n': out += QStringLiteral("\\n"); continue;
        case U'\r': out += QStringLiteral("\\r"); continue;
        case U'\t': out += QStringLiteral("\\t"); continue;
        case U'\0': out += QStringLiteral("\\0"); continue;
        default: break;
        }
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(u), 0, 16);
        else
            out += QString::fromUcs4(&u, 1);
    }
    out += u'"';
    return out;
}

QString SelfTest::described(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Optional(") + quoted(*text) + u')' : QStringLiteral("nil");
}

QString SelfTest::described(const QStringList& texts)
{
    QStringList parts;
    parts.reserve(texts.size());
    for (const QString& t : texts)
        parts.append(quoted(t));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString SelfTest::described(const LocalEngineHost::State& state)
{
    using Kind = LocalEngineHost::State::Kind;
    switch (state.kind()) {
    case Kind::loading:
        return QStringLiteral("loading(") + quoted(state.id()) + u')';
    case Kind::ready:
        return QStringLiteral("ready(") + quoted(state.id()) + u')';
    case Kind::failed:
        return QStringLiteral("failed(") + quoted(state.id()) + QStringLiteral(", ") + quoted(state.message()) + u')';
    case Kind::idle:
        break;
    }
    return QStringLiteral("idle");
}

QString SelfTest::described(const ModelState& state)
{
    using Kind = ModelState::Kind;
    switch (state.kind()) {
    case Kind::downloading:
        return QStringLiteral("downloading(received: %1, total: %2)").arg(state.received()).arg(state.total());
    case Kind::failed:
        return QStringLiteral("failed(") + quoted(state.message()) + u')';
    case Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case Kind::preparing:
        return QStringLiteral("preparing");
    case Kind::verifying:
        return QStringLiteral("verifying");
    case Kind::installed:
        break;
    }
    return QStringLiteral("installed");
}

QString SelfTest::described(const std::optional<LocalEngineHost::LastRun>& run)
{
    if (!run)
        return QStringLiteral("nil");
    return QStringLiteral("Optional((engine: ") + quoted(run->engine) + QStringLiteral(", ms: ") + shortest(run->ms)
        + QStringLiteral(", tokens: %1, reused: %2, prompt: %3))").arg(run->tokens).arg(run->reused).arg(run->prompt);
}

QString SelfTest::described(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const LocalLLMError*>(&error)) {
        if (e->kind() == LocalLLMError::Kind::notLoaded)
            return QStringLiteral("notLoaded");
        return QStringLiteral("loadFailed(") + quoted(e->description()) + u')';
    }
    return QStringLiteral("loadFailed(") + quoted(QString::fromUtf8(error.what())) + u')';
}

QString SelfTest::shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Plain digits between 1e-4 and 1e16, as a reader expects of milliseconds; exponents beyond.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    QString text = QString::number(value, plain ? 'f' : 'e', QLocale::FloatingPointShortest);
    if (plain && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString SelfTest::wholeMs(double ms) { return QString::number(static_cast<int64_t>(std::trunc(ms))); }

QString SelfTest::boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QStringList SelfTest::characters(const QString& text)
{
    QStringList chars = TextUtil::characters(text);
    for (QString& c : chars)
        c = c.normalized(QString::NormalizationForm_C);
    return chars;
}

} // namespace moxly
