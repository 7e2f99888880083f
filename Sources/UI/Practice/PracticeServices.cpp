#include "UI/Practice/PracticeServices.h"
#include "Core/Completion/CompletionController.h"
#include "Core/Field/KeyTap.h"
#include "Platform/Desktop.h"
#include "UI/Design/UiServices.h"

namespace moxly {

PracticeServices PracticeServices::of(CompletionController& controller, const UiServices& ui, const Screens& screens,
                                      KeyTap* keyTap)
{
    PracticeServices s;
    s.ui = &ui;
    s.screens = &screens;
    s.keyTap = keyTap;
    s.setLocalSource = [&controller](const std::shared_ptr<LocalTextSource>& source) { controller.setLocalSource(source); };
    s.scheduleRefresh = [&controller](int64_t afterMs) { controller.scheduleRefresh(afterMs); };
    return s;
}

PracticeServices PracticeServices::production()
{
    return of(CompletionController::shared(), UiServices::production(), Desktop::shared().screens(), &KeyTap::shared());
}

} // namespace moxly
