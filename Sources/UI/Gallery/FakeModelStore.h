#pragma once
// A model store that tests and the gallery script: states set by hand (installed models read as
// installed), partial downloads by identifier, and a record of what the views asked it to do.
// set() and the operations announce changed() at once, as the real store does on its queue.
//
//     FakeModelStore store;
//     store.set("mox-fast", ModelState::downloading(50, 100));
//     ModelOfferCard card(ModelCatalog::fast(), store, services);
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelStore.h"

#include <QSet>
#include <QStringList>
#include <map>

namespace moxly {

class FakeModelStore final : public ModelStore {
public:
    State state(const QString& id) override
    {
        const auto it = states.find(id);
        return it == states.end() ? State::notInstalled() : it->second;
    }
    bool hasPartialDownload(const QString& id) override { return partial.contains(id); }
    std::vector<LocalModelSpec> installedSpecs() override
    {
        std::vector<LocalModelSpec> specs;
        for (const LocalModelSpec& spec : ModelCatalog::all())
            if (state(spec.id).kind() == State::Kind::installed)
                specs.push_back(spec);
        return specs;
    }
    std::optional<ActiveDownload> activeDownload() override
    {
        for (const LocalModelSpec& spec : ModelCatalog::all()) {
            const State s = state(spec.id);
            if (s.kind() == State::Kind::preparing || s.kind() == State::Kind::verifying
                || s.kind() == State::Kind::downloading)
                return ActiveDownload::of(spec, s);
        }
        return std::nullopt;
    }
    void install(const LocalModelSpec& spec) override { installs << spec.id; }
    void cancel(const QString& id) override { cancels << id; }
    void remove(const QString& id) override
    {
        removals << id;
        set(id, State::notInstalled());
    }
    void verify(const QString& id, std::function<void(std::optional<QString>)> completion) override
    {
        verifications << id;
        if (completion)
            completion(verifyProblem);
    }

    // Sets the model's state and announces the change.
    void set(const QString& id, const State& state)
    {
        states.insert_or_assign(id, state);
        emit changed();
    }

    std::map<QString, State> states;
    QSet<QString> partial;
    std::optional<QString> verifyProblem;
    QStringList installs;
    QStringList cancels;
    QStringList removals;
    QStringList verifications;
};

} // namespace moxly
