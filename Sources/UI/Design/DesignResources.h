#pragma once
// Makes sure the design system's built-in pictures (symbols, mascot, application icon) are
// registered; they live in a static library, so nothing registers them by itself.
namespace moxly {
void ensureDesignResources();
}
