#pragma once
// The field application's window. It reports every change of a field's text on standard output,
// one line per change: the field's name, a space and the text as a JSON string. Its fields are
// "editor", "line", "password" and "notes" (a read-only text view). It obeys lines
// on standard input: "focus NAME", "set NAME JSON-STRING", "select NAME START END" (UTF-16 units),
// "caret NAME" (answers "caret X,Y,WIDTH,HEIGHT": where the field draws its caret on the screen),
// "stall CALL MS [typed]" (the CALL-th accessibility call from now, or from the next change of
// the editor's text, is answered MS milliseconds late; it reports "stalled" and how many calls
// were answered late until then).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

class AccessibilityStall;
class QSocketNotifier;

class FieldWindow final : public QWidget {
public:
    FieldWindow();

private:
    void report(const QString& name, const QString& text);
    void command(const QString& line);
    QWidget* field(const QString& name);
    void stall(const QString& line);

    QPlainTextEdit* editor_;
    QLineEdit* line_;
    QLineEdit* password_;
    QPlainTextEdit* notes_; // read-only
    QSocketNotifier* input_;
    QByteArray pending_;
    AccessibilityStall* stall_;
};
