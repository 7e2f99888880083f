#include "Platform/Sim/ScriptedSystemModel.h"
#include "Platform/SystemModel.h"
#include "Platform/SystemModelUnavailable.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>

using namespace moxly;

using Response = SystemModel::Response;

TEST(SystemModel, ThisPlatformHasNoneAndItsSessionsFail)
{
    SystemModel& model = SystemModel::shared();
    EXPECT_NE(dynamic_cast<SystemModelUnavailable*>(&model), nullptr);
    EXPECT_EQ(model.availability(), SystemModel::Availability::unavailable(SystemModel::UnavailableReason::notEligible));
    EXPECT_FALSE(model.availability().isAvailable());

    auto session = model.session({{SystemModelTranscript::instructions(QStringLiteral("Autocomplete."))}});
    session->prewarm();
    const Response answer = session->respond(QStringLiteral("Hi"), {true, 16}, {});
    EXPECT_EQ(answer.kind(), Response::Kind::failed);
    EXPECT_FALSE(answer.description().isEmpty());
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(session->respond(QStringLiteral("Hi"), {true, 16}, cancelled), Response::cancelled());
}

TEST(SystemModel, TranscriptEntriesHaveFreshIdentifiersAndUnsetOptions)
{
    const SystemModelTranscript::Entry entries[] = {
        SystemModelTranscript::instructions(QStringLiteral("a")),
        SystemModelTranscript::prompt(QStringLiteral("b")),
        SystemModelTranscript::response(QStringLiteral("c")),
        SystemModelTranscript::prompt(QStringLiteral("b")),
    };
    QSet<QString> ids;
    for (const auto& entry : entries) {
        ASSERT_EQ(entry.segments.size(), 1);
        ids.insert(entry.id);
        ids.insert(entry.segments.first().id);
        EXPECT_TRUE(entry.options.isUnset());
    }
    EXPECT_EQ(ids.size(), 8);
    EXPECT_EQ(entries[1].kind, SystemModelTranscript::Entry::Kind::prompt);
    EXPECT_EQ(entries[2].text(), QStringLiteral("c"));
    EXPECT_NE(entries[1], entries[3]);  // same text, new identifiers
}

TEST(ScriptedSystemModel, AnswersByPromptAndRecordsWhatWasAsked)
{
    ScriptedSystemModel model;
    model.answer(QStringLiteral("qui"), Response::content(QStringLiteral("ckly")));
    model.answer(QStringLiteral("boom"), Response::failed(QStringLiteral("model crashed")));
    const SystemModelTranscript transcript{{SystemModelTranscript::instructions(QStringLiteral("Autocomplete."))}};

    auto session = model.session(transcript);
    session->prewarm();
    EXPECT_EQ(session->respond(QStringLiteral("so qui"), {true, 8}, {}), Response::content(QStringLiteral("ckly")));
    EXPECT_EQ(session->respond(QStringLiteral("boom"), {}, {}), Response::failed(QStringLiteral("model crashed")));
    EXPECT_EQ(session->respond(QStringLiteral("other"), {}, {}).kind(), Response::Kind::failed);

    EXPECT_EQ(model.sessions(), QList<SystemModelTranscript>{transcript});
    EXPECT_EQ(model.prewarmed(), QList<SystemModelTranscript>{transcript});
    ASSERT_EQ(model.calls().size(), 3);
    EXPECT_EQ(model.calls()[0].prompt, QStringLiteral("so qui"));
    EXPECT_EQ(model.calls()[0].options, (SystemModel::Options{true, 8}));

    model.setAvailability(SystemModel::Availability::unavailable(SystemModel::UnavailableReason::modelNotReady));
    EXPECT_EQ(model.availability().reason(), SystemModel::UnavailableReason::modelNotReady);
}

TEST(ScriptedSystemModel, BlockedResponseEndsOnReleaseOrCancellation)
{
    ScriptedSystemModel model;
    model.answer(QString(), Response::content(QStringLiteral("later")));
    model.block();
    auto session = model.session({});

    std::optional<Response> released;
    std::thread first([&] { released = session->respond(QStringLiteral("a"), {}, {}); });
    ASSERT_TRUE(model.waitForResponding(1));
    model.release();
    first.join();
    EXPECT_EQ(released, Response::content(QStringLiteral("later")));

    model.block();
    CancelToken cancel;
    std::optional<Response> cancelled;
    std::thread second([&] { cancelled = session->respond(QStringLiteral("b"), {}, cancel); });
    ASSERT_TRUE(model.waitForResponding(2));
    cancel.cancel();
    second.join();
    EXPECT_EQ(cancelled, Response::cancelled());

    // A model that finishes its answer although the request was cancelled.
    model.setReportsCancellation(false);
    EXPECT_EQ(session->respond(QStringLiteral("c"), {}, cancel), Response::content(QStringLiteral("later")));
}
