#include "archive/archive_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/archive_job.h"
#include "archive/archive_output.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/block_walk.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/message_table.h"
#include "archive/messages.h"
#include "archive/password_rule.h"
#include "archive/pipeline.h"
#include "archive/record_encoding.h"
#include "archive/reporter.h"
#include "archive/source_folders.h"
#include "archive/source_problems.h"
#include "base/kolvex.h"
#include "codecs/crc32.h"
#include "codecs/key_stretch.h"
#include "codecs/lzss.h"
#include "codecs/veltra.h"
#include "codecs/veltra_tables.h"
#include "platform/abrupt_removal.h"
#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// Reads up to `length` bytes of a source; false on a read error, which must not pass for the
// file's end (the record would silently lose the rest of the file).
bool ReadSource(File& file, void* buffer, size_t length, uint32_t& got,
                const JobCounters& counters) {
    const int64_t n = file.Read(buffer, length);
    got = n > 0 ? uint32_t(n) : 0;
    counters.AddBytes(got);
    return n >= 0;
}

// The format's sizes are 32-bit: a source file must be smaller than 4 GiB.
constexpr uint64_t kMaxSourceSize = 0xFFFFFFFFull;

// The list is freed on every exit, whoever filled it.
struct ListGuard {
    FilePack& pack;
    FilePackage& list;
    ~ListGuard() { pack.Destroy(list); }
};

// A stored name as a 64-bit key (FNV-1a): 8 bytes a record, where a million names kept as text
// would take a hundred megabytes; two names sharing a key are too rare to matter for a note.
uint64_t StoredNameKey(const std::string& name) {
    uint64_t key = 14695981039346656037ull;
    for (unsigned char c : name) {
        key ^= c;
        key *= 1099511628211ull;
    }
    return key;
}

// Follows the records the header counts from 1024; true when each of them is sound (its fields
// and the framing of its blocks), with `end` where the last of them ends. Appending after damage
// would leave the new records out of every reader's reach; what lies after the counted records
// is what an add left that did not finish, and the caller cuts it off. `names` gets the key
// of each record's name (StoredNameKey).
bool CountedRecordsAreSound(File& archive, VeltraCipher& veltra, uint32_t algorithm,
                            int32_t attribs, uint32_t count, uint64_t archiveSize,
                            uint32_t& badValue, uint64_t& end, std::vector<uint64_t>& names) {
    const uint32_t piece = PieceSize(algorithm);
    end = kHeaderSize;
    for (uint32_t found = 0; found < count; ++found) {
        RecordInfo record;
        if (!archive.Seek(end) ||
            ReadRecordInfo(archive, veltra, attribs, archiveSize, record, badValue) !=
                RecordStatus::Ok ||
            !CheckRecordBlocks(archive, record, piece))
            return false;
        end = record.NextRecord(attribs);
        if (end > archiveSize)
            return false;
        names.push_back(StoredNameKey(record.name));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The new archive's file beside its target (so that moving it in place never crosses a volume).
// Where the system can make one (Linux), the file has no name while it is written, so that even
// a killed process leaves nothing behind; it takes its temporary name just before the move.
// Elsewhere it is made under that name, registered to be removed should the process end
// abruptly (a signal; a kill leaves it).
struct TemporaryArchive {
    std::unique_ptr<FolderHandle> folder;  // the target's folder, while the file has no name
    std::string path;                      // the temporary name, once the file has one
};

bool TakeTemporaryName(const std::string& target, TemporaryArchive& temporary,
                       const std::function<bool(const std::string&)>& make) {
    uint8_t seed[4] = {};
    (void)SystemRandom(seed, sizeof seed);
    uint32_t counter = LoadLE32(seed);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FormatText("~tl%05x.tmp", ++counter & 0xFFFFF);
        temporary.path = FolderOf(target) + name;
        // Registered before it exists: a signal just after the file is named must find it.
        RegisterRemoval(temporary.path);
        if (make(name))
            return true;
        ForgetRemoval(temporary.path);
        if (!PathExists(temporary.path))
            break;  // not a name taken by another file: no name will do
    }
    temporary.path.clear();
    return false;
}

bool OpenTemporaryArchive(const std::string& target, File& file, TemporaryArchive& temporary) {
    const std::string folder = FolderOf(target);
    temporary.folder = std::make_unique<FolderHandle>();
    if (temporary.folder->OpenRoot(folder.empty() ? "." : folder) &&
        file.OpenUnnamedIn(*temporary.folder))
        return true;
    temporary.folder.reset();
    return TakeTemporaryName(target, temporary, [&](const std::string&) {
        return file.Open(temporary.path, FileMode::CreateNewExclusive);
    });
}

// Gives a complete archive made without a name its temporary name, for the move.
bool NameTemporaryArchive(const std::string& target, File& file, TemporaryArchive& temporary) {
    if (!temporary.folder)
        return true;
    return TakeTemporaryName(target, temporary, [&](const std::string& name) {
        return file.LinkIn(*temporary.folder, name);
    });
}

void RemoveTemporaryArchive(File& file, TemporaryArchive& temporary) {
    file.Close();  // an unnamed file vanishes here
    if (!temporary.path.empty()) {
        RemoveFile(temporary.path);
        ForgetRemoval(temporary.path);
    }
}

// The parallel writer's slots and the compressor output of its workers are interchangeable
// buffers: a compressed block's buffer is swapped into the slot instead of copied.
constexpr uint32_t kSlotBufferSize = kBlockSize + 128;
// Slots per worker: enough to keep every worker busy while the oldest slot waits.
constexpr uint32_t kSlotsPerWorker = 2;
// Blocks below kSmallBlock travel in batches: up to kBatchBlocks of them packed one after another
// into one slot's buffer, one worker's job. So every worker can have small files to work on while
// the memory stays that of the slots, and a batch costs one hand-over each way.
constexpr uint32_t kSmallBlock = 64u << 10;
constexpr uint32_t kBatchBlocks = 16;
// A source stays open from the reader's open to the worker's read: the batches in flight hold no
// more than this many (a process may often have no more than 1024 files open).
constexpr uint32_t kOpenSourcesInFlight = 512;
// The most free slots the reader waits for at once: slots coming back one by one wake it once.
constexpr uint32_t kStockGroup = 16;
// Blocks stored in at least this many bytes are written from their slots, not copied.
constexpr uint32_t kWrittenInPlace = 64u << 10;
constexpr uint32_t kLargestOneBlockRecord =
    sizeof(RecordHead::bytes) + kPieceBlockHeaderSize + kBlockSize + 64 + kCrcSize;

// The room a small block takes in a batch's buffer: its bytes, the cipher's padding and the byte
// past it the cipher may write, from the start of a cache line.
constexpr uint32_t BatchRoom(uint32_t want) {
    return (want + 64 + 63) & ~63u;
}

// A source the reader and the blocks in flight share. The worker that reads its last block in time
// (whichever block that is) asks whether the file changed since it was opened.
struct PackSource {
    File file;
    std::string relative;  // the entry, for the writer's messages
    FileStatus atOpen;
    std::atomic<uint32_t> unread{0};  // blocks not read yet
};

// Whether the file open as `file` is another than at open (`atOpen`, of which `read` bytes were
// read): its size or last write time moved.
bool ChangedSince(const File& file, const FileStatus& atOpen, uint64_t read) {
    FileStatus now;
    return read != atOpen.size || !file.Status(now) || now.size != atOpen.size ||
           now.lastWrite.Value() != atOpen.lastWrite.Value();
}

// A block in flight, at `at` in its slot's buffer.
struct PackBlock {
    // Set by the reader: where the block lies in which source. The worker drops its share of the
    // source once the block is read; the last share closes it.
    std::shared_ptr<PackSource> source;
    uint64_t offset = 0;
    uint32_t at = 0;
    uint32_t want = 0;  // at most kBlockSize, less only for the last block the size at open allows
    uint64_t size = 0;  // of the file at open
    uint32_t entry = 0;
    bool first = false;
    RecordHead head;  // of the record the first block opens
    // Set by a worker.
    bool readFailed = false;
    int readError = 0;     // the system's, when readFailed
    bool changed = false;  // the last read of the file found it changed since it was opened
    uint32_t got = 0;      // dwOrigSize
    uint32_t crc = 0;      // of the block's bytes, the register started at 0
    BlockHeader block;
    uint32_t storedSize = 0;
};

// One large block, or a batch of small ones in list order. A slot belongs to one thread at a time
// and is handed on under the pipeline's lock (the reader from Acquire to Submit, a worker while it
// processes it, the writer from Next to Release), which orders every access to its fields: they
// need no lock of their own.
struct PackSlot {
    std::unique_ptr<uint8_t[]> data;  // kSlotBufferSize: the blocks as read, then as stored
    uint32_t count = 0;               // blocks
    uint32_t used = 0;                // bytes of `data` the blocks take (the reader's)
    PackBlock blocks[kBatchBlocks];
};

// What each worker owns: its data cipher (VELTRA is the shared keystream instead) and the
// compressor with its chains. Worker i's alone while the pipeline runs (one thread per worker
// index); set up by the job thread before the pipeline starts.
struct PackWorker {
    BlockCipher cipher;
    std::optional<LzssCompressor> compressor;
    std::unique_ptr<uint8_t[]> spare;  // kSlotBufferSize
};

}  // namespace

