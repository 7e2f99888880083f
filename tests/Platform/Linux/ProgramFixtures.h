#pragma once
// The program itself on the private desktop session: `moxly`, started with a home of its own that
// holds the planted model (whose continuations are known) with the onboarding done and the debug
// log on, and what a test reads of it from outside: its overlay windows on the X server, their
// pictures, its log.
#include "DesktopSessionFixtures.h"
#include "Platform/AXElement.h"
#include "Platform/Linux/X11Display.h"
#include "TestSupport/TempDir.h"
#include "TypingTargetsFixtures.h"
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moxly::test {

// The program's windows that no window manager takes on (its overlays), mapped, with their frames
// on the screen.
std::vector<std::pair<unsigned long, QRect>> overlaysOf(X11Display& x, qint64 pid);

// The pixels of a picture that stand out from its most common colour.
int inkOf(const QImage& picture);
// The box around the pixels of a picture that stand out from its most common colour by at least
// `share` of the most any pixel does (so that faded and full-strength text measure alike); empty
// when none do.
QRect inkBox(const QImage& picture, double share = 0.4);
// The same for the first word only: the ink up to the first run of blank columns as wide as half
// the ink is high (a space; the gaps inside a word, even a monospaced one, are narrower).
QRect firstWordBox(const QImage& picture, double share = 0.4);

// The whole screen as the X server shows it.
QImage screenPicture();

// Every window of the program that is mapped from now on, as the X server reports it.
class MapWatch {
public:
    explicit MapWatch(qint64 pid);
    ~MapWatch();
    // The windows of the program mapped since the watch began.
    int mapped();

private:
    qint64 pid_;
    std::unique_ptr<X11Display> x_;
    int mapped_ = 0;
};

// The targets live as long as the test program, so that each application starts once:
// "fieldapp", "latefieldapp" (the field application applying keys late), "mousepad",
// "gnome-text-editor" or "firefox".
TypingTarget& targetNamed(const std::string& name);

// Tests of the program on the session.
class ProgramTest : public DesktopSessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The application typed into (target_), started on first use; skips the test when it is not
    // installed.
    void useTarget(const std::string& name);
    // Settings of the program's own domain written before it starts (with the onboarding done
    // and the debug log on).
    void setDefaults(const QVariantMap& values);
    // Starts the program on the session's display and buses and waits until its model is loaded.
    void startProgram();
    // Ends the program the way a logout does and answers its exit code.
    int endProgram();

    QString log() const;
    // What the program printed and logged, for the failure messages.
    std::string output() const;
    // What the program printed: its standard output and error, where it tells what it hears of
    // the focus.
    QString printed() const;
    // Waits until what the program heard of the focus since `from` (a size of printed()) leaves
    // no flicker open: a window that lost the focus to a keyboard grab (a held key's; toolkits
    // report the window and its field losing and finding the focus) is active again and the
    // focus lost since is decided (back where it was, or moved on).
    bool focusSettled(qsizetype from) const;

    // Waits until `done` holds, pressing End (which changes nothing with the caret at the end of
    // the text) to make the program read the field again whenever a while passes without it: a
    // read that fails on a busy machine gives no snapshot, and the next one is taken on a key.
    bool readAgainUntil(const std::function<bool()>& done);

    // The screen rectangle of the editor's text from `offset` on, `length` characters long (none
    // when the application does not answer); of the caret (no width) where it is at `offset`.
    static std::optional<QRectF> boundsOf(const AXElement& editor, qint64 offset, qint64 length);
    static QRectF caretAt(const AXElement& editor, qint64 offset);
    // The program's overlay that starts at the caret and holds it halfway up: the ghost text,
    // which continues the line from the caret (its frame reaches a few points to the left for the
    // glyphs' overhang).
    std::optional<std::pair<unsigned long, QRect>> ghostAt(const QRectF& caret);
    // Waits for the ghost text at the caret after the editor's text (which must be `text`). With
    // `readAgain`, presses End to make the program read the field again when a while passes
    // without it (as readAgainUntil).
    bool ghostAfter(const AXElement& editor, const QString& text, bool readAgain = false);
    // The editor's text once it is `expected` (or what it is when that does not come).
    static QString textBecomes(const AXElement& editor, const QString& expected);

    TempDir home_;
    std::unique_ptr<X11Display> x_;
    QProcess program_;
    TypingTarget* target_ = nullptr;
};

} // namespace moxly::test
