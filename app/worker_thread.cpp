#include "app/worker_thread.h"

#include "platform/system.h"

WorkerThread JobThread;

WorkerThread::~WorkerThread() {
    Abandon();
    Join();
}

void WorkerThread::Abandon() {
    if (!gate_)
        return;
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        if (!gate_->open)
            gate_->abandoned = gate_->open = true;
    }
    gate_->resumed.notify_all();
}

bool WorkerThread::CreateSuspended(std::function<void()> body) {
    Abandon();
    Join();
    auto gate = std::make_shared<Gate>();
    gate->running = true;
    try {
        thread_ = std::thread([gate, body = std::move(body)] {
            {
                std::unique_lock<std::mutex> lock(gate->mutex);
                gate->resumed.wait(lock, [&] { return gate->open; });
            }
            if (!gate->abandoned)
                body();
            gate->running = false;
        });
    } catch (...) {
        return false;
    }
    gate_ = gate;
    return true;
}

void WorkerThread::Resume() {
    if (!gate_)
        return;
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->resumed.notify_all();
}

bool WorkerThread::StillActive() const {
    return gate_ && gate_->running;
}

void WorkerThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

void WaitForLastJob() {
    while (JobThread.StillActive())
        SleepMilliseconds(100);
    JobThread.Join();
}