bool GetLastFolderName(const char* path, std::string& out) {
    out.clear();
    const size_t length = std::strlen(path);
    if (length < 2)
        return false;
    size_t i = length - 1;
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (isSeparator(path[i]))
        --i;
    if (path[i] == ':' || (i > 0 && path[i - 1] == ':'))
        return false;
    size_t start = i + 1;
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    if (start == i + 1)
        return false;  // nothing but separators
    out = '\\';
    out.append(path + start, i + 1 - start);
    return true;
}

namespace {

// The target `target` could not be written.
PendingMessage WriteFailureOf(const char* target, int error) {
    std::string text = FormatText(kMsgFailedWrite, target);
    if (error != 0)
        text += FormatText(kMsgReason, SystemErrorText(error).c_str());
    return {MessageKind::InputOutput, text};
}

void Report(JobReporter& reporter, const PendingMessage& message) {
    reporter.Report(message.kind, message.text);
}

// What the writer thread knows of the record it writes.
struct RecordInWriting {
    uint64_t offsetOfSize = 0;
    uint64_t total = 0;    // bytes of the file kept so far
    uint32_t crc = 0;      // their CRC register
    bool ended = true;     // the file's data has ended
    bool changed = false;  // a slot of it found the file changed while read
};

// Free slots come back from the writer a group at a time, and the reader waits for a group's
// worth before it is woken: never more than the slots that are on their way back. The reader's
// alone; the slots in stock are its own until Return.
class SlotStock {
  public:
    SlotStock(BlockPipeline& pipeline, uint32_t slots, uint32_t least)
        : pipeline_(pipeline), stock_(slots), least_(least) {}
    // False once the pipeline stopped.
    bool Acquire(uint32_t& slot) {
        if (stocked_ == 0)
            stocked_ = pipeline_.AcquireSome(stock_.data(), uint32_t(stock_.size()), least_);
        if (stocked_ == 0)
            return false;
        slot = stock_[--stocked_];
        return true;
    }
    // The slots still in stock go back to the pipeline.
    void Return() {
        pipeline_.ReleaseSome(stock_.data(), stocked_);
        stocked_ = 0;
    }

  private:
    BlockPipeline& pipeline_;
    std::vector<uint32_t> stock_;
    const uint32_t least_;
    uint32_t stocked_ = 0;
};

// The reader's open slot: blocks are added to it in list order, and it goes to the workers once
// it holds a large block or a full batch of small ones. The reader's (the job thread's) alone.
class BlockBatch {
  public:
    BlockBatch(BlockPipeline& pipeline, std::vector<PackSlot>& slots, SlotStock& stock,
               uint32_t limit)
        : pipeline_(pipeline), slots_(slots), stock_(stock), limit_(limit) {}
    // The block to fill for `want` bytes: the next in the open batch where a small block fits,
    // else the first of a slot taken for it (the open one goes to the workers first). Null once
    // the pipeline stopped. Counted only by Added, so a block left unfilled is not sent.
    PackBlock* Next(uint32_t want) {
        const bool small = want < kSmallBlock;
        if (open_ != kNone) {
            PackSlot& s = slots_[open_];
            if (small && s.count < limit_ && s.used + BatchRoom(want) <= kSlotBufferSize) {
                s.blocks[s.count].at = s.used;
                return &s.blocks[s.count];
            }
            Submit();
        }
        if (!stock_.Acquire(open_)) {
            open_ = kNone;
            return nullptr;
        }
        PackSlot& s = slots_[open_];
        s.count = s.used = 0;
        s.blocks[0].at = 0;
        return &s.blocks[0];
    }
    // The block Next gave is filled.
    void Added(uint32_t want) {
        PackSlot& s = slots_[open_];
        s.used += BatchRoom(want);
        if (++s.count == limit_ || want >= kSmallBlock)
            Submit();
    }
    // The open slot goes to the workers; an empty one goes back.
    void Submit() {
        if (open_ == kNone)
            return;
        if (slots_[open_].count)
            pipeline_.Submit(open_, true);
        else
            pipeline_.Release(open_);
        open_ = kNone;
    }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    BlockPipeline& pipeline_;
    std::vector<PackSlot>& slots_;
    SlotStock& stock_;
    const uint32_t limit_;  // small blocks a batch holds
    uint32_t open_ = kNone;
};

// One MakePackage call from the moment the archive is open: the list, the ciphers, where the
// last complete record ends and how to cut back to it. Its methods run on the job thread, but for
// WriteInOrder (the writer thread) and EncodeSlot (the pipeline's workers); every thread it
// starts has ended when it is destroyed, whichever way the job left.
class Packer {
  public:
    Packer(const MkPkgParam& param, const ArchiveJob& job, JobReporter& reporter,
           const FilePackage& list, const std::string& lastFolder, VeltraCipher& veltra,
           File& archive)
        : param_(param),
          job_(job),
          reporter_(reporter),
          list_(list),
          lastFolder_(lastFolder),
          veltra_(veltra),
          archive_(archive),
          output_(archive),
          flusher_(archive),
          append_((param.iMode & PKG_MODE_APPEND) != 0),
          sources_(param.sSource, job.followLinks, (param.iMode & PKG_MODE_FILELIST) != 0),
          problems_(reporter) {}
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    // Everything the parallel path needs, before the archive is touched; false leaves the
    // sequential path to run.
    bool PrepareParallel(uint32_t workers);
    bool PrepareSequential();

    // The entries come from `walk` as it goes (begun already) instead of from the list.
    void WalkWhilePacking(FilePack* walk) { walk_ = walk; }
    // The files that are the archive itself (the one written, the one it replaces): never a
    // source.
    void ExcludeOwnFile(const FileIdentity& identity) { own_.push_back(identity); }
    // The new archive's temporary file: a walk that goes on while it is written may meet it in
    // the folder it packs, and passes it by without a word (it is no file of the user's).
    void ExcludeTemporary(const FileIdentity& identity) { temporary_ = identity; }
    // The keys (StoredNameKey) of the names the archive holds before this call, sorted: a name
    // added again is kept twice, with a note.
    void HeldNames(std::vector<uint64_t> keys) { held_ = std::move(keys); }

    // After the header: the records of the list, the count last. The result of MakePackage.
    bool Run(uint32_t previous);
    uint32_t Completed() const { return completed_; }
    uint32_t Skipped() const { return skipped_; }
    // Entries whose names the format cannot hold, left out with a message each.
    uint32_t LeftOut() const { return leftOut_; }
    // Sources left out with a message (unreadable, too large), beside those LeftOut counts.
    uint32_t Unreadable() const { return problems_.LeftOut(); }
    // Records of this call the archive's count takes in, as last written.
    uint32_t Counted() const { return counted_; }
    // A cut back after a failure or a cancel did not succeed: the archive may hold part of a
    // record after those it counts.
    bool CutBackFailed() const { return cutBackFailed_; }

