// The practice window's gallery entries: the window with a message begun, and the onboarding's
// typing demo caught while its key is pressed, both with no controller behind them.
#include "Support/Scheduler.h"
#include "UI/Design/UiServices.h"
#include "UI/Gallery/FixedScreens.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PlaygroundTextView.h"
#include "UI/Practice/PlaygroundView.h"
#include "UI/Practice/PracticeServices.h"
#include "UI/Practice/TypingDemo.h"
#include "UI/Practice/TypingDemoModel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {

PracticeServices galleryPractice(const UiServices& ui)
{
    static const FixedScreens screens({{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}});
    PracticeServices s;
    s.ui = &ui;
    s.screens = &screens;
    s.setLocalSource = [](const std::shared_ptr<LocalTextSource>&) {};
    s.scheduleRefresh = [](int64_t) {};
    return s;
}

// The demo on the welcome step's background, moved on to its first key press once it shows.
class DemoBackdrop : public QWidget {
public:
    explicit DemoBackdrop(const UiServices& ui) : scheduler_(ui.scheduler)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 28, 32, 28);
        column->addWidget(new TypingDemo(*ui.scheduler, [] { return 25; }));
        column->addStretch();
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // The demo (a child) has started by now; its first press comes 3.1 s in at 25 ms a letter.
        if (auto* clock = dynamic_cast<VirtualScheduler*>(scheduler_))
            clock->advance(37 * 70 + 350 + 900 + 20);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::windowBackground());
    }

private:
    Scheduler* scheduler_;
};

} // namespace

void registerPracticeGallery(Gallery& gallery)
{
    gallery.add(QStringLiteral("Practice/Window"), {600, 400}, [](const UiServices& ui) {
        auto* view = new PlaygroundView(galleryPractice(ui));
        view->field().textView().setPlainText(QStringLiteral("Hi Dob, thanks for"));
        view->field().textView().moveCursor(QTextCursor::End);
        return view;
    });
    gallery.add(QStringLiteral("Practice/TypingDemo"), {520, 260},
                [](const UiServices& ui) { return new DemoBackdrop(ui); });
}

} // namespace moxly
