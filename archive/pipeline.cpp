/*
 * Chooses worker counts, applies a shared VELTRA keystream and moves numbered slots round a loop
 * of threads. The producer takes a slot from free_ and submits it to order_ and, when it needs
 * processing, to workQueue_ as well. RunWorker runs work_ on it and sets done_; the consumer gets
 * it once it is done and at the head of order_, then releases it to free_. Start comes first, and
 * one mutex guards this state, though work_ itself runs without it.
 */
#include "archive/pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "archive/block_cipher.h"
#include "archive/job_values.h"
#include "codecs/veltra.h"
#include "platform/system.h"

namespace {

// Thread counts past this buy nothing and would only multiply the blocks in flight.
constexpr uint32_t kMaxWorkerThreads = 256;

// Byte-wise sums and differences of eight lanes at a time, without carries between lanes.
inline uint64_t AddBytes(uint64_t a, uint64_t b) {
    // The low seven bits of each lane are added, at most 0x7F + 0x7F = 0xFE, so nothing carries
    // into the next lane; the XOR then adds the top bits. For 0xFF + 0x01: 0x7F + 0x01 = 0x80, XOR
    // 0x80 gives 0x00.
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    return ((a & kLow) + (b & kLow)) ^ ((a ^ b) & ~kLow);
}
inline uint64_t SubtractBytes(uint64_t a, uint64_t b) {
    // Setting a's top bit and clearing b's keeps each lane from borrowing from its neighbour; the
    // XOR then corrects the top bit. For 0x00 - 0x01: 0x80 - 0x01 = 0x7F, XOR 0x80 gives 0xFF.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

template <bool Decrypting>
void ApplyKeystream(const uint8_t* keystream, uint8_t* data, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // Copied with memcpy because neither pointer need be aligned. Byte order does not matter,
        // as the lanes are independent.
        uint64_t d, k;
        std::memcpy(&d, data + i, 8);
        std::memcpy(&k, keystream + i, 8);
        d = Decrypting ? SubtractBytes(d, k) : AddBytes(d, k);
        std::memcpy(data + i, &d, 8);
    }
    // The last 0 to 7 bytes: a length of 13 takes one word above and five bytes here.
    for (; i < length; ++i)
        data[i] = uint8_t(Decrypting ? data[i] - keystream[i] : data[i] + keystream[i]);
}

}  // namespace

uint32_t ResolveWorkerThreads() {
    return ResolveWorkerThreads(WorkerThreads);
}

uint32_t HelpfulWorkerThreads() {
    const unsigned usable = UsableProcessors();
    const unsigned cores = usable ? usable : std::thread::hardware_concurrency();
    // With 8 processors this gives 32; with 100 the 400 is cut to 256. An unknown count of 0 is
    // taken as one processor.
    return std::clamp<uint32_t>(4 * std::max(cores, 1u), 1, kMaxWorkerThreads);
}

uint32_t BusyWorkers(uint32_t workers) {
    const unsigned usable = UsableProcessors();
    const unsigned cores = usable ? usable : std::thread::hardware_concurrency();
    return std::clamp<uint32_t>(workers, 1, std::max(cores, 1u));
}

uint32_t ResolveWorkerThreads(int32_t wanted) {
    if (wanted > 0)
        return std::min(uint32_t(wanted), HelpfulWorkerThreads());
    // The processors the process may use: under taskset or a container's CPU set, workers for
    // every core of the machine would only queue for the few it has.
    const unsigned usable = UsableProcessors();
    const unsigned cores = usable ? usable : std::thread::hardware_concurrency();
    return cores ? std::min(uint32_t(cores), kMaxWorkerThreads) : 1;
}

bool VeltraKeystream::Generate(VeltraCipher& cipher, uint32_t length) {
    Wipe();
    // The trailing () zeroes the buffer, which the encryption below relies on. A length of 0 still
    // allocates one byte, so null can only mean that memory ran out.
    bytes_.reset(new (std::nothrow) uint8_t[length ? length : 1]());
    if (!bytes_)
        return false;
    // Zeros in, keystream out.
    cipher.Encrypt(bytes_.get(), bytes_.get(), int32_t(length));
    length_ = length;
    return true;
}

