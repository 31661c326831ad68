// The job's worker thread: created suspended, resumed by the progress view once it is up, and
// waited for only when the program ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts a thread that runs `body` once Resume is called. A previous thread of this object
    // is waited for first (one never resumed ends without running its body), so only the
    // latest one exists.
    bool CreateSuspended(std::function<void()> body);
    void Resume();
    // True while the thread exists and has not returned from its body.
    bool StillActive() const;
    // Waits for the thread to end; nothing when none was created.
    void Join();

  private:
    // Lets a thread that was never resumed end without running its body.
    void Abandon();

    struct Gate {
        std::mutex mutex;
        std::condition_variable resumed;
        bool open = false;
        bool abandoned = false;  // opened only to let the thread end
        std::atomic<bool> running{false};
    };
    std::shared_ptr<Gate> gate_;
    std::thread thread_;
};

// The latest job's worker thread.
extern WorkerThread JobThread;

// At exit: polls every 100 ms while the latest job's thread is still active, then joins it.
void WaitForLastJob();