  private:
    bool CutBack();
    // The count of the archive: the records before this call and `records` of it.
    bool WriteCount(uint32_t records);
    bool Fail(const PendingMessage& message) {
        Report(reporter_, message);
        (void)CutBack();
        return false;
    }
    // The target could not be written.
    PendingMessage WriteFailure() const {
        return WriteFailureOf(param_.sTarget, archive_.LastError());
    }
    // An entry's path: the source folder, then the entry ("\\a\\b.txt").
    std::string FullPath(const std::string& entry) const { return param_.sSource + entry; }
    std::string ShownFullPath(const std::string& entry) const {
        return MessagePath(FullPath(entry));
    }
    // What stops the record of `entry`: its source could not be opened or read, or it would
    // take the archive past its limit.
    PendingMessage OpenFailure(const std::string& entry) const {
        return {MessageKind::InputOutput,
                FormatText(kMsgFailedOpenReadSource, ShownFullPath(entry).c_str())};
    }
    PendingMessage TooLarge(const std::string& entry) const {
        return {MessageKind::FormatLimit,
                FormatText(kMsgArchiveTooLarge, ShownFullPath(entry).c_str())};
    }
    // A read of `entry` failed with the system's `error`: the message that fails the job, or the
    // one a job that goes on reports.
    PendingMessage ReadFailure(const std::string& entry, int error) const {
        return {MessageKind::InputOutput,
                PathMessageText({MessageKind::InputOutput, kMsgFailedRead, ShownFullPath(entry),
                                 SystemErrorText(error)})};
    }
    PathMessage ReadProblem(const std::string& entry, int error) const {
        return {MessageKind::NotPacked, kMsgSourceReadFailed, ShownFullPath(entry),
                SystemErrorText(error)};
    }
    PathMessage Changed(const std::string& entry) const {
        return {MessageKind::SourceChanged, kMsgSourceChanged, ShownFullPath(entry), std::string()};
    }
    // Whether the record of entry i may be written (Open: `source` is open, `status` its size,
    // identity and times), is passed by with a note (the archive's own file) or with a message (a
    // name the format cannot hold, as the walk leaves it; a source that cannot be opened or is
    // too large, when the job goes on past them), or is refused with `refusal`.
    enum class SourceIs { Open, Skipped, Refused };
    SourceIs OpenSource(uint32_t i, const std::string& entry, uint8_t flags,
                        const std::string& stored, File& source, FileStatus& status,
                        PendingMessage& refusal);
    // Entry i (`entry`) cannot be packed (`what` the message with its path, `error` the system's
    // reason or 0): left out with the message when the job goes on, else its refusal.
    SourceIs Unpackable(uint32_t i, const std::string& entry, MessageKind kind, const char* what,
                        int error, PendingMessage& refusal);
    // Entry i: from the list, or from the walk as it goes. False after the last.
    bool NextEntry(uint32_t i, std::string& entry, uint8_t& flags);
    // The walk under way ended on a failure (not a cancel): the refusal that ends the job.
    bool WalkBroke(PendingMessage& refusal) const {
        if (!walk_ || !walk_->WalkFailed() || job_.Cancelled())
            return false;
        refusal = {MessageKind::InputOutput, FormatText(kMsgIndexFailed, param_.sSource)};
        return true;
    }

    // How the writing of one record ended: Failed is reported, the archive cut back; Dropped:
    // the source failed while read and was left out with a message, the archive cut back to
    // the record before (the job goes on).
    enum class RecordEnd { Written, Stopped, Failed, Dropped };
    RecordEnd Failed(const PendingMessage& message) {
        (void)Fail(message);
        return RecordEnd::Failed;
    }

    bool RunSequential();
    RecordEnd WriteRecord(uint32_t i, const std::string& entry, const std::string& stored,
                          File& source, const FileStatus& status);
    RecordEnd WriteBlocks(uint32_t i, const std::string& entry, File& source, uint64_t size,
                          uint64_t& total, uint32_t& crc);
    // The archive would pass its limit at `entry`: a job that goes on keeps the records before
    // (Stopped, with the message), any other fails.
    RecordEnd Full(const std::string& entry);

    bool RunParallel();
    bool StartWriter();
    bool SubmitBlocks(uint32_t i, const std::string& stored, std::shared_ptr<PackSource> source,
                      const FileStatus& status, BlockBatch& batch, bool& stopped);
    bool FinishParallel(const PendingMessage& refusal, bool stopped);
    // A source the reader and the blocks in flight share; null when the memory cannot be had.
    static std::shared_ptr<PackSource> NewSource();
    void WriteInOrder();  // the writer thread
    bool WriteBlock(const PackBlock& b, const uint8_t* data, uint32_t piece,
                    RecordInWriting& record, PendingMessage& failure);
    void EncodeSlot(uint32_t worker, uint32_t slot);

    // Which thread may touch a field: "fixed" fields are set before the parallel path's threads
    // start and only read while they run; the thread starts and joins order the rest.
    const MkPkgParam& param_;   // fixed
    const ArchiveJob& job_;     // fixed; its cancel and counters are atomic words
    JobReporter& reporter_;     // the job thread's alone (its calls are not made from the others)
    const FilePackage& list_;   // fixed
    FilePack* walk_ = nullptr;  // the job thread's alone
    const std::string& lastFolder_;
    VeltraCipher& veltra_;    // the job thread's alone: a context changes with every call
    File& archive_;           // the writer thread writes it while it runs; the flusher flushes it
    BufferedArchive output_;  // the writer thread's while it runs, else the job thread's
    ArchiveFlusher flusher_;  // its own lock; Request from the writer thread only
    const bool append_;
    int32_t attribs_ = 0;            // fixed
    uint32_t previous_ = 0;          // fixed
    std::vector<FileIdentity> own_;  // the job thread's alone
    FileIdentity temporary_;         // the job thread's alone
    std::vector<uint64_t> held_;     // fixed
    uint32_t skipped_ = 0;           // the job thread's alone
    uint32_t leftOut_ = 0;           // the job thread's alone
    SourceFolders sources_;          // the job thread's alone
    SourceProblems problems_;        // Report from the job thread, Queue from any

    // The end of the last complete record, and how many this call has completed. On a failure
    // or a cancel the archive is cut back to that end and its count set to match. With the
    // parallel path the durable pair is the last record end already written to disk. While the
    // writer thread runs these four are its alone; the job thread reads them after the join.
    uint64_t lastGoodEnd_ = 0;
    uint32_t completed_ = 0;
    uint64_t durableEnd_ = 0;
    uint32_t durableCompleted_ = 0;
    bool buffered_ = false;  // fixed
    uint32_t counted_ = 0;   // the job thread's alone, as cutBackFailed_
    bool cutBackFailed_ = false;

    // Sequential path.
    BlockCipher cipher_;  // wiped by its destructor
    std::optional<LzssCompressor> compressor_;
    std::unique_ptr<uint8_t[]> readBuffer_, workBuffer_;

    // Parallel path.
    BlockPipeline pipeline_;           // its own lock
    std::vector<PackSlot> slots_;      // each slot: whoever the pipeline handed it to (PackSlot)
    std::vector<PackWorker> workers_;  // each worker: its pipeline thread (PackWorker)
    uint32_t batchLimit_ = 1;          // small blocks a slot holds; fixed
    VeltraKeystream keystream_;        // algorithm 0; fixed
    // Set by the writer thread before it stops the pipeline; read by the job thread after the
    // join. writerFull_: the error is the archive's limit, which a job that goes on past
    // sources ends at, keeping what fits.
    PendingMessage writerError_;
    bool writerFull_ = false;
    uint32_t fullAt_ = 0;  // the entry that did not fit, with writerFull_
    // The entry the writer thread is at: every entry before it is done, and its problems known.
    std::atomic<uint32_t> writerAt_{0};
    std::thread writer_;  // started and joined by the job thread
};

Packer::~Packer() {
    // A writer still waiting for blocks wakes when the pipeline stops; the flusher goes last,
    // since the writer asks it for flushes.
    if (writer_.joinable()) {
        pipeline_.Stop();
        writer_.join();
    }
    pipeline_.Shutdown();
    (void)flusher_.End();
}

bool Packer::PrepareSequential() {
    readBuffer_.reset(new (std::nothrow) uint8_t[kReadBufferSize]());
    workBuffer_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]());
    return readBuffer_ && workBuffer_;
}

