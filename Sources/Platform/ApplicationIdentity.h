#pragma once
// How an application is named where other systems have a bundle identifier: its desktop-file id
// (the application id its windows announce, without ".desktop"), else the class part of its
// windows' WM_CLASS, else the file name of its executable. The frontmost application, the list of
// running applications and the per-application rules all use this one rule, so their identifiers
// match.
#include <QString>

namespace moxly::ApplicationIdentity {

// The first of the three that is not blank, trimmed; a trailing ".desktop" is dropped from the
// desktop-file id. Empty when all three are blank.
QString id(const QString& desktopFileId, const QString& wmClass, const QString& executable);

} // namespace moxly::ApplicationIdentity
