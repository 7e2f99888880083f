#include "UI/Models/ModelActionButton.h"

#include "Core/Local/ModelStore.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Spinner.h"

#include <QHBoxLayout>
#include <utility>

namespace moxly {

ModelActionButton::Look ModelActionButton::look(const ModelState& state, bool active, bool loading, bool partial)
{
    using K = Look::Kind;
    switch (state.kind()) {
    case ModelState::Kind::downloading:
    case ModelState::Kind::preparing:
        return {K::button, QStringLiteral("Cancel"), {}, false, {}, Action::cancel};
    case ModelState::Kind::failed:
        return {K::button, QStringLiteral("Try again"), QStringLiteral("arrow.clockwise"), true, {}, Action::install};
    case ModelState::Kind::notInstalled:
        return {K::button, partial ? QStringLiteral("Resume") : QStringLiteral("Download"),
                QStringLiteral("arrow.down.circle.fill"), true, {}, Action::install};
    case ModelState::Kind::verifying:
        return {K::spinner, {}, {}, false, {}, Action::none};
    case ModelState::Kind::installed:
        if (active && loading)
            return {K::badge, QStringLiteral("Waking up…"), {}, false, Badge::Kind::warn, Action::none};
        if (active)
            return {K::badge, QStringLiteral("In use"), {}, false, Badge::Kind::good, Action::none};
        return {K::button, QStringLiteral("Use"), {}, false, {}, Action::use};
    }
    return {};
}

ModelActionButton::ModelActionButton(const LocalModelSpec& spec, ModelStore& store, Settings& settings, QWidget* parent)
    : QWidget(parent), spec_(spec), store_(store), settings_(settings), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ModelActionButton::setState(const ModelState& state, bool active, bool loading)
{
    // Only a model that is not installed asks the disk about a partial copy.
    const bool partial = state.kind() == ModelState::Kind::notInstalled && store_.hasPartialDownload(spec_.id);
    const Look next = look(state, active, loading, partial);
    if (control_ && next == look_)
        return;
    look_ = next;
    QWidget* made = nullptr;
    switch (next.kind) {
    case Look::Kind::button: {
        auto* button = new BrandButton(next.text, next.prominent);
        button->setSymbol(next.symbol);
        connect(button, &QAbstractButton::clicked, this, [this, action = next.action] { perform(action); });
        made = button;
        break;
    }
    case Look::Kind::spinner:
        made = new Spinner;
        break;
    case Look::Kind::badge:
        made = new Badge(next.text, next.badge);
        break;
    }
    QWidget* old = std::exchange(control_, made);
    row_->addWidget(made, 0, Qt::AlignVCenter);
    if (old) {
        // The focus stays here: on what took the clicked button's place (Download becomes
        // Cancel), or on this control while it shows no button; hiding the focused button would
        // pass it on to the next control in the window, another model's Download.
        if (old->hasFocus()) {
            if (isVisible())
                made->show();
            if (made->focusPolicy() != Qt::NoFocus)
                made->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
        row_->removeWidget(old);
        old->hide();
        old->deleteLater(); // it may be the button whose click got us here
    }
    updateGeometry();
}

void ModelActionButton::perform(Action action)
{
    switch (action) {
    case Action::install:
        store_.install(spec_);
        break;
    case Action::cancel:
        store_.cancel(spec_.id);
        break;
    case Action::use:
        settings_.setEngine(spec_.id);
        break;
    case Action::none:
        break;
    }
}

} // namespace moxly
