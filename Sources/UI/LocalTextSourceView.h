#pragma once
// Serves a plain text editor of our own (the practice window's) to the completion controller: makes
// the editor's LocalTextSource, registers it in the controller when the editor is set up and
// whenever it takes the focus, and asks for refreshes when its selection changes (at once), when a
// window stops being the active one or the editor loses the focus (at once), and when it takes the
// focus (50 ms later).
//
// The binding is a child of the editor and lives exactly as long as it; the source then has no view
// left and gives nothing. Main thread only.
#include <QObject>
#include <memory>

class QPlainTextEdit;
class QWindow;

namespace moxly {

class CompletionController;
class LocalTextSource;
class LocalTextViewQt;
class Screens;

class LocalTextSourceView final : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t focusInRefreshMs = 50;

    // Binds the editor; `screens` converts its geometry to screen coordinates. The controller and
    // the screens must outlive the editor.
    static LocalTextSourceView* attach(QPlainTextEdit* editor, CompletionController& controller, const Screens& screens);

    const std::shared_ptr<LocalTextSource>& source() const { return source_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LocalTextSourceView(QPlainTextEdit* editor, CompletionController& controller, const Screens& screens);
    void refresh(int64_t afterMs);

    CompletionController& controller_;
    std::shared_ptr<LocalTextViewQt> view_;
    std::shared_ptr<LocalTextSource> source_;
};

} // namespace moxly
