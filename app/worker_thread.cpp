/*
 * Runs each job on a thread that waits at a gate until Resume or Abandon opens it; a replaced
 * thread moves from latest_ to older_ until it is joined. Thread and object share the Gate, so it
 * lasts until both have let go. latest_ and older_ have no lock, so a call that changes them must
 * not overlap another.
 */
#include "app/worker_thread.h"

#include "platform/system.h"

WorkerThread JobThread;

WorkerThread::~WorkerThread() {
    // Join would wait forever for a thread still at its gate; one already resumed runs to its end.
    if (latest_.gate)
        Abandon(*latest_.gate);
    Join();
}

void WorkerThread::Abandon(Gate& gate) {
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        // An open gate is left alone, so a resumed thread is not marked abandoned.
        if (!gate.open)
            gate.abandoned = gate.open = true;
    }
    gate.resumed.notify_all();
}

void WorkerThread::ReapEnded() {
    for (auto it = older_.begin(); it != older_.end();) {
        if (it->gate->control->running.load()) {
            ++it;
            continue;
        }
        if (it->thread.joinable())
            it->thread.join();
        it = older_.erase(it);
    }
}

bool WorkerThread::CreateSuspended(std::function<void()> body) {
    ReapEnded();
    auto gate = std::make_shared<Gate>();
    // Set before the thread exists, so a suspended thread already counts as active.
    gate->control->running = true;
    std::thread thread;
    try {
        thread = std::thread([gate, body = std::move(body)] {
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                // The condition covers a Resume that came before this wait, and spurious wake-ups.
                gate->resumed.wait(lock, [&] { return gate->open; });
            }
            ThisJobControl = gate->control.get();
            // Needs no lock: the flag changes only while the gate is closed.
            if (!gate->abandoned)
                body();
            ThisJobControl = nullptr;
            // Comes last, because ReapEnded joins once this is false.
            gate->control->running = false;
        });
    } catch (...) {
        // latest_ is still untouched, so the previous job goes on undisturbed.
        return false;
    }
    if (latest_.gate) {
        latest_.gate->control->detached = true;
        latest_.gate->control->stop = true;
        Abandon(*latest_.gate);
        older_.push_back(std::move(latest_));
    }
    latest_.gate = std::move(gate);
    // The old thread was moved out above: assigning over a joinable std::thread ends the program.
    latest_.thread = std::move(thread);
    return true;
}

void WorkerThread::Resume() {
    if (!latest_.gate)
        return;
    {
        std::lock_guard<std::mutex> lock(latest_.gate->mutex);
        latest_.gate->open = true;
    }
    latest_.gate->resumed.notify_all();
}

bool WorkerThread::StillActive() const {
    return latest_.gate && latest_.gate->control->running.load();
}

bool WorkerThread::AnyActive() const {
    if (StillActive())
        return true;
    for (const Worker& worker : older_) {
        if (worker.gate->control->running.load())
            return true;
    }
    return false;
}

void WorkerThread::Detach(bool stop) {
    if (!latest_.gate)
        return;
    latest_.gate->control->detached = true;
    if (stop)
        latest_.gate->control->stop = true;
}

std::shared_ptr<JobControl> WorkerThread::LatestControl() const {
    return latest_.gate ? latest_.gate->control : nullptr;
}

void WorkerThread::Join() {
    if (latest_.thread.joinable())
        latest_.thread.join();
    for (Worker& worker : older_) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
    older_.clear();
}

void WaitForLastJob() {
    while (JobThread.AnyActive())
        SleepMilliseconds(100);
    JobThread.Join();
}