void VeltraKeystream::Encrypt(uint8_t* data, uint32_t length) const {
    ApplyKeystream<false>(bytes_.get(), data, length);
}

void VeltraKeystream::Decrypt(uint8_t* data, uint32_t length) const {
    ApplyKeystream<true>(bytes_.get(), data, length);
}

void VeltraKeystream::Wipe() {
    if (bytes_)
        WipeBytes(bytes_.get(), length_);
    bytes_.reset();
    length_ = 0;
}

bool BlockPipeline::Start(uint32_t slots, uint32_t workers, Work work) {
    // Old workers are joined before the rings are replaced, since the lines below change them
    // without the lock.
    Shutdown();
    work_ = std::move(work);
    free_.resize(slots);
    for (uint32_t i = 0; i < slots; ++i)
        free_[i] = slots - 1 - i;  // slot 0 is handed out first
    workQueue_.assign(slots, 0);
    order_.assign(slots, 0);
    done_.assign(slots, 0);
    linked_.assign(slots, 0);
    workHead_ = workCount_ = orderHead_ = orderCount_ = 0;
    closed_ = stopped_ = ending_ = false;
    freeWanted_ = 1;
    threads_.reserve(workers);
    for (uint32_t i = 0; i < workers; ++i) {
        // A thread the system refuses only makes the pool smaller.
        try {
            threads_.emplace_back(&BlockPipeline::RunWorker, this, i);
        } catch (const std::system_error&) {
            // Stopping at the first refusal keeps the worker numbers contiguous from 0.
            break;
        }
    }
    return !threads_.empty();
}

bool BlockPipeline::Acquire(uint32_t& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    freeReady_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_)
        return false;
    slot = free_.back();
    free_.pop_back();
    return true;
}

uint32_t BlockPipeline::AcquireSome(uint32_t* slots, uint32_t most, uint32_t least) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A wish for more than all slots could never be met, hence the clamp. ReleaseSome reads this
    // threshold: with 4 wanted, the first three slots to return wake nobody.
    freeWanted_ = std::clamp<size_t>(least, 1, order_.size());
    freeReady_.wait(lock, [&] { return stopped_ || free_.size() >= freeWanted_; });
    // Back to 1, or a later Acquire could sleep on while a slot is free.
    freeWanted_ = 1;
    if (stopped_)
        return 0;
    uint32_t count = 0;
    while (count < most && !free_.empty()) {
        slots[count++] = free_.back();
        free_.pop_back();
    }
    return count;
}

void BlockPipeline::Submit(uint32_t slot, bool process) {
    bool head = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[slot] = process ? 0 : 1;
        linked_[slot] = 0;
        // The ring needs no check for being full, because a slot is in it at most once. With 8
        // slots, head 6 and count 3, the entry goes to 9 % 8 = 1.
        order_[(orderHead_ + orderCount_++) % order_.size()] = slot;
        if (process)
            workQueue_[(workHead_ + workCount_++) % workQueue_.size()] = slot;
        else
            head = orderCount_ == 1;
    }
    // Woken after the lock is let go, so that the thread woken does not block on it at once.
    if (process)
        workReady_.notify_one();
    else if (head)
        headReady_.notify_all();
}

void BlockPipeline::SubmitBatch(const uint32_t* slots, const bool* process, uint32_t count) {
    bool work = false, head = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool wasEmpty = orderCount_ == 0;
        uint32_t lastWork = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t slot = slots[i];
            done_[slot] = process[i] ? 0 : 1;
            linked_[slot] = 0;
            order_[(orderHead_ + orderCount_++) % order_.size()] = slot;
            if (!process[i])
                continue;
            // Links the previous work slot to this one, passing over unprocessed slots between
            // them. For slots 5, 6, 7 with only 6 unprocessed, 5 is linked to 7 and 7 ends the
            // batch.
            if (work)
                linked_[lastWork] = 1;
            workQueue_[(workHead_ + workCount_++) % workQueue_.size()] = slot;
            lastWork = slot;
            work = true;
        }
        // If older slots were queued, the head did not change, and whoever finished or finishes it
        // does the waking.
        head = wasEmpty && orderCount_ > 0 && done_[order_[orderHead_]];
    }
    if (work)
        workReady_.notify_one();
    if (head)
        headReady_.notify_all();
}

