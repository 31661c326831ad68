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

void RestoreRing::Start(uint32_t capacity, uint32_t threads, uint32_t slots, bool times,
                        TemporaryFiles& temporary, ReleaseSlots release) {
    times_ = times;
    temporary_ = &temporary;
    release_ = std::move(release);
    restores_ = std::vector<Restore>(capacity);
    for (Restore& r : restores_)
        r.pieces.resize(std::max<uint32_t>(slots, 1));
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
        fed_.notify_all();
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
    Restore& r = Back();
    r.fed = r.written = 0;
    r.ended = false;
    r.end = Restore::End::Sound;
    std::lock_guard<std::mutex> lock(mutex_);
    ++tail_;
    if (r.streamed || tail_ - started_ >= kRestoreGroup)
        queued_.notify_one();
}

void RestoreRing::Feed(const Restore::Piece& piece) {
    Restore& r = restores_[(tail_ - 1) % restores_.size()];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r.pieces[r.fed % r.pieces.size()] = piece;
        ++r.fed;
    }
    fed_.notify_all();
}

void RestoreRing::EndStream(Restore::End end) {
    Restore& r = restores_[(tail_ - 1) % restores_.size()];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r.end = end;
        r.ended = true;
    }
    fed_.notify_all();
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
        // A streamed record is taken alone: the slots of a group go back at its end, and the
        // records after it go to other restorers meanwhile.
        uint64_t end = first + 1;
        if (!restores_[first % capacity].streamed) {
            while (end != std::min<uint64_t>(tail_, first + kRestoreGroup) &&
                   !restores_[end % capacity].streamed)
                ++end;
        }
        started_ = end;
        if (end != tail_ && restores_[end % capacity].streamed)
            queued_.notify_one();  // a streamed record waits for a restorer of its own
        lock.unlock();
        if (restores_[first % capacity].streamed) {
            RestoreStream(restores_[first % capacity]);
        } else {
            // The group's slots go back together: one lock of the pipeline instead of one each.
            uint32_t slots[kRestoreGroup];
            uint32_t taken = 0;
            for (uint64_t k = first; k != end; ++k) {
                RestoreOne(restores_[k % capacity]);
                slots[taken++] = restores_[k % capacity].slot;
            }
            release_(slots, taken);
        }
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
        r.error = out.LastError();
        return;
    }
    const bool written = out.Write(r.bytes, r.length);
    if (!written) {
        r.error = out.LastError();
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
    r.error = placed ? 0 : out.LastError();
}

bool RestoreRing::WriteStream(Restore& r, File& out) {
    // The slots waiting are written together and go back together.
    constexpr uint32_t kMost = 16;
    bool written = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        fed_.wait(lock, [&] { return r.written != r.fed || r.ended || ending_; });
        const uint32_t count = uint32_t(std::min<uint64_t>(r.fed - r.written, kMost));
        if (count == 0) {
            // Ended, every slot written; a ring stopped before the end loses the file.
            if (!r.ended)
                r.end = Restore::End::BlocksDamaged;
            return written;
        }
        WritePiece pieces[kMost];
        uint32_t slots[kMost];
        for (uint32_t i = 0; i < count; ++i) {
            const Restore::Piece& piece = r.pieces[(r.written + i) % r.pieces.size()];
            pieces[i] = {piece.bytes, piece.length};
            slots[i] = piece.slot;
        }
        lock.unlock();
        if (written && out.IsOpen() && !out.WriteGather(pieces, count)) {
            r.error = out.LastError();  // read once the outcome is handed back
            out.Close();
            written = false;
        }
        release_(slots, count);
        lock.lock();
        r.written += count;
    }
}

void RestoreRing::RestoreStream(Restore& r) {
    File out;
    std::string tempName;
    bool unnamed = false;
    const FolderHandle& folder = *r.folder;
    // An output that cannot be had still takes the slots: the handing thread checks them all.
    const bool opened = temporary_->OpenOutput(folder, r.exists, out, tempName, unnamed);
    const bool written = WriteStream(r, out);
    Restore::End end;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end = r.end;
    }
    auto discard = [&] {
        out.Close();
        if (!unnamed && !tempName.empty())
            DropTemporary(folder, tempName);
    };
    if (!opened) {
        r.outcome = Restore::Outcome::OpenFailed;
        return;
    }
    if (!written) {
        discard();
        r.outcome = Restore::Outcome::WriteFailed;
        return;
    }
    r.outcome = Restore::Outcome::Restored;
    if (end == Restore::End::Sound) {
        if (times_)
            (void)out.SetTimes(r.creation, r.lastWrite);
        const bool placed = unnamed ? temporary_->PlaceUnnamed(out, folder, r.leaf)
                                    : PlaceFile(out, folder, tempName, r.leaf, r.exists);
        if (!placed) {
            r.outcome = Restore::Outcome::WriteFailed;
            r.error = out.LastError();
        }
        return;
    }
    // A new file keeps what was restored when only its CRC differs; a file it was to replace is
    // kept instead.
    if (end == Restore::End::CrcDiffers && !r.exists) {
        if (unnamed) {
            (void)temporary_->PlaceUnnamed(out, folder, r.leaf);
        } else {
            out.Close();
            if (PlaceTemporary(folder, tempName, r.leaf))
                tempName.clear();
        }
    }
    discard();
}
