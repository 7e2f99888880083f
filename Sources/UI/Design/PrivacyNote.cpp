#include "UI/Design/PrivacyNote.h"

#include "Support/AppPaths.h"

namespace moxly::PrivacyNote {

QString keptOnThisComputer()
{
    return QStringLiteral("Nothing you type is sent anywhere. Kept on this computer, in ")
        + AppPaths::displayPath(AppPaths::applicationSupport())
        + QStringLiteral(": daily counts and, while \u201cLearn how I write\u201d is on, the phrases you accept (with the "
                         "words before them) and the names and terms it learns. Forget All in Settings \u2192 "
                         "Personalization erases what was learned; deleting stats.json there clears the counts.");
}

} // namespace moxly::PrivacyNote