void BlockPipeline::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    headReady_.notify_all();
}

bool BlockPipeline::Next(uint32_t& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    headReady_.wait(lock, [&] {
        return stopped_ || (orderCount_ > 0 && done_[order_[orderHead_]]) ||
               (closed_ && orderCount_ == 0);
    });
    if (stopped_ || orderCount_ == 0)
        return false;
    slot = order_[orderHead_];
    orderHead_ = (orderHead_ + 1) % order_.size();
    --orderCount_;
    return true;
}

uint32_t BlockPipeline::NextSome(uint32_t* slots, uint32_t most) {
    std::unique_lock<std::mutex> lock(mutex_);
    headReady_.wait(lock, [&] {
        return stopped_ || (orderCount_ > 0 && done_[order_[orderHead_]]) ||
               (closed_ && orderCount_ == 0);
    });
    if (stopped_)
        return 0;
    uint32_t count = 0;
    // Stops at the first unfinished slot to keep the order: with 3, 1, 2 queued and only 1
    // unfinished, just 3 is returned.
    while (count < most && orderCount_ > 0 && done_[order_[orderHead_]]) {
        slots[count++] = order_[orderHead_];
        orderHead_ = (orderHead_ + 1) % order_.size();
        --orderCount_;
    }
    return count;
}

void BlockPipeline::ReleaseSome(const uint32_t* slots, uint32_t count) {
    if (count == 0)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t i = 0; i < count; ++i)
            free_.push_back(slots[i]);
        wake = free_.size() >= freeWanted_;
    }
    if (wake)
        freeReady_.notify_one();
}

void BlockPipeline::Release(uint32_t slot) {
    ReleaseSome(&slot, 1);
}

uint32_t BlockPipeline::InFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint32_t(orderCount_);
}

// Workers are not woken or ended here; they go on taking queued slots but skip the work, until
// Shutdown ends them.
void BlockPipeline::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    freeReady_.notify_all();
    headReady_.notify_all();
}

bool BlockPipeline::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void BlockPipeline::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        ending_ = true;
        freeReady_.notify_all();
        headReady_.notify_all();
        workReady_.notify_all();
    }
    // Joined with the mutex released, because a worker needs it to finish its batch and see
    // ending_.
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

void BlockPipeline::RunWorker(uint32_t worker) {
    std::vector<uint32_t> taken;
    taken.reserve(workQueue_.size());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [&] { return ending_ || workCount_ > 0; });
        if (ending_)
            return;
        // A batch is taken whole: it was queued whole, under one lock.
        taken.clear();
        bool more = true;
        while (more && workCount_ > 0) {
            const uint32_t slot = workQueue_[workHead_];
            workHead_ = (workHead_ + 1) % workQueue_.size();
            --workCount_;
            taken.push_back(slot);
            more = linked_[slot] != 0;
        }
        const bool skip = stopped_;  // nobody will take the result
        lock.unlock();
        if (!skip) {
            for (uint32_t slot : taken)
                work_(worker, slot);
        }
        lock.lock();
        // Marked even when the work was skipped. A batch finished behind an unfinished head wakes
        // nobody; the worker that completes the head does, and the consumer can then take both.
        for (uint32_t slot : taken)
            done_[slot] = 1;
        if (orderCount_ > 0 && done_[order_[orderHead_]]) {
            // The consumer is woken with the lock let go (it would block on it at once) and
            // only when it waits there is a call to make; the lock is taken again before work
            // is looked for.
            lock.unlock();
            headReady_.notify_all();
            lock.lock();
        }
    }
}
