// The end-to-end completion mode over the application's shared services (CompletionSelfTest).
#include "Core/SelfTest/CompletionSelfTest.h"
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::completeFlow()
{
    return CompletionSelfTest::run(CompletionSelfTest::Environment::shared());
}

} // namespace moxly
