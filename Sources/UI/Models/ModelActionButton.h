#pragma once
// The one control through which a catalog model is downloaded, resumed, cancelled, retried and
// chosen as the engine; a spinner while its files are checked and a badge when it is the engine
// in use. It keeps no state: the owner hands it the model's state on every redraw (setState), and
// the label "Resume" or "Download" is decided each time from the store. Nothing is ever disabled:
// the store ignores an install it cannot start.
//
//     auto* action = new ModelActionButton(spec, store, settings);
//     action->setState(store.state(spec.id), active, loading);
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelState.h"
#include "UI/Components/Badge.h"

#include <QWidget>

class QHBoxLayout;

namespace moxly {

class ModelStore;
class Settings;

class ModelActionButton : public QWidget {
    Q_OBJECT
public:
    enum class Action { none, install, cancel, use };
    // What the control shows for a state: a brand button, a spinner or a badge.
    struct Look {
        enum class Kind { button, spinner, badge };
        Kind kind = Kind::button;
        QString text;
        QString symbol;       // buttons only; empty: none
        bool prominent = false;
        Badge::Kind badge = Badge::Kind::good;
        Action action = Action::none;
        bool operator==(const Look&) const = default;
    };
    // The state table; partial: the store holds a partly downloaded copy.
    static Look look(const ModelState& state, bool active, bool loading, bool partial);

    ModelActionButton(const LocalModelSpec& spec, ModelStore& store, Settings& settings, QWidget* parent = nullptr);

    // Redraws for the model's state as the caller read it; the control is replaced only when its
    // look changes.
    void setState(const ModelState& state, bool active, bool loading);

    const Look& current() const { return look_; }
    // The button, spinner or badge shown now.
    QWidget* control() const { return control_; }

private:
    void perform(Action action);

    LocalModelSpec spec_;
    ModelStore& store_;
    Settings& settings_;
    QHBoxLayout* row_;
    QWidget* control_ = nullptr;
    Look look_;
};

} // namespace moxly
