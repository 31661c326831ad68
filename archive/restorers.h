// Putting restored files in place: temporary files beside their targets, placing a complete one,
// and the ring of restorer threads that do both for the records read ahead (a large one streamed
// to one of them block by block) while the extraction's thread reads on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/folder_handle.h"

// The names of an extraction's temporary files: "~tl" and five hex digits of a counter that
// starts at a random value. Restorer threads take names too, hence the atomic counter.
class TemporaryFiles {
  public:
    // Starts the counter at a random value (it stays 0 when the system has none to give).
    void Seed();
    // Gives `tempName` a free temporary name in `folder` that `make` (false when the name is
    // taken or the file cannot be made) made a file of; empty and false when none could be had.
    // The name is registered for removal should the process end abruptly.
    bool Take(const FolderHandle& folder, std::string& tempName,
              const std::function<bool(const std::string&)>& make);
    // A fresh temporary file in `folder`, beside the file it will become.
    bool Open(const FolderHandle& folder, File& out, std::string& tempName);
    // The output of a restored file in `folder`. A new one (not `replaces`) is made without a
    // name where the system can (`unnamed`), named once complete with PlaceUnnamed: one change of
    // its folder instead of two (a create and a move), as invisible as a temporary file until
    // then, and it leaves nothing behind whatever ends the process. Otherwise a temporary file,
    // as Open.
    bool OpenOutput(const FolderHandle& folder, bool replaces, File& out, std::string& tempName,
                    bool& unnamed);
    // Names the complete unnamed file `out` `leaf` in `folder` (a file of that name that came
    // since it was tested is replaced, as a temporary file would replace it) and closes it; false
    // when it could not be named.
    bool PlaceUnnamed(File& out, const FolderHandle& folder, const std::string& leaf);

  private:
    std::atomic<uint32_t> counter_{0};
    // Until the output's file system shows it has no unnamed files (relaxed: a stale true costs
    // one failed try).
    std::atomic<bool> unnamedFiles_{true};
};

// Named temporary files are registered for removal should the process end abruptly, and leave
// the register when moved in place or removed.
bool PlaceTemporary(const FolderHandle& folder, const std::string& temp, const std::string& leaf);
void DropTemporary(const FolderHandle& folder, const std::string& temp);

// Puts the complete file `out`, written to `tempName` in `folder`, in place as `leaf`. A file
// that replaces another (`replaces`) keeps its permissions, and the old one goes only once the
// new one is on the device. Closes `out`; false (the temporary file removed) when it could not
// be flushed or moved.
bool PlaceFile(File& out, const FolderHandle& folder, const std::string& tempName,
               const std::string& leaf, bool replaces);

// A record handed to a restorer thread: its data is complete and checked in one slot read ahead,
// and all that is left are the system calls that put it in place; or a record of several blocks,
// streamed: its slots follow one by one in order, and the handing thread ends the stream with
// what became of the record's checks once it has seen them all.
struct Restore {
    enum class Outcome : uint8_t { Restored, OpenFailed, WriteFailed };
    // A streamed record's checks: sound (the file is put in place), a CRC that differs (a new
    // file is kept as restored, an old one it was to replace stays), no CRC where one is due, or
    // a damaged block (the file goes, and so do the counters of a finished file).
    enum class End : uint8_t { Sound, CrcDiffers, CrcMissing, BlocksDamaged };
    // A slot of a streamed record, with the restored bytes it holds.
    struct Piece {
        uint32_t slot = 0;
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
    };
    std::string fullPath;
    std::shared_ptr<const FolderHandle> folder;  // where the file goes, held open
    std::string leaf;                            // its name there
    std::string foldedName;                      // FoldedLastName(fullPath)
    bool exists = false;             // a file of that name was there: replaced only once flushed
    uint32_t slot = 0;               // released by the restorer with the rest of its group
    const uint8_t* bytes = nullptr;  // the file's content, in that slot
    uint32_t length = 0;
    FileTime creation, lastWrite;
    bool streamed = false;
    // A streamed record's slots (a ring as large as the pipeline's slots, which bounds them) and
    // its end, guarded by the ring's mutex: fed by the handing thread, written by the restorer.
    std::vector<Piece> pieces;
    uint64_t fed = 0, written = 0;
    bool ended = false;
    End end = End::Sound;
    // Set by the restorer.
    Outcome outcome = Outcome::Restored;
    int error = 0;  // the system's code of a failure (File::LastError)
    bool done = false;
};

