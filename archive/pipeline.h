// The parallel block pipeline of the writer and the extractor: a fixed set of slots (each a block
// in flight) handed from one producer through a pool of worker threads to one consumer, in the
// order they were submitted. Every block of the format is independent (each is compressed alone
// and every cipher restarts per block or per piece), so blocks can be processed in any order as
// long as they reach the archive or the output file in order. The number of slots bounds the
// memory in flight whatever the file sizes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VeltraCipher;

// Worker threads an archive operation uses for WorkerThreads: that value when positive, else one
// per core (at least one). 1 means the plain sequential path.
uint32_t ResolveWorkerThreads();
// The same for a count asked for (0 or less: one per core); reads no process-wide value.
uint32_t ResolveWorkerThreads(int32_t wanted);
// The most worker threads that can help: four for each processor the process may use, at most
// 256. A larger count asked for is cut to it.
uint32_t HelpfulWorkerThreads();
// The workers that can be busy at once, for the blocks kept in flight: no more than the
// processors the process may use (more threads only wait for them), so that memory does not
// grow with a thread count beyond them.
uint32_t BusyWorkers(uint32_t workers);

// VELTRA as archives use it (option 0x800 alone) adds keystream byte i to byte i of every call,
// whatever came before: the keystream is taken once per operation from the archive's context
// and then shared, read only, by every worker (a context itself changes with each call).
class VeltraKeystream {
  public:
    VeltraKeystream() = default;
    ~VeltraKeystream() { Wipe(); }
    VeltraKeystream(const VeltraKeystream&) = delete;
    VeltraKeystream& operator=(const VeltraKeystream&) = delete;

    // The first `length` keystream bytes of `cipher` (set up with option 0x800 alone). False
    // when the memory cannot be had.
    bool Generate(VeltraCipher& cipher, uint32_t length);
    uint32_t Length() const { return length_; }
    // The same bytes as cipher.Encrypt / cipher.Decrypt in place; length at most Length().
    void Encrypt(uint8_t* data, uint32_t length) const;
    void Decrypt(uint8_t* data, uint32_t length) const;
    void Wipe();

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t length_ = 0;
};

class BlockPipeline {
  public:
    // Runs on a worker thread for each slot submitted with `process`; `worker` is 0..workers-1
    // and identifies the per-worker state (cipher contexts, compressor) the call may use.
    using Work = std::function<void(uint32_t worker, uint32_t slot)>;

    BlockPipeline() = default;
    ~BlockPipeline() { Shutdown(); }
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // `slots` slots, all free, and up to `workers` threads running `work`. False when no thread
    // could be started (nothing runs then); Workers() tells how many did.
    bool Start(uint32_t slots, uint32_t workers, Work work);
    uint32_t Workers() const { return uint32_t(threads_.size()); }

    // Producer: a free slot, waiting while every slot is in flight. False once stopped.
    bool Acquire(uint32_t& slot);
    // Producer: up to `most` free slots in one go, waiting until `least` (at least one, at most
    // the slot count) are free: slots coming back one by one then wake the producer once, not
    // once each. 0 once stopped.
    uint32_t AcquireSome(uint32_t* slots, uint32_t most, uint32_t least = 1);
    // Producer: queues the slot for the consumer, after a worker has run on it when `process`.
    void Submit(uint32_t slot, bool process);
    // Producer: queues `count` slots in that order for the consumer, those whose `process` is set
    // also for a worker. One worker takes all of those at once and marks them processed together,
    // so a batch of small records costs one hand-over each way instead of one per record.
    void SubmitBatch(const uint32_t* slots, const bool* process, uint32_t count);
    // Producer: nothing more will be submitted; Next returns false once the queue is drained.
    void Close();

    // Consumer: the oldest submitted slot once it is processed. False when stopped, or when
    // closed and nothing is left.
    bool Next(uint32_t& slot);
    // Consumer: the oldest submitted slots that are processed, up to `most`, waiting while the
    // oldest is not; 0 when stopped, or when closed and nothing is left.
    uint32_t NextSome(uint32_t* slots, uint32_t most);
    // Consumer: the slot is free again.
    void Release(uint32_t slot);
    void ReleaseSome(const uint32_t* slots, uint32_t count);
    // Submitted slots the consumer has not taken yet.
    uint32_t InFlight() const;

    // Either side: Acquire and Next return false from now on (work already running finishes).
    void Stop();
    bool Stopped() const;
    // Stops, waits for the threads to end; the pipeline can be started again.
    void Shutdown();

  private:
    void RunWorker(uint32_t worker);

    // Guards every field below the thread list: the rings, the flags and the counts. Only the
    // owner starts and ends the threads, so threads_ and work_ (set before any worker runs) need
    // no lock. A slot's own data is not guarded here: it belongs to whoever holds the slot's
    // number, and taking this mutex at each hand-over publishes it.
    mutable std::mutex mutex_;
    std::condition_variable freeReady_, workReady_, headReady_;
    std::vector<std::thread> threads_;
    Work work_;
    // Rings and a stack of slot numbers; each slot is in at most one place at a time, so their
    // capacity is the slot count.
    std::vector<uint32_t> free_, workQueue_, order_;
    std::vector<uint8_t> done_;
    // Per slot in the work queue: the entry after it belongs to the same batch.
    std::vector<uint8_t> linked_;
    size_t freeWanted_ = 1;  // free slots the waiting producer waits for
    size_t workHead_ = 0, workCount_ = 0, orderHead_ = 0, orderCount_ = 0;
    bool closed_ = false, stopped_ = false, ending_ = false;
};
