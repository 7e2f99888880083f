#pragma once
// What the privacy lines of the windows say about the files Moxly keeps: what is kept on this
// computer, where, how to erase it, and that nothing is sent anywhere.
#include <QString>

namespace moxly::PrivacyNote {

// "Nothing you type is sent anywhere. Kept on this computer, in ~/.local/share/Moxly: …", naming
// the application's data folder as the user sees it.
QString keptOnThisComputer();

} // namespace moxly::PrivacyNote
