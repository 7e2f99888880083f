#include "UI/Design/DesignResources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDesignResources() { Q_INIT_RESOURCE(design); }

namespace moxly {

void ensureDesignResources()
{
    static std::once_flag once;
    std::call_once(once, initDesignResources);
}

} // namespace moxly
