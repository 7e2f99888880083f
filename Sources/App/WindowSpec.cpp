#include "App/WindowSpec.h"

namespace moxly {

WindowSpec WindowSpec::of(WindowKind kind)
{
    switch (kind) {
    case WindowKind::onboarding:
        return {kind, QStringLiteral("onboarding"), QStringLiteral("Welcome to Moxly"), QSize(720, 560), false, true};
    case WindowKind::settings:
        return {kind, QStringLiteral("settings"), QStringLiteral("Moxly Settings"), QSize(900, 660), false, true};
    case WindowKind::practice:
        return {kind, QStringLiteral("practice"), QStringLiteral("Practice"), QSize(600, 400), true, false};
    }
    return {};
}

} // namespace moxly
