#include "Platform/SpellChecker.h"

#include "Platform/HunspellSpellChecker.h"

#include <atomic>

namespace moxly {
namespace {

std::atomic<SpellChecker*> sharedSpellCheckerOverride{nullptr};

bool isAllCapitals(const QString& text)
{
    int letters = 0;
    for (QChar c : text) {
        if (!c.isLetter())
            continue;
        ++letters;
        if (!c.isUpper())
            return false;
    }
    return letters >= 2;
}

QString capitalizeFirst(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

} // namespace

SpellChecker& SpellChecker::shared()
{
    if (SpellChecker* s = sharedSpellCheckerOverride.load())
        return *s;
    static HunspellSpellChecker system;
    static const bool prepared = (system.prepare(), true);
    (void)prepared;
    return system;
}

void SpellChecker::setShared(SpellChecker* checker)
{
    sharedSpellCheckerOverride.store(checker);
}

QString SpellChecker::resolveLanguage(const QString& requested, const QStringList& available, const QString& current)
{
    if (available.contains(requested))
        return requested;
    const QString prefix = requested + u'_';
    for (const QString& lang : available)
        if (!requested.isEmpty() && lang.startsWith(prefix))
            return lang;
    return current;
}

QString SpellChecker::matchCase(const QString& word, const QString& typed)
{
    if (isAllCapitals(typed))
        return word.toUpper();
    for (QChar c : typed) {
        if (c.isLetter())
            return c.isUpper() ? capitalizeFirst(word) : word;
    }
    return word;
}

bool SpellChecker::coveredByIgnored(const QString& word, const QString& ignored)
{
    return !ignored.isEmpty()
        && (word == ignored || word == capitalizeFirst(ignored) || word == ignored.toUpper());
}

} // namespace moxly
