#include "Platform/SystemModel.h"

#include "Platform/SystemModelUnavailable.h"

namespace moxly {

SystemModel& SystemModel::shared()
{
    static SystemModelUnavailable model;
    return model;
}

} // namespace moxly