bool Packer::PrepareParallel(uint32_t workers) {
    // With few workers, where each hand-over costs most, enough slots that the reader waits for
    // whole groups of them.
    slots_ = std::vector<PackSlot>(
        std::max<size_t>(size_t(BusyWorkers(workers)) * kSlotsPerWorker + 2, 2 * kStockGroup + 2));
    workers_ = std::vector<PackWorker>(workers);
    batchLimit_ =
        std::clamp<uint32_t>(kOpenSourcesInFlight / uint32_t(slots_.size()), 1, kBatchBlocks);
    bool ok = output_.Allocate();
    for (PackSlot& slot : slots_) {
        slot.data.reset(new (std::nothrow) uint8_t[kSlotBufferSize]);
        ok = ok && slot.data;
    }
    for (PackWorker& worker : workers_) {
        worker.spare.reset(new (std::nothrow) uint8_t[kSlotBufferSize]);
        ok = ok && worker.spare;
    }
    if (!ok) {
        slots_.clear();
        workers_.clear();
    }
    return ok;
}

bool Packer::CutBack() {
    uint64_t end = lastGoodEnd_;
    uint32_t count = completed_;
    if (buffered_ && !output_.FlushUpTo(lastGoodEnd_)) {
        // What the buffer held did not reach the disk: back to the last record that did.
        end = durableEnd_;
        count = durableCompleted_;
    }
    bool ok = archive_.Seek(end) && archive_.Truncate();
    ok = WriteCount(count) && ok;
    cutBackFailed_ = cutBackFailed_ || !ok;
    return ok;
}

bool Packer::WriteCount(uint32_t records) {
    if (!UpdateFileCount(archive_, veltra_, previous_ + records))
        return false;
    counted_ = records;
    return true;
}

Packer::SourceIs Packer::Unpackable(uint32_t i, const std::string& entry, MessageKind kind,
                                    const char* what, int error, PendingMessage& refusal) {
    PathMessage message{kind, what, ShownFullPath(entry), error ? SystemErrorText(error) : ""};
    if (!job_.skipUnreadable) {
        refusal = {kind, PathMessageText(message)};
        return SourceIs::Refused;
    }
    message.kind = MessageKind::NotPacked;
    problems_.Add(i, message);
    return SourceIs::Skipped;
}

bool Packer::NextEntry(uint32_t i, std::string& entry, uint8_t& flags) {
    if (walk_)
        return walk_->NextFile(entry, flags);
    if (i >= list_.Count)
        return false;
    entry = list_.Items[i];
    flags = EntryFlags(list_, i);
    return true;
}

Packer::SourceIs Packer::OpenSource(uint32_t i, const std::string& entry, uint8_t flags,
                                    const std::string& stored, File& source, FileStatus& status,
                                    PendingMessage& refusal) {
    // A name the format cannot hold is left out before a byte of the record is written, as the
    // walk leaves it: a file given by name reaches here unchecked. (The walk makes no empty
    // names; one would end the archive's readable records.)
    if (stored.empty() || stored.size() > kMaxStoredName) {
        reporter_.Report(MessageKind::NotPacked,
                         FormatText(kMsgNameTooLong, ShownPath(FullPath(entry)).c_str()));
        ++leftOut_;
        return SourceIs::Skipped;
    }
    FileIdentity identity;
    auto isOwn = [&] { return std::find(own_.begin(), own_.end(), identity) != own_.end(); };
    auto skip = [&] {
        source.Close();
        reporter_.Report(MessageKind::Note,
                         FormatText(kMsgOwnArchiveSkipped, ShownFullPath(entry).c_str()));
        ++skipped_;
        return SourceIs::Skipped;
    };
    int error = 0;
    // Opened through the folders the walk entered, so a folder swapped for a link since leads
    // nowhere else.
    if (!sources_.Open(entry.c_str(), flags, source, error)) {
        // The archive's own file is held exclusively (Windows): that is why it does not open.
        if (!own_.empty() && PathIdentity(FullPath(entry), identity) && isOwn())
            return skip();
        return Unpackable(i, entry, MessageKind::InputOutput,
                          job_.skipUnreadable ? kMsgSourceOpenFailed : kMsgFailedOpenReadSource,
                          error, refusal);
    }
    if (!source.Status(status)) {
        error = LastSystemError();
        source.Close();
        return Unpackable(i, entry, MessageKind::InputOutput,
                          job_.skipUnreadable ? kMsgSourceOpenFailed : kMsgFailedOpenReadSource,
                          error, refusal);
    }
    identity = status.identity;
    if (temporary_.index != 0 && identity == temporary_) {
        source.Close();
        return SourceIs::Skipped;
    }
    if (!own_.empty() && isOwn())
        return skip();
    if (!status.regular) {
        // A pipe or device put where the walk found a file.
        source.Close();
        return Unpackable(i, entry, MessageKind::InputOutput, kMsgSourceNotPlain, 0, refusal);
    }
    if (status.size > kMaxSourceSize) {
        source.Close();
        return Unpackable(i, entry, MessageKind::FormatLimit,
                          job_.skipUnreadable ? kMsgSourceTooLargeSkipped : kMsgSourceTooLarge, 0,
                          refusal);
    }
    // Shown once it opened: a file passed by has no line of its own. The dialogs show the file's
    // path; a console names the file as the archive will.
    reporter_.SetCurrentName(stored);
    reporter_.SetStatusText(ShortenStatusText(entry));
    if (!held_.empty() && std::binary_search(held_.begin(), held_.end(), StoredNameKey(stored))) {
        Message twice = MessageOf(MessageKind::Note, MessageId::NameHeldAlready, stored);
        twice.pathIsStoredName = true;
        reporter_.ReportMessage(twice);
    }
    return SourceIs::Open;
}

bool Packer::Run(uint32_t previous) {
    previous_ = previous;
    attribs_ = param_.iPkgAttribs;
    lastGoodEnd_ = durableEnd_ = archive_.Position();
    const uint32_t algorithm = uint32_t(job_.algorithm);
    if (!slots_.empty()) {
        if (algorithm == ALGO_VELTRA && !keystream_.Generate(veltra_, kBlockSize))
            return Fail(WriteFailure());
        bool ready = true;
        for (PackWorker& worker : workers_) {
            // For VELTRA only the framing of the worker's cipher is used.
            if (!worker.cipher.Init(algorithm, param_.sPassword, param_.iPasswordLength, true,
                                    &veltra_)) {
                ready = false;
                break;
            }
            if (attribs_ & PKG_ATTR_COMPRESS) {
                worker.compressor.emplace();
                worker.compressor->SetCompressionLevel(job_.level);
            }
        }
        if (!ready)
            return Fail({MessageKind::PasswordRule, kMsgPasswordLength});
        if (pipeline_.Start(uint32_t(slots_.size()), uint32_t(workers_.size()),
                            [this](uint32_t worker, uint32_t slot) { EncodeSlot(worker, slot); }))
            return RunParallel();
        pipeline_.Shutdown();
        if (!PrepareSequential())
            return Fail(WriteFailure());
    }
    if (!cipher_.Init(algorithm, param_.sPassword, param_.iPasswordLength, true, &veltra_))
        return Fail({MessageKind::PasswordRule, kMsgPasswordLength});
    if (attribs_ & PKG_ATTR_COMPRESS) {
        compressor_.emplace();
        compressor_->SetCompressionLevel(job_.level);
    }
    return RunSequential();
}

