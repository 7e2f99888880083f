#include "Core/Completion/SystemPrompt.h"

#include "Core/Completion/Sanitizer.h"
#include "Support/TextUtil.h"

#include <QLocale>
#include <QStringList>

namespace moxly {

namespace {

const QString kOpening = QStringLiteral(
    "Autocomplete the writer's text. Output only what they type next, continuing exactly where the text stops: "
    "if it stops mid-word, give the rest of that word with no leading space; otherwise start with a single space.\n");

const QString kStyle = QStringLiteral(
    "\nMatch the voice, tone, language and formatting of the text and the app. Be specific and plausible, never "
    "generic filler. Never repeat existing text, use quotes, explain, or add placeholders like [Name]. On-screen "
    "and copied text is background for understanding only.");

const QString kUserHeading = QStringLiteral("\n\nAbout the user (follow these preferences):\n");
const QString kAppHeading = QStringLiteral("\n\nInstructions for this app:\n");

QString lengthLine(CompletionLength length)
{
    switch (length) {
    case CompletionLength::currentWord:
        return QStringLiteral("Only finish the word being typed: output just its missing letters. If the word is "
                              "already complete, output the next single word.");
    case CompletionLength::short_:
        return QStringLiteral("Keep it short: the next few words, at most 6.");
    case CompletionLength::medium:
        return QStringLiteral("Finish the current sentence, at most 12 words.");
    case CompletionLength::long_:
        return QStringLiteral("Continue for up to two short sentences, at most 24 words.");
    }
    return {};
}

bool isWhitespace(const QString& c) { return TextUtil::isWhitespace(c); }
QString quoted(const QString& label, const QString& text)
{
    return label + QStringLiteral("\n\u27E6") + text + QStringLiteral("\u27E7");
}

} // namespace

QList<SystemPrompt::Example> SystemPrompt::examples(CompletionLength length)
{
    const QString mail = QStringLiteral("Mail");
    const QString mailText = QStringLiteral("Hey Velka, thanks for getting back to me so qui");
    if (length == CompletionLength::currentWord) {
        return {
            {mail, mailText, QStringLiteral("ckly")},
            {QStringLiteral("Slack"), QStringLiteral("can you send me the latest versi"), QStringLiteral("on")},
            {QStringLiteral("Notes"), QStringLiteral("Remember to buy"), QStringLiteral(" milk")},
        };
    }
    return {
        {mail, mailText, QStringLiteral("ckly about the proposal.")},
        {QStringLiteral("Slack"), QStringLiteral("sounds good, I'll"), QStringLiteral(" take a look this afternoon")},
        {QStringLiteral("Claude Code"),
         QStringLiteral("Can you also add a unit test for the parser and make sure it covers the case where the input is"),
         QStringLiteral(" empty or has extra whitespace.")},
    };
}

QString SystemPrompt::instructions(CompletionLength length, const QString& userInstructions,
                                   const QString& appInstructions)
{
    QString text = kOpening + lengthLine(length) + kStyle;
    if (!userInstructions.isEmpty())
        text += kUserHeading + userInstructions;
    if (!appInstructions.isEmpty())
        text += kAppHeading + appInstructions;
    return text;
}

QString SystemPrompt::key(CompletionLength length, const QString& userInstructions, const QString& appInstructions)
{
    return rawValue(length) + u'|' + userInstructions + u'|' + appInstructions;
}

QList<SystemModelTranscript::Entry> SystemPrompt::entries(CompletionLength length, const QString& userInstructions,
                                                          const QString& appInstructions)
{
    QList<SystemModelTranscript::Entry> list;
    list.append(SystemModelTranscript::instructions(instructions(length, userInstructions, appInstructions)));
    for (const Example& example : examples(length)) {
        CompletionRequest request;
        request.appName = example.appName;
        request.textBefore = example.textBefore;
        request.length = length;
        list.append(SystemModelTranscript::prompt(prompt(request)));
        list.append(SystemModelTranscript::response(example.output));
    }
    return list;
}

QString SystemPrompt::languageLine(const QString& textBefore)
{
    if (TextUtil::characterCount(textBefore) <= 11)
        return {};
    const std::optional<QString> code = Sanitizer::dominantLanguage(TextUtil::suffix(textBefore, 400));
    if (!code)
        return {};
    const QLocale::Language language = QLocale::codeToLanguage(*code);
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return {};
    const QString name = QLocale::languageToString(language);
    if (name.isEmpty())
        return {};
    return QStringLiteral("Language: ") + name + QStringLiteral(" (continue in ") + name + u')';
}

QString SystemPrompt::prompt(const CompletionRequest& request)
{
    QStringList lines;

    QString app = QStringLiteral("App: ") + request.appName;
    if (request.windowTitle) {
        const QString title = TextUtil::trim(*request.windowTitle, isWhitespace);
        if (!title.isEmpty())
            app += QStringLiteral(" \u2014 window \u201C") + TextUtil::prefix(title, 120) + QStringLiteral("\u201D");
    }
    if (request.domain)
        app += QStringLiteral(" \u2014 website ") + *request.domain;
    lines.append(app);

    if (const QString language = languageLine(request.textBefore); !language.isEmpty())
        lines.append(language);

    if (request.memory && !request.memory->isEmpty())
        lines.append(*request.memory);

    if (request.windowText) {
        const QString text = TextUtil::trim(*request.windowText, isWhitespace);
        if (!text.isEmpty())
            lines.append(quoted(QStringLiteral("On-screen context (for reference only):"), TextUtil::suffix(text, 600)));
    }

    if (request.clipboard && !request.clipboard->isEmpty())
        lines.append(quoted(QStringLiteral("Recently copied:"), *request.clipboard));

    if (request.textAfter) {
        const QString text = TextUtil::trim(*request.textAfter, TextUtil::isWhitespaceNotNewline);
        if (!text.isEmpty())
            lines.append(quoted(QStringLiteral("Text after cursor (do not repeat it):"), TextUtil::prefix(text, 200)));
    }

    lines.append(quoted(QStringLiteral("Text before cursor:"), TextUtil::suffix(request.textBefore, 600)));
    return lines.join(u'\n');
}

} // namespace moxly
