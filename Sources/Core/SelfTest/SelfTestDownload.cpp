// The download mode: a real download of one catalog model through the model store, with cancel,
// resume, verification, loading, corruption and removal. The model store's downloads are not in
// this build yet: after the identifier is checked, the mode says so and ends as one that cannot
// run.
#include "Core/Local/ModelCatalog.h"
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::download(const QString& id)
{
    passed = 0;
    failed = 0;
    if (!ModelCatalog::spec(id)) {
        print(QStringLiteral("unknown model id"));
        return 2;
    }
    print(QStringLiteral("cannot run: this build has no model downloads yet"));
    return 2;
}

} // namespace moxly