std::shared_ptr<PackSource> Packer::NewSource() {
    try {
        return std::make_shared<PackSource>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Packer::RunSequential() {
    std::string entry;
    uint8_t flags = 0;
    for (uint32_t i = 0; NextEntry(i, entry, flags); ++i) {
        if (job_.Cancelled()) {
            job_.Pause(1000);
            break;
        }
        const std::string stored = StoredName(entry.c_str(), lastFolder_, attribs_, append_);
        File source;
        FileStatus status;
        PendingMessage refusal;
        const SourceIs opened = OpenSource(i, entry, flags, stored, source, status, refusal);
        if (opened == SourceIs::Refused)
            return Fail(refusal);
        if (opened == SourceIs::Skipped)
            continue;
        const RecordEnd end = WriteRecord(i, entry, stored, source, status);
        if (end == RecordEnd::Failed)
            return false;
        if (end == RecordEnd::Stopped)
            break;
    }
    PendingMessage broken;
    if (WalkBroke(broken))
        return Fail(broken);
    problems_.Finish();

    // The count goes to disk after the records it counts.
    if (!archive_.Flush() || !WriteCount(completed_))
        return Fail(WriteFailure());
    return true;
}

// The record of entry i, open as `source` with `size` bytes at open: its head, its blocks, then
// the fields only known at the end. A cancel inside the file cuts the archive back before it.
Packer::RecordEnd Packer::WriteRecord(uint32_t i, const std::string& entry,
                                      const std::string& stored, File& source,
                                      const FileStatus& status) {
    // Name, size, room for D and E, times: one write.
    const uint64_t size = status.size;
    RecordHead head;
    EncodeRecordHead(veltra_, stored, status, attribs_, head);
    const uint64_t offsetOfSize = lastGoodEnd_ + head.sizeAt;
    const uint64_t offsetOfD = offsetOfSize + 4;
    if (!archive_.Write(head.bytes, head.size))
        return Failed(WriteFailure());
    job_.counters.SetFilePercent(0.0f);
    reporter_.SetFileBar(0);

    uint32_t crc = 0xFFFFFFFFu;
    uint64_t total = 0;
    const RecordEnd blocks = WriteBlocks(i, entry, source, size, total, crc);
    if (blocks == RecordEnd::Failed)
        return blocks;
    if (blocks == RecordEnd::Dropped) {
        // Back to the end of the record before; the job goes on with the next file.
        return archive_.Seek(lastGoodEnd_) && archive_.Truncate() ? blocks : Failed(WriteFailure());
    }
    if (blocks == RecordEnd::Stopped) {
        // A half-written record is never left behind.
        return CutBack() ? blocks : Failed(WriteFailure());
    }

    job_.counters.SetFilePercent(100.0f);
    reporter_.SetFileBar(100);
    crc ^= 0xFFFFFFFFu;

    // Back-patch the size actually read (a file may shrink while it is read), D and E.
    const uint64_t end = archive_.Position();
    uint8_t patch[12];
    EncodeRecordPatch(uint32_t(total), offsetOfD, end, patch);
    uint8_t crcBytes[kCrcSize];
    StoreLE32(crcBytes, crc);
    if (!archive_.Seek(offsetOfSize) || !archive_.Write(patch, sizeof patch) ||
        !archive_.Seek(end) || ((attribs_ & PKG_ATTR_CRC) && !archive_.Write(crcBytes, kCrcSize)))
        return Failed(WriteFailure());
    const bool changed = ChangedSince(source, status, total);
    source.Close();
    lastGoodEnd_ = archive_.Position();
    ++completed_;
    job_.counters.SetFiles(int32_t(i + 1));
    if (changed)
        problems_.Add(i, Changed(entry));
    return RecordEnd::Written;
}

// Reads, encodes and writes the blocks of entry i until a block shorter than kBlockSize; `total`
// and the CRC register `crc` take in what was read. Stopped: a cancel between blocks.
Packer::RecordEnd Packer::Full(const std::string& entry) {
    if (!job_.skipUnreadable)
        return Failed(TooLarge(entry));
    reporter_.Report(MessageKind::FormatLimit,
                     FormatText(kMsgArchiveFull, ShownFullPath(entry).c_str()));
    return RecordEnd::Stopped;
}

Packer::RecordEnd Packer::WriteBlocks(uint32_t i, const std::string& entry, File& source,
                                      uint64_t size, uint64_t& total, uint32_t& crc) {
    uint8_t* const readData = readBuffer_.get();
    uint8_t* const workData = workBuffer_.get();
    LzssCompressor* const compressor = compressor_ ? &*compressor_ : nullptr;
    uint32_t got = 0;
    do {
        if (!append_ && job_.Cancelled()) {
            job_.Pause(1000);
            return RecordEnd::Stopped;
        }
        // Never more than the size recorded in the head, so a growing file cannot make it lie.
        const size_t want = size_t(std::min<uint64_t>(kBlockSize, size - total));
        if (!ReadSource(source, readData, want, got, job_.counters)) {
            const int error = LastSystemError();
            if (!job_.skipUnreadable)
                return Failed(ReadFailure(entry, error));
            problems_.Add(i, ReadProblem(entry, error));
            return RecordEnd::Dropped;
        }
        total += got;
        job_.counters.SetFilePercent(size ? float(double(total) / double(size) * 100.0) : 100.0f);
        if (attribs_ & PKG_ATTR_CRC)
            crc = Crc32Update(crc, readData, got);

        BlockHeader block;
        uint32_t storedSize = 0;
        const uint8_t* data =
            EncodeBlock(compressor, cipher_, nullptr, readData, workData, got, block, storedSize);
        uint8_t blockHead[kPieceBlockHeaderSize];
        const uint32_t headSize = EncodeBlockHeader(block, cipher_.Piece(), blockHead);
        if (archive_.Position() + headSize + storedSize + kCrcSize > kMaxArchiveSize)
            return Full(entry);
        if (!archive_.Write(blockHead, headSize) || !archive_.Write(data, storedSize))
            return Failed(WriteFailure());
    } while (got == kBlockSize);
    return RecordEnd::Written;
}

void Packer::EncodeSlot(uint32_t worker, uint32_t slot) {
    PackWorker& w = workers_[worker];
    PackSlot& s = slots_[slot];
    LzssCompressor* const compressor = w.compressor ? &*w.compressor : nullptr;
    const VeltraKeystream* keystream = keystream_.Length() ? &keystream_ : nullptr;
    for (uint32_t k = 0; k < s.count; ++k) {
        PackBlock& b = s.blocks[k];
        uint8_t* const at = s.data.get() + b.at;
        const int64_t n = b.source->file.ReadAt(b.offset, at, b.want);
        b.readError = n < 0 ? LastSystemError() : 0;
        // The last read in time sees every other done: what it finds is what the file became
        // while it was read. The writer takes it in from whichever of the record's blocks has it.
        // The source itself stays with the block for the writer's messages; its file closes here.
        if (b.source->unread.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            b.changed = ChangedSince(b.source->file, b.source->atOpen, b.source->atOpen.size);
            (void)b.source->file.Close();
        } else {
            b.changed = false;
        }
        b.readFailed = n < 0;
        if (b.readFailed)
            continue;
        b.got = uint32_t(n);
        job_.counters.AddBytes(b.got);
        b.crc = (attribs_ & PKG_ATTR_CRC) ? Crc32Update(0, at, b.got) : 0;
        const uint8_t* data = EncodeBlock(compressor, w.cipher, keystream, at, w.spare.get(), b.got,
                                          b.block, b.storedSize);
        if (data != w.spare.get())
            continue;
        // A block alone takes the buffer; one of a batch is copied back into its room, which a
        // compressed block fits (it is at least 16 bytes shorter than the block).
        if (s.count == 1)
            std::swap(s.data, w.spare);
        else
            std::memcpy(at, data, b.storedSize);
    }
}

// The writer thread: records and blocks in list order, D and E filled where the record is still
// in the buffer, else patched on disk; a failure stops the pipeline with its message. A file's
// data ends at its first block shorter than kBlockSize, as it does for the sequential reader: a
// file that shrank while it was read has blocks after that one, read past its new end, and they
// are dropped unwritten. The file's CRC is combined here from its blocks', in order.
void Packer::WriteInOrder() {
    const uint32_t piece = PieceSize(uint32_t(job_.algorithm));
    RecordInWriting record;
    // Processed slots are taken and given back in groups: each hand-over wakes a thread, which
    // for small records cost more than writing them.
    std::vector<uint32_t> taken(slots_.size());
    uint32_t takenCount = 0, next = 0;  // taken[next, takenCount) are still to write
    // Every record that ended before the bytes on disk survives a later write error.
    auto noteDurable = [&] {
        if (output_.Written() >= lastGoodEnd_) {
            durableEnd_ = lastGoodEnd_;
            durableCompleted_ = completed_;
        }
    };
    for (;;) {
        if (next == takenCount) {
            // Blocks written from their slots are written before the slots go back.
            if (output_.HoldsInPlace() && !output_.Flush()) {
                noteDurable();
                writerError_ = WriteFailure();
                pipeline_.Stop();
                return;
            }
            pipeline_.ReleaseSome(taken.data(), takenCount);
            next = 0;
            takenCount = pipeline_.NextSome(taken.data(), uint32_t(taken.size()));
            if (takenCount == 0)
                break;
        }
        const PackSlot& s = slots_[taken[next++]];
        for (uint32_t k = 0; k < s.count; ++k) {
            writerAt_.store(s.blocks[k].entry, std::memory_order_release);
            noteDurable();
            PendingMessage failure;
            if (!WriteBlock(s.blocks[k], s.data.get() + s.blocks[k].at, piece, record, failure)) {
                noteDurable();
                writerError_ = std::move(failure);
                pipeline_.Stop();
                return;
            }
        }
        flusher_.Request(output_.Written());
    }
    noteDurable();
}

// One processed block in list order: the record's head before its first block, D, E and the CRC
// after its last. False with `failure` when it cannot be written.
bool Packer::WriteBlock(const PackBlock& s, const uint8_t* data, uint32_t piece,
                        RecordInWriting& record, PendingMessage& failure) {
    if (s.first) {
        record.ended = false;
        record.total = 0;
        record.crc = 0xFFFFFFFFu;
        record.changed = false;
    } else if (record.ended) {
        return true;  // read past the end of a file that shrank, or one dropped
    }
    auto fail = [&](PendingMessage message) {
        failure = std::move(message);
        return false;
    };
    if (s.readFailed) {
        if (!job_.skipUnreadable)
            return fail(ReadFailure(s.source->relative, s.readError));
        // Left out: the bytes of its record are taken back, and its other blocks passed by.
        problems_.Add(s.entry, ReadProblem(s.source->relative, s.readError));
        record.ended = true;
        if (!output_.DropFrom(lastGoodEnd_))
            return fail(WriteFailure());
        return true;
    }
    if (s.first) {
        if (!output_.Fits(kLargestOneBlockRecord) && !output_.Flush())
            return fail(WriteFailure());
        record.offsetOfSize = output_.Position() + s.head.sizeAt;
        if (!output_.Append(s.head.bytes, s.head.size))
            return fail(WriteFailure());
    }
    uint8_t blockHead[kPieceBlockHeaderSize];
    const uint32_t headSize = EncodeBlockHeader(s.block, piece, blockHead);
    if (output_.Position() + headSize + s.storedSize + kCrcSize > kMaxArchiveSize) {
        writerFull_ = job_.skipUnreadable;
        fullAt_ = s.entry;
        return fail(writerFull_
                        ? PendingMessage{MessageKind::FormatLimit,
                                         FormatText(kMsgArchiveFull,
                                                    ShownFullPath(s.source->relative).c_str())}
                        : TooLarge(s.source->relative));
    }
    if (!output_.Append(blockHead, headSize) ||
        !(s.storedSize >= kWrittenInPlace ? output_.AppendInPlace(data, s.storedSize)
                                          : output_.Append(data, s.storedSize)))
        return fail(WriteFailure());
    record.total += s.got;
    record.changed = record.changed || s.changed;
    if (attribs_ & PKG_ATTR_CRC)
        record.crc = Crc32Combine(record.crc, s.crc, s.got);
    if (s.got == kBlockSize)
        return true;
    record.ended = true;
    const uint64_t end = output_.Position();
    uint8_t patch[12];
    EncodeRecordPatch(uint32_t(record.total), record.offsetOfSize + 4, end, patch);
    uint8_t crcBytes[kCrcSize];
    StoreLE32(crcBytes, record.crc ^ 0xFFFFFFFFu);
    if (!output_.Patch(record.offsetOfSize, patch, sizeof patch) ||
        ((attribs_ & PKG_ATTR_CRC) && !output_.Append(crcBytes, kCrcSize)))
        return fail(WriteFailure());
    lastGoodEnd_ = output_.Position();
    ++completed_;
    job_.counters.SetFiles(int32_t(s.entry + 1));
    if (record.changed || record.total != s.size)
        problems_.Add(s.entry, Changed(s.source->relative));
    return true;
}

// The reader: files in list order, each opened here and its blocks handed to the workers as
// places in the open file, which the workers read themselves, so the bytes are copied on as many
// threads as there are workers. The blocks are those the sequential reader would read from a
// file of the size at open: kBlockSize each and a shorter last one (empty when the size is a
// multiple of kBlockSize); where the file turns out shorter the writer ends its record. Cancel
// checks, refusals and progress are those of the sequential path; read errors are reported by
// the writer, in file order. The per-file pause is left out, since records complete on the
// writer thread, not here.
bool Packer::RunParallel() {
    buffered_ = true;
    problems_.HoldUntilDelivered();
    output_.Begin();
    if (!StartWriter())
        return Fail(WriteFailure());
    // The reader waits for a group of free slots, but never for so many that fewer than two
    // slots a worker stay in flight (15 workers would run dry between large blocks).
    const uint32_t inFlightKept = BusyWorkers(uint32_t(workers_.size())) * kSlotsPerWorker;
    SlotStock stock(pipeline_, uint32_t(slots_.size()),
                    std::clamp<uint32_t>(uint32_t(slots_.size()) - inFlightKept, 1, kStockGroup));
    BlockBatch batch(pipeline_, slots_, stock, batchLimit_);
    PendingMessage refusal;
    bool stopped = false;  // cancelled inside a file
    std::string entry;
    uint8_t flags = 0;
    for (uint32_t i = 0; NextEntry(i, entry, flags); ++i) {
        if (job_.Cancelled()) {
            job_.Pause(1000);
            break;
        }
        if (pipeline_.Stopped())
            break;
        const std::string stored = StoredName(entry.c_str(), lastFolder_, attribs_, append_);
        std::shared_ptr<PackSource> source = NewSource();
        FileStatus status;
        if (!source) {
            refusal = OpenFailure(entry);
            break;
        }
        // What the writer met so far, and what this thread met before it, in entry order.
        problems_.Deliver(writerAt_.load(std::memory_order_acquire));
        const SourceIs opened = OpenSource(i, entry, flags, stored, source->file, status, refusal);
        if (opened == SourceIs::Refused)
            break;
        if (opened == SourceIs::Skipped)
            continue;
        source->atOpen = status;
        source->relative = entry;
        // kBlockSize each and a shorter last one, as SubmitBlocks hands them over.
        source->unread = uint32_t(status.size / kBlockSize) + 1;
        if (!SubmitBlocks(i, stored, std::move(source), status, batch, stopped) ||
            pipeline_.Stopped())
            break;
        job_.counters.SetFilePercent(100.0f);
        reporter_.SetFileBar(100);
    }
    if (refusal.text.empty())
        (void)WalkBroke(refusal);
    batch.Submit();
    stock.Return();
    return FinishParallel(refusal, stopped);
}

// The flusher, then the writer thread, which asks it for flushes. False when the writer cannot
// be started (nothing runs then).
bool Packer::StartWriter() {
    flusher_.Start();
    try {
        writer_ = std::thread([this] { WriteInOrder(); });
    } catch (const std::system_error&) {
        (void)flusher_.End();
        pipeline_.Shutdown();
        return false;
    }
    return true;
}

// Hands the blocks of entry i (open as `source`, `size` bytes at open) to the workers as places
// in the file, the record's head with the first block. False when the file was not handed over
// whole: the pipeline stopped, or a cancel came inside the file (`stopped`).
bool Packer::SubmitBlocks(uint32_t i, const std::string& stored, std::shared_ptr<PackSource> source,
                          const FileStatus& status, BlockBatch& batch, bool& stopped) {
    const uint64_t size = status.size;
    job_.counters.SetFilePercent(0.0f);
    reporter_.SetFileBar(0);
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        // Never more than the size at open, so a growing file cannot make the record lie.
        const uint32_t want = uint32_t(std::min<uint64_t>(kBlockSize, size - offset));
        PackBlock* const b = batch.Next(want);
        if (!b)
            return false;
        if (!append_ && job_.Cancelled()) {
            job_.Pause(1000);
            stopped = true;
            return false;
        }
        const bool last = want != kBlockSize;
        b->offset = offset;
        b->want = want;
        b->size = size;
        b->entry = i;
        b->first = first;
        if (first)
            EncodeRecordHead(veltra_, stored, status, attribs_, b->head);
        // The last block takes the reader's share, so the file closes once it is read.
        b->source = last ? std::move(source) : source;
        offset += want;
        job_.counters.SetFilePercent(size ? float(double(offset) / double(size) * 100.0) : 100.0f);
        batch.Added(want);
        if (last)
            return true;
    }
}

// After the reader's last file: the writer thread and the workers end, then the records are
// flushed and counted, or the archive is cut back to its last whole record. The result of
// RunParallel.
bool Packer::FinishParallel(const PendingMessage& refusal, bool stopped) {
    pipeline_.Close();
    writer_.join();
    pipeline_.Shutdown();
    for (PackSlot& s : slots_) {
        for (PackBlock& b : s.blocks)
            b.source.reset();  // of blocks a stopped pipeline left unread
    }
    const bool flushed = flusher_.End();
    // The reader met nothing at or after the entry the archive is full at: it never took them up.
    problems_.Finish(writerFull_ ? fullAt_ : UINT32_MAX);

    // The writer's failure lies before anything the reader met. At the archive's limit a job
    // that goes on past sources keeps the records that fit.
    if (writerFull_) {
        Report(reporter_, writerError_);
        stopped = true;
    } else if (!writerError_.text.empty()) {
        return Fail(writerError_);
    }
    if (!writerFull_ && !refusal.text.empty())
        return Fail(refusal);
    if (stopped) {
        // A half-written record is never left behind.
        if (!CutBack())
            return Fail(WriteFailure());
    } else if (!output_.Flush() ||
               (output_.DroppedOnDisk() && !(archive_.Seek(lastGoodEnd_) && archive_.Truncate()))) {
        // A record dropped after part of it reached the disk leaves bytes past the end.
        return Fail(WriteFailure());
    }
    durableEnd_ = lastGoodEnd_;
    durableCompleted_ = completed_;
    if (!flushed || !archive_.Flush() || !WriteCount(completed_))
        return Fail(WriteFailure());
    return true;
}

// Files were left out for their names and none was packed: an archive of nothing is no answer.
bool NothingPackedButLeftOut(const Packer& packer, uint32_t listLeftOut) {
    return packer.Completed() == 0 && listLeftOut + packer.LeftOut() > 0;
}

// One call: what it is asked (the parameters and the job), where it reports and what it tells.
struct PackCall {
    MkPkgParam& param;
    ArchiveJob& job;
    JobReporter& reporter;
    PackStatus& status;
};

// The entries to pack: the job's list taken over, or the walk of the source folder. False after
// a failure (reported) or a cancel (`status.cancelled`).
bool CollectFiles(PackCall& call, bool appending, FilePack& pack, FilePackage& list,
                  bool& walking) {
    const MkPkgParam& param = call.param;
    if (param.iMode & PKG_MODE_FILELIST) {
        // Taken over: the caller's list must be initialised again before its next use.
        if (call.job.files) {
            list = *call.job.files;
            *call.job.files = FilePackage{};
        }
        return true;
    }
    call.reporter.SetActionText(kTextSearching);
    // The walk leaves, with a message, files whose stored name would not fit the format.
    std::string prefix;
    if ((param.iPkgAttribs & PKG_ATTR_PATHS) && !appending)
        GetLastFolderName(param.sSource, prefix);
    pack.StoredPrefixLength = prefix.size();
    if (call.job.walkWhilePacking) {
        // The packer takes the files as the walk finds them.
        walking = true;
        pack.ShowsFolders = false;
        pack.Begin(param.sSource, int(std::strlen(param.sSource)), true, &call.reporter, list);
        return true;
    }
    if (pack.Initialize(list) && pack.Index(param.sSource, true, &call.reporter, list))
        return true;
    call.status.cancelled = call.job.Cancelled();
    if (!call.status.cancelled && !pack.FailureReported())
        call.reporter.Report(MessageKind::InputOutput, FormatText(kMsgIndexFailed, param.sSource));
    return false;
}

// The header of a new archive, then the records; the count is written last and is on disk when
// this returns true. The result of MakePackage, before the archive takes the target's name.
bool WriteNewArchive(PackCall& call, VeltraCipher& veltra, File& archive, Packer& packer,
                     const FilePackage& list) {
    const MkPkgParam& param = call.param;
    ArchiveHeader header;
    const UtcTime now = CurrentUtcTime();
    header.lChecksum1 = PasswordDigest(param.sPassword);
    header.dwCompatVersion = uint32_t(CompatibilityDigest());
    header.lChecksum2 = kHeaderCheckValue;
    header.iPkgAttribs = param.iPkgAttribs;
    header.dwEncryptAlgo = uint32_t(call.job.algorithm);
    header.dwCreationDate = DateToLong(now.year, now.month, now.day);
    header.dwCreationTime = TimeToLong(now.hour, now.minute, now.second);
    char thumbPrint[kThumbPrintSize + 1] = {};
    GenerateKey(int(kThumbPrintSize), GenerateSeed(), 30, thumbPrint);
    std::memcpy(header.sThumbPrint, thumbPrint, kThumbPrintSize);
    // The count is written once the records it counts are on disk.
    header.dwFileCount = 0;
    if (!WriteArchiveHeader(archive, veltra, header)) {
        Report(call.reporter, WriteFailureOf(param.sTarget, archive.LastError()));
        return false;
    }
    call.reporter.SetFilesRange(list.Count);
    call.reporter.SetActionText(kTextAdding);
    if (!packer.Run(0))
        return false;
    call.status.cancelled = call.job.Cancelled();
    if (call.status.cancelled)
        return true;
    if (packer.Completed() == 0 && packer.Skipped() > 0) {
        call.status.nothingPacked = true;
        call.reporter.Report(MessageKind::Refused, FormatText(kMsgOnlyOwnArchive, param.sTarget));
        return false;
    }
    if (NothingPackedButLeftOut(packer, list.LeftOut)) {
        call.status.nothingPacked = true;
        call.reporter.Report(MessageKind::Refused, kMsgNothingPacked);
        return false;
    }
    // The files passed by are not among those packed.
    call.reporter.SetFilesRange(packer.Completed());
    if (!archive.Flush()) {
        Report(call.reporter, WriteFailureOf(param.sTarget, archive.LastError()));
        return false;
    }
    return true;
}

// The new archive is written under a temporary name and takes the target's name only when it is
// complete; an old archive it replaces is held until then, so no other job can take it.
bool OpenNewArchive(PackCall& call, bool existed, File& archive, File& held,
                    TemporaryArchive& temporary) {
    const char* target = call.param.sTarget;
    // Held as it would be written: a read-only archive is not replaced behind its owner's back,
    // and one that opens only for reading is refused as before.
    if (existed && !IsFolder(target) && !held.Open(target, FileMode::ReadWriteExclusive)) {
        const bool readOnly = held.Open(target, FileMode::HoldExclusive);
        held.Close();
        call.reporter.Report(readOnly ? MessageKind::InputOutput : MessageKind::Refused,
                             FormatText(readOnly ? kMsgFailedOpenWrite : kMsgArchiveInUse, target));
        return false;
    }
    if (IsFolder(target) || !OpenTemporaryArchive(target, archive, temporary)) {
        call.reporter.Report(MessageKind::InputOutput, FormatText(kMsgFailedOpenWrite, target));
        return false;
    }
    return true;
}

// Writes the new archive and moves it over the target; the temporary file goes on every other
// way out.
bool PackNewArchive(PackCall& call, bool existed, VeltraCipher& veltra, File& archive, File& held,
                    TemporaryArchive& temporary, Packer& packer, const FilePackage& list) {
    const bool written = WriteNewArchive(call, veltra, archive, packer, list);
    // A cancel until the move still leaves the target as it was.
    if (written && call.job.Cancelled())
        call.status.cancelled = true;
    const bool complete = written && !call.status.cancelled;
    const bool named = complete && NameTemporaryArchive(call.param.sTarget, archive, temporary);
    // Closed first: Windows cannot move a file open without sharing. A close that loses data
    // leaves the old archive in place.
    bool closed = true;
    if (named)
        closed = archive.Close();
    if (!named || !closed ||
        !MoveIntoPlace(temporary.path, call.param.sTarget, existed ? &held : nullptr)) {
        RemoveTemporaryArchive(archive, temporary);
        if (complete) {
            Report(call.reporter, WriteFailureOf(call.param.sTarget, archive.LastError()));
            return false;
        }
        return written;
    }
    ForgetRemoval(temporary.path);
    call.status.target = existed ? PackTarget::Replaced : PackTarget::Created;
    call.status.recordsWritten = packer.Completed();
    return true;
}

// The archive to append to, checked before a byte of it changes: its header, and the records it
// counts, which must be sound. What lies after them (an add that did not finish) is cut off with
// a note. Its options and algorithm become the call's; `previous` is its count. False after a
// refusal, with its message.
bool PrepareAppend(PackCall& call, VeltraCipher& veltra, File& archive, uint32_t& previous,
                   Packer& packer) {
    MkPkgParam& param = call.param;
    ArchiveHeader header;
    switch (ReadArchiveHeader(archive, veltra, PasswordDigest(param.sPassword), header)) {
        case HeaderStatus::Ok:
            break;
        case HeaderStatus::Incompatible:
            call.reporter.ReportMessage(MessageOf(MessageKind::IncompatibleVersion,
                                                  MessageId::NotAnArchive, param.sTarget));
            return false;
        case HeaderStatus::WrongKey:
            call.reporter.ReportMessage(MessageOf(MessageKind::WrongKey, MessageId::WrongKey));
            return false;
        case HeaderStatus::Damaged:
            call.reporter.Report(MessageKind::Damaged, FormatText(kMsgCorruptData, 0u));
            return false;
    }
    param.iPkgAttribs = header.iPkgAttribs;
    if (header.dwEncryptAlgo >= kAlgorithmCount) {
        call.reporter.Report(MessageKind::IncompatibleVersion, kMsgIncompatibleVersion);
        return false;
    }
    call.job.algorithm = int32_t(header.dwEncryptAlgo);
    previous = header.dwFileCount;
    uint64_t size = 0, end = 0;
    uint32_t badValue = 0;
    std::vector<uint64_t> held;
    if (!archive.Size(size) ||
        !CountedRecordsAreSound(archive, veltra, header.dwEncryptAlgo, param.iPkgAttribs, previous,
                                size, badValue, end, held)) {
        call.reporter.Report(MessageKind::Damaged, FormatText(kMsgCorruptData, badValue));
        return false;
    }
    if (!archive.Seek(end) || (end < size && !archive.Truncate())) {
        Report(call.reporter, WriteFailureOf(param.sTarget, archive.LastError()));
        return false;
    }
    if (end < size) {
        call.status.unfinishedAddRemoved = size - end;
        call.reporter.Report(MessageKind::Note, FormatText(kMsgRemovedUnfinishedAdd,
                                                           GroupedNumber(size - end).c_str()));
    }
    std::sort(held.begin(), held.end());
    packer.HeldNames(std::move(held));
    return true;
}

// Appends the records of the list to an archive PrepareAppend accepted.
bool PackAppend(PackCall& call, Packer& packer, uint32_t previous, const FilePackage& list) {
    PackStatus& status = call.status;
    call.reporter.SetFilesRange(list.Count);
    call.reporter.SetActionText(kTextAdding);
    const bool ran = packer.Run(previous);
    status.recordsWritten = packer.Counted();
    if (status.recordsWritten > 0 || status.unfinishedAddRemoved > 0 || packer.CutBackFailed())
        status.target = PackTarget::Appended;
    if (!ran)
        return false;
    status.cancelled = call.job.Cancelled();
    // Refused as a new archive is when its only source was itself; its records stay as they were.
    if (!status.cancelled && packer.Completed() == 0 && packer.Skipped() > 0) {
        status.nothingPacked = true;
        call.reporter.Report(MessageKind::Refused,
                             FormatText(kMsgOnlyOwnArchive, call.param.sTarget));
        return false;
    }
    if (!status.cancelled && NothingPackedButLeftOut(packer, list.LeftOut)) {
        status.nothingPacked = true;
        call.reporter.Report(MessageKind::Refused, kMsgNothingPacked);  // the archive is as it was
        return false;
    }
    if (!status.cancelled)
        call.reporter.SetFilesRange(packer.Completed());  // the files passed by are not among them
    return true;
}

bool Pack(PackCall& call) {
    const MkPkgParam& param = call.param;
    const ArchiveJob& job = call.job;
    const bool append = (param.iMode & PKG_MODE_APPEND) != 0;
    const bool existed = FileAccess(param.sTarget, 0);
    const bool appending = append && existed && !(param.iMode & PKG_MODE_REPLACE);

    FilePack pack(job);
    FilePackage list;
    ListGuard listGuard{pack, list};
    bool walking = false;
    if (!CollectFiles(call, appending, pack, list, walking))
        return call.status.cancelled;

    std::string lastFolder;
    GetLastFolderName(param.sSource, lastFolder);

    VeltraCipher veltra;  // wiped by its destructor
    // The rule every front end applies; the ciphers alone would take 6 to 10240 characters.
    if (!PasswordLengthAccepted(size_t(param.iPasswordLength)) ||
        !SetUpMetadataCipher(veltra, param.sPassword, param.iPasswordLength)) {
        call.reporter.Report(MessageKind::PasswordRule, kMsgPasswordLength);
        return false;
    }
    if (!appending && (job.algorithm < 0 || uint32_t(job.algorithm) >= kAlgorithmCount)) {
        call.reporter.Report(MessageKind::UnknownAlgorithm,
                             FormatText(kMsgUnknownAlgorithm, job.algorithm));
        return false;
    }

    // Working storage, once per call, before the archive is touched. One worker thread is the
    // sequential path; so is a parallel one whose buffers cannot be had.
    File archive;
    Packer packer(call.param, job, call.reporter, list, lastFolder, veltra, archive);
    // Told however the call ends.
    struct LeftOutCount {
        PackStatus& status;
        const Packer& packer;
        const FilePackage& list;
        ~LeftOutCount() {
            status.leftOut =
                list.LeftOut + list.Unreadable + packer.LeftOut() + packer.Unreadable();
        }
    } leftOutCount{call.status, packer, list};
    if (walking)
        packer.WalkWhilePacking(&pack);
    if (!(job.threads > 1 && (list.Count > 0 || walking) && packer.PrepareParallel(job.threads)) &&
        !packer.PrepareSequential()) {
        call.reporter.Report(MessageKind::InputOutput,
                             FormatText(kMsgFailedOpenWrite, param.sTarget));
        return false;
    }

    File held;
    TemporaryArchive temporary;
    if (!appending) {
        if (!OpenNewArchive(call, existed, archive, held, temporary))
            return false;
    } else if (!archive.Open(param.sTarget, FileMode::ReadWriteExclusive)) {
        call.reporter.Report(MessageKind::InputOutput,
                             FormatText(kMsgFailedOpenWrite, param.sTarget));
        return false;
    }
    for (const File* own : {&archive, &held}) {
        FileIdentity identity;
        if (!own->IsOpen() || !own->Identity(identity))
            continue;
        packer.ExcludeOwnFile(identity);
        if (own == &archive && !appending)
            packer.ExcludeTemporary(identity);
    }
    if (!appending)
        return PackNewArchive(call, existed, veltra, archive, held, temporary, packer, list);
    uint32_t previous = 0;  // records already in the archive
    if (!PrepareAppend(call, veltra, archive, previous, packer))
        return false;
    const bool appended = PackAppend(call, packer, previous, list);
    // The count, written last, reaches the disk too, and the close loses nothing on the way.
    const bool flushed = archive.Flush();
    if (!archive.Close() || !flushed) {
        if (appended)
            Report(call.reporter, WriteFailureOf(param.sTarget, archive.LastError()));
        return false;
    }
    return appended;
}

}  // namespace

bool PackArchive(MkPkgParam& param, ArchiveJob& job, JobReporter& reporter, PackStatus* status) {
    PackStatus unasked;
    PackCall call{param, job, reporter, status ? *status : unasked};
    call.status = PackStatus{};
    return Pack(call);
}

bool MakePackage(MkPkgParam& job, JobReporter& reporter, PackStatus* status) {
    ArchiveJob values = JobFromProcessValues();
    const bool done = PackArchive(job, values, reporter, status);
    // After an add EncryptAlgo names the archive's algorithm, as a listing leaves it: the next
    // new archive of the Windows program starts from it. Unchanged otherwise.
    if (values.algorithm != EncryptAlgo)
        EncryptAlgo = values.algorithm;
    return done;
}
