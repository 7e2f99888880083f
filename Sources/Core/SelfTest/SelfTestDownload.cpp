// The download mode over the application's model store (DownloadSelfTest).
#include "Core/Local/ModelManager.h"
#include "Core/SelfTest/DownloadSelfTest.h"
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::download(const QString& id)
{
    return DownloadSelfTest::run(id, ModelManager::shared());
}

} // namespace moxly
