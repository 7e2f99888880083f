#include "UI/Settings/StatusChip.h"

#include "Core/Local/ModelStore.h"
#include "Core/Settings/Settings.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Settings/SettingsServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace moxly {

StatusChip::Line StatusChip::line(bool trusted, const CompletionEngine::Status& status, bool completionsEnabled,
                                  bool paused)
{
    if (!trusted)
        return {QStringLiteral("Needs Accessibility"), Badge::Kind::bad};
    if (!status.isReady)
        return {status.chip, Badge::Kind::warn};
    if (!completionsEnabled)
        return {QStringLiteral("Turned off"), Badge::Kind::neutral};
    if (paused)
        return {QStringLiteral("Paused"), Badge::Kind::warn};
    return {status.chip, Badge::Kind::good};
}

StatusChip::StatusChip(const SettingsServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      settings_(*services.ui->settings),
      trusted_(services.permissions->isTrusted()),
      status_(services.engineStatus ? services.engineStatus() : CompletionEngine::Status{})
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    badge_ = new Badge(QString(), Badge::Kind::neutral);
    row->addWidget(badge_);
    row->addStretch(1);
    redraw();
    Refresh::onChange(this, &settings_, &Settings::willChange, [this] { redraw(); });
    // A download's figure moves with the store's announcements, as the Model pane's does.
    if (services.models)
        Refresh::onChange(this, services.models, &ModelStore::changed, [this] {
            if (services_.engineStatus)
                status_ = services_.engineStatus();
            redraw();
        });
    new Poll(this, *services.ui->scheduler, pollMs, [this] { poll(); });
}

void StatusChip::poll()
{
    trusted_ = services_.permissions->isTrusted();
    if (services_.engineStatus)
        status_ = services_.engineStatus();
    redraw();
}

void StatusChip::redraw()
{
    const Line l = line(trusted_, status_, settings_.completionsEnabled(), settings_.isPaused());
    badge_->setText(l.text);
    badge_->setKind(l.kind);
}

void StatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, Theme::opacity(Theme::primary(), 0.05));
}

} // namespace moxly
