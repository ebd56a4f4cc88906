/*
 * Runs the worker's queue. A std::thread runs loop over a State that it shares; post appends under
 * the mutex and wakes it. run wraps a job so that its completion goes back through deliver. State
 * and Guard are shared pointers, so a detached thread and its queued jobs can outlive the object.
 * deliver queues a callback only while guard->receiver is set, and the destructor clears it first.
 */
#include "TunnelWorker.h"

#include <QMetaObject>
#include <chrono>
#include <pthread.h>

TunnelWorker::TunnelWorker(QObject* parent, int endWaitMs, const char* name)
    : QObject(parent), guard(std::make_shared<Guard>()), state(std::make_shared<State>()),
      endWaitMs(endWaitMs) {
    guard->receiver = this;
    // The thread gets its own share of the state and never touches this object.
    thread = std::thread(&TunnelWorker::loop, state);
    // pthread_setname_np rejects names over 15 bytes, leaving the thread unnamed.
    pthread_setname_np(thread.native_handle(), name);
}

TunnelWorker::~TunnelWorker() {
    {
        // No result reaches this object from here on.
        std::lock_guard<std::mutex> lock(guard->mutex);
        guard->receiver = nullptr;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->stop = true;
        state->wake.notify_all();
        // The stop flag lets the loop end once the queue is drained. With endWaitMs 0 the
        // predicate is checked once, so the thread is joined only if it had already ended.
        ended =
            state->idle.wait_for(lock, std::chrono::milliseconds(endWaitMs), [this] { return state->ended; });
    }
    if (ended) {
        thread.join();
    } else {
        // A hung program holds a job: the thread keeps its own share of the queue and
        // ends with that job.
        thread.detach();
    }
}

void TunnelWorker::post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->jobs.push_back(std::move(job));
    state->wake.notify_all();
}

void TunnelWorker::run(std::function<void()> job, std::function<void()> done) {
    // A null done only runs the job, with nothing delivered back.
    post([job, done, receiver = guard] {
        job();
        if (done) {
            deliver(receiver, done);
        }
    });
}

bool TunnelWorker::isIdle() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->jobs.empty() && !state->running;
}

bool TunnelWorker::waitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return state->jobs.empty() && !state->running; });
}

void TunnelWorker::loop(std::shared_ptr<State> state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // stop ends the loop only once the queue is empty, so the jobs queued before the
        // destructor still run.
        state->wake.wait(lock, [&] { return state->stop || !state->jobs.empty(); });
        if (state->jobs.empty()) {
            // Asked to stop and nothing left to do.
            break;
        }
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->running = true;
        // The lock is released while the job runs, so post, isIdle and waitIdle never wait on a
        // running job.
        lock.unlock();
        job();
        lock.lock();
        state->running = false;
        // running is cleared before the notify, so waitIdle sees an empty queue and no job
        // running.
        state->idle.notify_all();
    }
    state->ended = true;
    state->idle.notify_all();
}

void TunnelWorker::deliver(const std::shared_ptr<Guard>& guard, std::function<void()> call) {
    // The guard's lock is held while the call is queued, so the destructor cannot clear the
    // receiver in between.
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->receiver != nullptr) {
        QMetaObject::invokeMethod(guard->receiver, std::move(call), Qt::QueuedConnection);
    }
}
