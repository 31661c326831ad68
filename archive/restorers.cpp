#include "archive/restorers.h"

#include <algorithm>
#include <system_error>

#include "archive/format.h"
#include "platform/abrupt_removal.h"
#include "platform/system.h"

namespace {

// A restorer takes up to this many queued records at once, and is woken once that many wait (or
// when the handing thread is about to wait itself): one wake-up for a group of small files.
constexpr uint32_t kRestoreGroup = 4;

}  // namespace

void TemporaryFiles::Seed() {
    uint8_t seed[4] = {};
    if (SystemRandom(seed, sizeof seed))
        counter_.store(LoadLE32(seed), std::memory_order_relaxed);
}

bool TemporaryFiles::Take(const FolderHandle& folder, std::string& tempName,
                          const std::function<bool(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint32_t counter = counter_.fetch_add(1, std::memory_order_relaxed) + 1;
        tempName = FormatText("~tl%05x", counter & 0xFFFFF);
        // Registered before it exists: a signal just after the file is made must find it.
        RegisterRemoval(folder.Path() + tempName);
        if (make(tempName))
            return true;
        ForgetRemoval(folder.Path() + tempName);
        // Only a name taken by another file is worth another try.
        if (!folder.Has(tempName))
            break;
    }
    tempName.clear();
    return false;
}

bool TemporaryFiles::Open(const FolderHandle& folder, File& out, std::string& tempName) {
    // Beside the target, so that moving it in place never crosses a volume.
    return Take(folder, tempName, [&](const std::string& name) {
        return out.OpenIn(folder, name, FileMode::CreateNewExclusive);
    });
}

bool TemporaryFiles::OpenOutput(const FolderHandle& folder, bool replaces, File& out,
                                std::string& tempName, bool& unnamed) {
    unnamed =
        !replaces && unnamedFiles_.load(std::memory_order_relaxed) && out.OpenUnnamedIn(folder);
    if (unnamed)
        return true;
    if (!Open(folder, out, tempName))
        return false;
    // A named file where an unnamed one could not be had: the file system has none.
    if (!replaces)
        unnamedFiles_.store(false, std::memory_order_relaxed);
    return true;
}

bool TemporaryFiles::PlaceUnnamed(File& out, const FolderHandle& folder, const std::string& leaf) {
    if (out.LinkIn(folder, leaf)) {
        if (out.Close())
            return true;
        folder.Remove(leaf);  // a new file whose data did not all arrive
        return false;
    }
    std::string tempName;
    bool placed = false;
    if (folder.Has(leaf) &&
        Take(folder, tempName, [&](const std::string& name) { return out.LinkIn(folder, name); })) {
        (void)out.KeepModeOf(folder, leaf);
        // The old file goes only for a new one whose data all arrived.
        placed = out.Close() && PlaceTemporary(folder, tempName, leaf);
        if (!placed)
            DropTemporary(folder, tempName);
    }
    out.Close();
    return placed;
}

bool PlaceTemporary(const FolderHandle& folder, const std::string& temp, const std::string& leaf) {
    const bool placed = folder.Rename(temp, leaf);
    if (placed)
        ForgetRemoval(folder.Path() + temp);
    return placed;
}

void DropTemporary(const FolderHandle& folder, const std::string& temp) {
    folder.Remove(temp);
    ForgetRemoval(folder.Path() + temp);
}

bool PlaceFile(File& out, const FolderHandle& folder, const std::string& tempName,
               const std::string& leaf, bool replaces) {
    if (replaces)
        (void)out.KeepModeOf(folder, leaf);
    const bool flushed = !replaces || out.Flush();
    const bool complete = out.Close() && flushed;
    if (complete && PlaceTemporary(folder, tempName, leaf))
        return true;
    DropTemporary(folder, tempName);
    return false;
}

void RestoreRing::Start(uint32_t capacity, uint32_t threads, bool times, TemporaryFiles& temporary,
                        ReleaseSlots release) {
    times_ = times;
    temporary_ = &temporary;
    release_ = std::move(release);
    restores_ = std::vector<Restore>(capacity);
    head_ = started_ = tail_ = 0;
    ending_ = false;
    for (uint32_t i = 0; i < threads; ++i) {
        // Without any restorer every record is restored on the handing thread, as before.
        try {
            threads_.emplace_back(&RestoreRing::Run, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

void RestoreRing::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        queued_.notify_all();
    }
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

bool RestoreRing::Pending(const std::string& folded) const {
    const uint64_t capacity = restores_.size();
    for (uint64_t k = head_; k != tail_; ++k) {
        if (restores_[k % capacity].foldedName == folded)
            return true;
    }
    return false;
}

void RestoreRing::WaitForHalf() {
    Wake();
    const uint64_t capacity = restores_.size();
    const uint64_t half = std::max<uint64_t>(1, capacity / 2);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] {
        for (uint64_t k = head_; k != head_ + half; ++k) {
            if (!restores_[k % capacity].done)
                return false;
        }
        return true;
    });
}

void RestoreRing::HandOver() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tail_;
    if (tail_ - started_ >= kRestoreGroup)
        queued_.notify_one();
}

void RestoreRing::Apply(bool wait, const std::function<void(const Restore&)>& apply) {
    const uint64_t capacity = restores_.size();
    if (wait)
        Wake();
    while (head_ != tail_) {
        Restore& r = restores_[head_ % capacity];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wait)
                finished_.wait(lock, [&] { return r.done; });
            else if (!r.done)
                return;
        }
        apply(r);
        ++head_;
    }
}

void RestoreRing::Run() {
    const uint64_t capacity = restores_.size();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return ending_ || started_ != tail_; });
        if (started_ == tail_)
            return;
        const uint64_t first = started_;
        const uint64_t end = std::min<uint64_t>(tail_, first + kRestoreGroup);
        started_ = end;
        lock.unlock();
        // The group's slots go back together: one lock of the pipeline instead of one each.
        uint32_t slots[kRestoreGroup];
        uint32_t taken = 0;
        for (uint64_t k = first; k != end; ++k) {
            RestoreOne(restores_[k % capacity]);
            slots[taken++] = restores_[k % capacity].slot;
        }
        release_(slots, taken);
        lock.lock();
        for (uint64_t k = first; k != end; ++k)
            restores_[k % capacity].done = true;
        finished_.notify_one();
    }
}

void RestoreRing::Wake() {
    if (threads_.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ != tail_)
        queued_.notify_all();
}

void RestoreRing::RestoreOne(Restore& r) {
    File out;
    std::string tempName;
    bool unnamed = false;
    const FolderHandle& folder = *r.folder;
    if (!temporary_->OpenOutput(folder, r.exists, out, tempName, unnamed)) {
        r.outcome = Restore::Outcome::OpenFailed;
        return;
    }
    const bool written = out.Write(r.bytes, r.length);
    if (!written) {
        out.Close();
        if (!unnamed)
            DropTemporary(folder, tempName);
        r.outcome = Restore::Outcome::WriteFailed;
        return;
    }
    // As on the handing thread: times are best effort, an old file goes once the new one is
    // stored.
    if (times_)
        (void)out.SetTimes(r.creation, r.lastWrite);
    const bool placed = unnamed ? temporary_->PlaceUnnamed(out, folder, r.leaf)
                                : PlaceFile(out, folder, tempName, r.leaf, r.exists);
    r.outcome = placed ? Restore::Outcome::Restored : Restore::Outcome::WriteFailed;
}