// Restorer threads and the ring of restores handed to them. One thread (the extraction's) hands
// restores over, tests which are pending and applies their outcomes, oldest first; the restorers
// open, write, set times, flush, close and move each in place, and give its slot back through
// `release`, a group at a time.
class RestoreRing {
  public:
    using ReleaseSlots = std::function<void(const uint32_t* slots, uint32_t count)>;

    RestoreRing() = default;
    ~RestoreRing() { Stop(); }
    RestoreRing(const RestoreRing&) = delete;
    RestoreRing& operator=(const RestoreRing&) = delete;

    // A ring of `capacity` restores and up to `threads` restorers (fewer when the system gives
    // fewer); a streamed record holds at most `slots` slots at once. `times`: the archive keeps
    // time stamps. `temporary` outlives the ring.
    void Start(uint32_t capacity, uint32_t threads, uint32_t slots, bool times,
               TemporaryFiles& temporary, ReleaseSlots release);
    // Ends the restorers once they have done what was handed over; outcomes not applied stay so.
    void Stop();
    bool Running() const { return !threads_.empty(); }

    // Whether restores are handed over and their outcomes not yet applied.
    bool Unapplied() const { return head_ != tail_; }
    // Whether a restore not yet applied names a path whose last component folds to `folded`.
    bool Pending(const std::string& folded) const;
    bool Full() const { return tail_ - head_ == restores_.size(); }
    // Waits until the oldest half of the ring is done, so that restores finishing one by one do
    // not wake this thread once each.
    void WaitForHalf();
    // The restore to fill next, then handed over with HandOver. Not when Full().
    Restore& Back() { return restores_[tail_ % restores_.size()]; }
    // A streamed restore is taken by a restorer at once, then fed its slots and ended before
    // anything else here waits for restores (they would wait for it).
    void HandOver();
    // The next slot of the streamed restore handed over last; the restorer gives it back.
    void Feed(const Restore::Piece& piece);
    void EndStream(Restore::End end);
    // Applies the outcomes of the oldest restores: those done, or with `wait` all of them.
    void Apply(bool wait, const std::function<void(const Restore&)>& apply);
    // Wakes the restorers when restores wait that none has taken.
    void Wake();

  private:
    void Run();
    void RestoreOne(Restore& restore);
    void RestoreStream(Restore& restore);
    // Writes and gives back the streamed record's slots until it ends; false after a write error
    // (the slots still go back, unwritten).
    bool WriteStream(Restore& restore, File& out);

    bool times_ = false;
    TemporaryFiles* temporary_ = nullptr;
    ReleaseSlots release_;
    std::vector<std::thread> threads_;
    // A ring of restores: [head_, tail_) are not applied yet, [started_, tail_) not yet taken by
    // a restorer (counts, not ring indices). A restore's fields up to `streamed` are written by
    // the handing thread before tail_ passes it and only read after; its `outcome` is written by
    // its restorer before `done` and read only once `done` is seen.
    std::vector<Restore> restores_;
    // Guards started_, ending_, each restore's stream and `done`, and tail_'s changes (tail_ is
    // changed only by the handing thread, which reads it without the lock). head_ is the handing
    // thread's alone.
    std::mutex mutex_;
    std::condition_variable queued_, finished_, fed_;
    uint64_t head_ = 0, started_ = 0, tail_ = 0;
    bool ending_ = false;
};
