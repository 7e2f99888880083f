#pragma once
// The one-time import of the former product's settings and data, run at launch before anything
// reads a setting. After the first pass the flag "migratedFromQuorel" makes it return at once.
#include <QString>

namespace moxly {

class UserDefaults;

class Migration {
public:
    // The former product's preferences domain.
    static const QString formerDomain;   // "app.quorel.Quorel"

    // Imports into the standard defaults and AppPaths' folders.
    static void run();
    // Imports from the former domain of defaults and from dataHome/Quorel into dataHome/Moxly.
    static void run(UserDefaults& defaults, const QString& dataHome);
};

} // namespace moxly
