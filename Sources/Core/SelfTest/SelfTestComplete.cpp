// The end-to-end completion mode: drives the completion engine against an installed downloaded
// model. It needs the completion engine and the local engine host, which this build does not
// have yet, so it says so and ends as a mode that cannot run.
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::completeFlow()
{
    passed = 0;
    failed = 0;
    print(QStringLiteral("cannot run: this build has no completion engine yet"));
    return 2;
}

} // namespace moxly
