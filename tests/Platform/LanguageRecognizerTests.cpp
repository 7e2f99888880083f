#include <gtest/gtest.h>

#include "Platform/LanguageRecognizer.h"
#include "Platform/LanguageRecognizerCld2.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"

using namespace moxly;

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : values)
        env.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return env;
}

} // namespace

TEST(PreferredLanguages, ReadsLanguageListThenMessagesLocale)
{
    struct Case {
        const char* label;
        QProcessEnvironment env;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing set", environment({}), {}},
        {"LANG only", environment({{"LANG", "de_DE.UTF-8"}}), {"de-DE"}},
        {"modifier dropped", environment({{"LANG", "de_DE.UTF-8@euro"}}), {"de-DE"}},
        {"portable locales skipped", environment({{"LANG", "C.UTF-8"}, {"LANGUAGE", "POSIX"}}), {}},
        {"LC_ALL over LC_MESSAGES over LANG",
         environment({{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}, {"LC_ALL", "es_ES.UTF-8"}}), {"es-ES"}},
        {"LC_MESSAGES over LANG", environment({{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "it_IT"}}), {"it-IT"}},
        {"empty LC_ALL ignored", environment({{"LC_ALL", ""}, {"LANG", "pt_BR.UTF-8"}}), {"pt-BR"}},
        {"LANGUAGE first, each once",
         environment({{"LANGUAGE", "de_AT:de::en_GB"}, {"LANG", "de_AT.UTF-8"}}), {"de-AT", "de", "en-GB"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageRecognizer::preferredLanguages(c.env), c.expected) << c.label;
}

TEST(PreferredLanguages, BaseLanguageUsesCurrentCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "en"}, {"de_DE", "de"}, {"EN", "en"}, {"zh-Hant", "zh"}, {"iw", "he"}, {"no", "nb"}, {"", ""},
    };
    for (const auto& [code, base] : cases)
        EXPECT_EQ(LanguageRecognizer::baseLanguage(QString::fromLatin1(code)), QString::fromLatin1(base)) << code;
}

TEST(LanguageRecognizerCld2, RecognisesCandidateLanguages)
{
    LanguageRecognizerCld2 recognizer;
    const QStringList candidates{"de", "fr", "en"};
    struct Case {
        const char* text;
        const char* language; // nullptr: no answer
    };
    const Case cases[] = {
        {"Hey Velka, thanks for getting back to me so qui", "en"},
        {"Hallo, wie geht es dir heute? Mir geht es gut und", "de"},
        {"Je ne sais pas pourquoi il est parti si tôt ce matin", "fr"},
        {"Ciao, come stai oggi? Io sto bene e", nullptr}, // not a candidate
        {"12345 678", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto answer = recognizer.dominantLanguage(QString::fromUtf8(c.text), candidates);
        if (!c.language) {
            EXPECT_FALSE(answer.has_value()) << c.text << " → " << answer->language.toStdString();
            continue;
        }
        ASSERT_TRUE(answer.has_value()) << c.text;
        EXPECT_EQ(answer->language, QString::fromLatin1(c.language)) << c.text;
        EXPECT_GE(answer->probability, 0.5) << c.text;
        EXPECT_LE(answer->probability, 1.0) << c.text;
    }
}

TEST(LanguageRecognizerCld2, AnswersTheCandidateAsGiven)
{
    LanguageRecognizerCld2 recognizer;
    const auto answer = recognizer.dominantLanguage(
        QStringLiteral("Hallo, wie geht es dir heute? Mir geht es gut und"), {"en", "de-AT"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->language, "de-AT");
}

TEST(LanguageRecognizerCld2, MixedTextLowersTheProbability)
{
    LanguageRecognizerCld2 recognizer;
    const QString english = QStringLiteral("Thanks for getting back to me so quickly about the proposal we sent. ");
    const QString german = QStringLiteral("Vielen Dank, dass du dich so schnell wegen des Angebots gemeldet hast. ");
    const auto pure = recognizer.dominantLanguage(english + english, {"en", "de"});
    const auto mixed = recognizer.dominantLanguage(english + german, {"en", "de"});
    ASSERT_TRUE(pure && mixed);
    EXPECT_GT(pure->probability, 0.9);
    EXPECT_LT(mixed->probability, 0.8);
}

TEST(LanguageRecognizerCld2, SurvivesTextTheDetectorRefuses)
{
    LanguageRecognizerCld2 recognizer;
    QString text = QStringLiteral("Hallo, wie geht es dir heute?\x01 Mir geht es gut und");
    text.append(QChar(0xD800)); // unpaired surrogate
    text.append(QChar(0xFDD0)); // noncharacter
    text.append(QStringLiteral(" ich freue mich auf morgen"));
    const auto answer = recognizer.dominantLanguage(text, {"en", "de"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->language, "de");
}

TEST(ScriptedLanguageRecognizer, AnswersFirstMatchingCandidateRuleAndRecordsCalls)
{
    ScriptedLanguageRecognizer recognizer;
    recognizer.answer("Hallo", "de", 0.9);
    recognizer.answer("", "en", 0.4);
    EXPECT_EQ(recognizer.dominantLanguage("Hallo Welt", {"en", "de-DE"}),
              (LanguageRecognizer::Hypothesis{"de-DE", 0.9}));
    EXPECT_EQ(recognizer.dominantLanguage("Hallo Welt", {"en"}), (LanguageRecognizer::Hypothesis{"en", 0.4}));
    EXPECT_EQ(recognizer.dominantLanguage("anything", {"fr"}), std::nullopt);
    ASSERT_EQ(recognizer.calls().size(), 3);
    EXPECT_EQ(recognizer.calls()[1].candidates, QStringList{"en"});
}
