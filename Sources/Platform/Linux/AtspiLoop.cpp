#include "Platform/Linux/AtspiLoop.h"
#include <condition_variable>
#include <glib.h>
#include <mutex>
#include <thread>

namespace moxly {

struct AtspiLoop::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id id;
};

namespace {

struct Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool waited = false;
};

gboolean runJob(gpointer data)
{
    auto* job = static_cast<Job*>(data);
    job->work();
    if (!job->waited) {
        delete job;
        return G_SOURCE_REMOVE;
    }
    std::lock_guard lock(job->mutex);
    job->finished = true;
    job->done.notify_one();
    return G_SOURCE_REMOVE;
}

} // namespace

AtspiLoop& AtspiLoop::shared()
{
    // Never destroyed: element references may be released while the process ends.
    static AtspiLoop* loop = new AtspiLoop();
    return *loop;
}

AtspiLoop::AtspiLoop() : state_(new State())
{
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    std::mutex started;
    std::condition_variable ready;
    bool running = false;
    state_->thread = std::thread([this, &started, &ready, &running] {
        g_main_context_push_thread_default(state_->context);
        {
            std::lock_guard lock(started);
            state_->id = std::this_thread::get_id();
            running = true;
            ready.notify_one();
        }
        g_main_loop_run(state_->loop);
    });
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return running; });
    state_->thread.detach();
}

bool AtspiLoop::isLoopThread() const { return std::this_thread::get_id() == state_->id; }

void AtspiLoop::call(const std::function<void()>& work)
{
    if (isLoopThread()) {
        work();
        return;
    }
    Job job;
    job.work = work;
    job.waited = true;
    g_main_context_invoke(state_->context, runJob, &job);
    std::unique_lock lock(job.mutex);
    job.done.wait(lock, [&] { return job.finished; });
}

void AtspiLoop::post(std::function<void()> work)
{
    auto* job = new Job();
    job->work = std::move(work);
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, runJob, job, nullptr);
    g_source_attach(source, state_->context);
    g_source_unref(source);
}

} // namespace moxly
