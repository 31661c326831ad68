// The jobs' worker threads: each created suspended, resumed by its progress view once that is
// up. A newer job never waits for an older one: the older one is told to stop (its JobControl)
// and kept until it has ended on its own; the program waits for every one of them at exit.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/job_values.h"

class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts a thread that runs `body` once Resume is called. The previous latest thread is not
    // waited for: one never resumed ends without running its body, one still running is
    // stopped and detached (it ends at its next check) and kept until it has ended.
    bool CreateSuspended(std::function<void()> body);
    void Resume();
    // True while the latest thread exists and has not returned from its body.
    bool StillActive() const;
    // True while any thread of this object has not returned from its body.
    bool AnyActive() const;
    // The latest thread's view is gone: it no longer resets the shared run state at its end,
    // and with `stop` it also stops at its next check.
    void Detach(bool stop);
    // The latest thread's control (null before the first thread).
    std::shared_ptr<JobControl> LatestControl() const;
    // Waits for every thread to end; nothing when none was created.
    void Join();

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable resumed;
        bool open = false;
        bool abandoned = false;  // opened only to let the thread end
        std::shared_ptr<JobControl> control = std::make_shared<JobControl>();
    };
    struct Worker {
        std::shared_ptr<Gate> gate;
        std::thread thread;
    };

    // Lets a thread that was never resumed end without running its body.
    static void Abandon(Gate& gate);
    // Joins the older threads that have ended (at once: they are past their body).
    void ReapEnded();

    Worker latest_;
    std::vector<Worker> older_;
};

// The jobs' worker threads.
extern WorkerThread JobThread;

// At exit: polls every 100 ms while a job's thread is still active, then joins them all.
void WaitForLastJob();
