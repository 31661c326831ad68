#include "archive/archive_extractor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/block_walk.h"
#include "archive/buffered_input.h"
#include "archive/file_collection.h"
#include "archive/format.h"
#include "archive/message_table.h"
#include "archive/messages.h"
#include "archive/new_folder_names.h"
#include "archive/pipeline.h"
#include "archive/reporter.h"
#include "archive/restorers.h"
#include "archive/stored_names.h"
#include "base/kolvex.h"
#include "codecs/crc32.h"
#include "codecs/lzss.h"
#include "platform/abrupt_removal.h"
#include "platform/folder_handle.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

// A message about the record stored as `name`.
Message StoredNameMessage(MessageKind kind, MessageId id, const std::string& name) {
    Message message = MessageOf(kind, id, name);
    message.pathIsStoredName = true;
    return message;
}

Message DamagedDataOf(const RecordInfo& record) {
    return StoredNameMessage(MessageKind::Damaged, MessageId::DamagedData, record.name);
}

Message BadCrcOf(const RecordInfo& record, uint32_t computed, uint32_t stored) {
    Message message = StoredNameMessage(MessageKind::Damaged, MessageId::BadCrc, record.name);
    message.numbers = {computed, stored};
    return message;
}

// A selected position can be a record's: after the header, inside an archive the format allows.
bool PossibleRecordPosition(uint64_t position) {
    return position >= kHeaderSize && position <= kMaxArchiveSize;
}

// Decrypts the `stored` bytes of a block in place and, for an LZSS block of an archive with
// compression, decodes them into `decoded` (capacity dwOrigSize); `bytes` and `length` are then
// the block's restored bytes. False: damage. With a keystream, VELTRA data is decrypted through
// it rather than through `cipher`.
bool DecodeBlock(BlockCipher& cipher, const VeltraKeystream* keystream, bool compressed,
                 const BlockHeader& block, uint8_t* raw, uint32_t stored, uint8_t* decoded,
                 const uint8_t*& bytes, uint32_t& length) {
    if (keystream)
        keystream->Decrypt(raw, stored);
    else
        cipher.Decrypt(raw, stored);
    bytes = raw;
    length = block.dwDeflSize;
    if (block.bCompression == 1 && compressed) {
        uint32_t produced = 0;
        if (LzssDecompressor::Decompress(raw, block.dwDeflSize, decoded, block.dwOrigSize,
                                         produced) != LzssResult::Ok)
            return false;
        bytes = decoded;
        length = produced;
    }
    return length == block.dwOrigSize;
}

// Blocks in flight per worker of the parallel path.
constexpr uint32_t kExtractSlotsPerWorker = 2;
// The read-ahead path hands slots between its threads in groups of up to this many: a record
// that fits one small block costs a small share of a hand-over instead of a whole one (each a
// lock and often a wake-up, which cost far more than decoding a small block).
constexpr uint32_t kAheadBatch = 8;
// Slots at least, whatever the worker count: a group each for the reader, the workers and this
// thread. With fewer (6 on two cores) small records pass in turns, each thread waiting for the
// others' group (measured on two cores: 3,100 against 1,900 waits for 6,000 small files).
constexpr uint32_t kMinExtractSlots = 3 * kAheadBatch;
// A group goes on once its blocks to decode hold this many stored bytes; a block this large
// goes on at once, since its decoding outweighs any hand-over.
constexpr uint32_t kAheadBatchBytes = 64 * 1024;
// Blocks up to this size are decoded by the reader itself: a worker would cost more than the
// few pieces of the block.
constexpr uint32_t kDecodeHereBytes = 256;
// Records restored beside the extraction's thread (at most half the slots, so the reader keeps
// reading ahead), and the threads that restore them. Their links queue on the lock of one
// folder, where the records of a folder land together: past three threads they gain nothing
// (10,000 one-line files, medians of 8: two threads 331 ms, three 290, four 292, six 284). Below
// four workers the cores are busy decoding and the hand-over costs more than it saves.
constexpr uint32_t kRestoresInFlight = 16;
constexpr uint32_t kMaxRestorerThreads = 3;
constexpr uint32_t kWorkersPerRestorer = 4;
// A folder that held names when entered is listed once this many lookups found a name missing
// (those are the ones that queue behind the links): then only the names it holds or was given
// need one. Lookups that find the name cost no listing (all 10,000 files there: 33 ms at
// --threads 1, 40 ms when each folder was listed).
constexpr uint32_t kMissesBeforeListing = 8;
// One restorer alone only moves the system calls to another thread and adds the hand-over
// (20,000 one-line files: 0.69 s against 0.48 s on one thread): two at least, or none.
constexpr uint32_t kMinRestorerThreads = 2;
// One block in flight: read by the extraction's thread, decoded by a worker (or by the
// extraction's thread itself when nothing else is in flight), restored in order.
// No lock of its own: a slot belongs to whoever holds its number in the pipeline (the reading
// side from Acquire to Submit, a worker while it decodes, the restoring side from Next to
// Release, a restorer until it gives the slot back), and the pipeline's mutex, taken at each
// hand-over, makes what one wrote visible to the next.
struct ExtractSlot {
    std::unique_ptr<uint8_t[]> raw;      // kWorkBufferSize: the stored bytes, decrypted in place
    std::unique_ptr<uint8_t[]> decoded;  // kBlockSize: the decompressed bytes
    BlockHeader block;
    uint32_t stored = 0;
    // Set by the decoder.
    bool ok = false;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;

    // Read-ahead path: a slot also carries what the reader met around its block, in the order
    // the sequential path would meet it. `first`: a record starts here (record, status, badValue,
    // position as ReadRecordInfo gave them). `last`: the record's blocks end here, `intact` when
    // every block's framing held and the last one ended where it must; then `crcRead` tells
    // whether the four CRC bytes could be read and `storedCrc` holds them. `lost`: the reader
    // could not move to the next record. `crc`: for a record whose only block this is, the CRC
    // of its restored bytes, computed by the decoder.
    bool hasBlock = false;
    bool first = false;
    bool last = false;
    bool intact = false;
    bool crcRead = false;
    bool lost = false;
    float percent = 0.0f;
    uint32_t storedCrc = 0;
    uint32_t crc = 0;
    RecordStatus status = RecordStatus::Ok;
    uint32_t badValue = 0;
    uint64_t position = 0;
    RecordInfo record;
};

// Whether the record read at index k of `count` can be handled; otherwise shows why the loop over
// records stops there and returns false.
bool RecordReadable(RecordStatus recordStatus, bool selected, uint32_t k, uint32_t count,
                    uint64_t position, uint32_t badValue, JobReporter& reporter,
                    ExtractStatus& result) {
    if (recordStatus == RecordStatus::Ok)
        return true;
    result.damaged = true;
    if (recordStatus == RecordStatus::End && !selected)
        reporter.Report(MessageKind::Damaged, FormatText(kMsgMissingRecords, count, k));
    else if (recordStatus == RecordStatus::BadNameLength)
        reporter.Report(MessageKind::Damaged, FormatText(kMsgCorruptData, badValue));
    else
        reporter.Report(MessageKind::Damaged, FormatText(kMsgDamagedRecord, uint32_t(position)));
    return false;
}

// The state of one extraction call.
class Extraction {
  public:
    Extraction(const ArchiveJob& job, BufferedInput& archive, VeltraCipher& cipher,
               const ArchiveHeader& header, JobReporter& reporter, ExtractStatus& status,
               bool testOnly)
        : job_(job),
          testOnly_(testOnly),
          toStream_(!testOnly && reporter.WantsDecodedData()),
          archive_(archive),
          cipher_(cipher),
          attribs_(header.iPkgAttribs),
          reporter_(reporter),
          status_(status) {}
    ~Extraction() { EndReadAhead(); }
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    // Allocates the two block buffers and sets up the data cipher; false when either fails.
    // With more than one worker thread, blocks are decoded on a pool (falling back to the
    // sequential path when the pool cannot be had).
    bool Prepare(uint32_t algorithm, const char* password, int32_t passwordLength);
    // Restores (or skips) the record just read; false when the extraction must stop.
    bool HandleRecord(const RecordInfo& record, const std::string& folder, bool& overwriteAll);

    // Every record in archive order (not a selection) with the records read ahead: a reader
    // thread reads records and their blocks across record boundaries into the slots, the pool
    // decodes them, and this thread only restores, so small files are decoded in parallel while
    // this thread writes. False when the parallel path or the thread cannot be had; nothing has
    // been read then.
    bool StartReadAhead(uint32_t count, uint64_t archiveSize);
    // Restores the records read ahead, from record `first` of `count` on (the reader started at
    // that record with StartReadAhead(count - first, ...)), with the checks, messages and outcome
    // of the loop over records in RunExtraction. True when every one of them was handled.
    bool RunAhead(uint32_t first, uint32_t count, const std::string& folder, bool& overwriteAll);
    // A test reads ahead from the first record whose decoding outweighs handing it to a worker:
    // until then one thread does it all, which nothing in parallel can beat for tiny records.
    // Asked once per record; true at most once.
    bool WorthReadingAhead(const RecordInfo& record);
    // An extraction with restorer threads reads ahead from its first file put in place (they put
    // small files in place beside this thread; records skipped until then, as over an earlier
    // extraction, cost no hand-overs: 10,000 skipped, 48 ms against 30 on one thread); one
    // without them or a test reads ahead only once a record is worth it, as above.
    // Asked after each record; true at most once.
    bool ReadsAheadOncePlacing() {
        if (testOnly_ || placingSeen_ || status_.restoredFiles + status_.failedFiles == 0)
            return false;
        placingSeen_ = true;
        PrepareDeferred();
        return !slots_.empty() && pipeline_.Workers() >= kWorkersPerRestorer * kMinRestorerThreads;
    }
    // Starts the pool Open left for later, if it has not started.
    void PrepareDeferred() {
        if (slots_.empty() && deferred_.workers > 1)
            (void)PrepareParallel(deferred_.algorithm, deferred_.password, deferred_.passwordLength,
                                  deferred_.workers);
        deferred_ = {};
    }
    // After every counted record was handled: the archive must end where the last one does.
    void CheckEnd(uint32_t count, uint64_t archiveSize);
    // The test's closing summary of the files that did not check clean.
    void ReportBadFiles();

  private:
    enum class Data { Ok, Damaged };
    enum class StoredCrc { Ok, Missing, Differs };

    enum class Overwrite { NewFile, Replace, Skip, Stop };
    // The temporary file a record is restored to on this thread, in the folder it goes to (none
    // when it could not be made).
    struct Output {
        File file;
        std::string tempName;  // empty for an unnamed file
        bool unnamed = false;
        std::shared_ptr<const FolderHandle> place;
        // Closes the file and removes what it left.
        void Discard() {
            file.Close();
            if (!tempName.empty())
                DropTemporary(*place, tempName);
        }
    };

    bool Skip(const RecordInfo& record);
    // The steps of HandleRecord. A record refused for its name or path: shown and counted.
    void Refuse(MessageKind kind, const std::string& message);
    void Refuse(const Message& message);
    // Whether the stored name may become a path below `folder`; refused otherwise.
    bool AdmitName(const std::string& name, const std::string& folder);
    // The folders on the way to `fullPath` made and lastFolder_ set to the one the file goes
    // to (null when it cannot be had); false (refused) when the path meets a link.
    bool MakeFolders(const std::string& name, const std::string& folder,
                     const std::string& fullPath);
    // Learns the names lastFolder_ holds, so that names not among them need no lookup.
    void ListFolder() {
        if (lastFolder_->ListNames([this](std::string_view name) { return newNames_.Learn(name); }))
            newNames_.Listed();
    }
    // Whether the file `leaf` (`folded`: FoldedLastName of it) is new, replaces one (asking the
    // user unless every file is replaced), is skipped, or the extraction stops.
    Overwrite DecideOverwrite(const RecordInfo& record, const std::string& leaf,
                              const std::string& folded, bool& overwriteAll);
    // Restores the record on this thread; false when the extraction must stop.
    bool RestoreHere(const RecordInfo& record, const std::string& fullPath, const std::string& leaf,
                     bool exists);
    // Checks the stored CRC against the restored bytes' `crc`; on a mismatch or a missing CRC
    // the output is dealt with as the format's readers always did, and false: the extraction
    // stops.
    bool RestoredCrcHolds(const RecordInfo& record, uint32_t crc, Output& out,
                          const std::string& leaf, bool exists);
    // Damage that stops an extraction: shown and noted; always false.
    bool StopAtDamage(const Message& message);
    // Decodes and checks the record without writing it; false when the test must stop.
    bool TestRecord(const RecordInfo& record);
    // Notes a file that did not test clean and moves to the next record; false when it cannot.
    bool PassBadFile(const RecordInfo& record, const Message& message);
    // Reads the CRC that follows the blocks and compares it with the computed one.
    StoredCrc CheckStoredCrc(uint32_t computed, uint32_t& stored);
    // The restored bytes of a block go to the stream when the reporter takes them, and to `out`
    // while it is open (closed after a write error, which `writeFailed` reports).
    void Deliver(const uint8_t* bytes, uint32_t length, File& out, bool& writeFailed) {
        if (toStream_)
            reporter_.DecodedData(bytes, length);
        if (out.IsOpen() && !out.Write(bytes, length)) {
            out.Close();
            writeFailed = true;
        }
    }
    // A message of an output that failed, with the system's reason when it gave one.
    static std::string WithReason(const char* message, const std::string& path, int error) {
        std::string text = FormatText(message, MessagePath(path).c_str());
        if (error != 0)
            text += FormatText(kMsgReason, SystemErrorText(error).c_str());
        return text;
    }
    // Reads, decrypts, decompresses and checks every block of the record, writing the bytes to
    // `out` while it is open (closing it after a write error, which `writeFailed` reports).
    Data RestoreBlocks(const RecordInfo& record, File& out, bool& writeFailed, uint32_t& crc);
    // The same with the blocks of the record read ahead into the slots and decoded on the pool;
    // the checks, their order of effect and the bytes written are those of the sequential path.
    Data RestoreBlocksInParallel(const RecordInfo& record, File& out, bool& writeFailed,
                                 uint32_t& crc);
    bool PrepareParallel(uint32_t algorithm, const char* password, int32_t passwordLength,
                         uint32_t workers);
    void DecodeSlot(BlockCipher& cipher, const VeltraKeystream* keystream, ExtractSlot& slot);
    // Whether workers may decode VELTRA blocks of `stored` bytes: the keystream is taken the
    // first time one is handed to them.
    bool KeystreamCovers(uint32_t stored);
    // The folder the stored name's file goes to, each folder on the way made when missing and
    // none entered through a link; null when a folder cannot be made or opened, or when a link
    // is met (`link` then names it).
    std::shared_ptr<const FolderHandle> FolderFor(const std::string& name,
                                                  const std::string& target, std::string& link);
    // The reader thread of the read-ahead path.
    void ReadAhead(uint32_t count, uint64_t archiveSize);
    // Reader: a free slot from its stock, refilled (after handing on what it holds) when empty.
    ExtractSlot* TakeFree(uint32_t& slot);
    // Reader: queues a slot read ahead for the pool (or decodes it here when that is cheaper or
    // the workers cannot) and on to this thread; FlushAhead hands the queue on.
    void SubmitAhead(uint32_t slot);
    void FlushAhead();
    void ReleaseFreed();
    // This thread's side: the blocks of the record whose first slot is held, restored or passed.
    Data RestoreAhead(File& out, bool& writeFailed, uint32_t& crc);
    bool SkipAhead();
    bool TakeAhead();
    void ReleaseHeld();
    void EndReadAhead();

    // Restorer threads of the read-ahead path. A record whose data is complete and sound in the
    // held slot (one block, decoded, CRC matching) is handed to them once this thread has done
    // what the sequential path does before it opens the output; they open, write, set times,
    // flush, close and move it in place. A record of several blocks goes to one of them the same
    // way and its blocks follow, checked here (StreamRecord). Their outcomes are taken back in the
    // order of hand-over and applied (messages, counters, progress) as the sequential path would
    // have, before this thread shows a message of its own, asks a question, makes a folder or tests
    // a name a restore in flight may take, restores a record itself, and at the end.
    void StartRestorers();
    void StopRestorers();
    // Hands the record of the held slot over; false when it must be restored here. A record of
    // several blocks is streamed: its first slot stays held for StreamRecord.
    bool HandOver(const RecordInfo& record, const std::string& fullPath,
                  const std::shared_ptr<const FolderHandle>& folder, const std::string& leaf,
                  const std::string& folded, bool exists);
    // Feeds the blocks of the streamed record just handed over to its restorer, from the held
    // slot to the record's last, with the checks of RestoreAhead and RestoredCrcHolds, and ends
    // the stream with their result; false (the damage shown after the outcomes of every restore
    // up to this one) when the extraction stops. Several large files are then written at once,
    // one by each restorer, while this thread only checks and hands on.
    bool StreamRecord(const RecordInfo& record);
    // Applies the outcomes of the oldest restores: those finished, or with `wait` all of them.
    void ApplyRestores(bool wait);
    void FinishRestores() { ApplyRestores(true); }
    void Report(MessageKind kind, const std::string& text) { reporter_.Report(kind, text); }

    // Which thread touches what. While the read-ahead reader runs (readingAhead_) it alone uses
    // archive_, cipher_, data_, the keystream's making and its groups (stock_, queued_*); this
    // thread uses only the slots it holds, its groups (ready_*, freed_*, held_) and what follows
    // the reader's block. Otherwise everything here is this thread's. The workers read
    // workerCiphers_ (one each) and keystream_, made before the first slot that needs it is
    // submitted. The restorers' shared state is RestoreRing's, guarded by its own mutex;
    // temporary_ is atomic. The pipeline's fields are guarded by its mutex.
    const ArchiveJob& job_;
    const bool testOnly_;
    // The reporter takes the chosen files' bytes (to standard output): nothing is written here.
    const bool toStream_;
    BufferedInput& archive_;
    VeltraCipher& cipher_;
    int32_t attribs_;
    JobReporter& reporter_;
    ExtractStatus& status_;
    BlockCipher data_;
    uint32_t pieceSize_ = 0;
    std::unique_ptr<uint8_t[]> readBuffer_, decodeBuffer_;
    // Parallel path: the workers' ciphers (decrypting) and the slots; VELTRA's keystream is
    // shared by the workers.
    BlockPipeline pipeline_;
    std::vector<ExtractSlot> slots_;
    std::vector<BlockCipher> workerCiphers_;
    VeltraKeystream keystream_;
    bool keystreamTried_ = false;
    // Read-ahead path: the reader, the slot this thread holds, and what the last record's end
    // slot said about its CRC.
    std::thread reader_;
    bool readingAhead_ = false;
    bool aheadTried_ = false;
    bool placingSeen_ = false;  // ReadsAheadOncePlacing gave its answer
    // What the pool is started with once it is worth it (PrepareDeferred); the password is the
    // caller's, valid for the whole call.
    struct Deferred {
        uint32_t algorithm = 0;
        const char* password = nullptr;
        int32_t passwordLength = 0;
        uint32_t workers = 0;
    } deferred_;
    bool holding_ = false;
    uint32_t held_ = 0;
    // The groups of the read-ahead path. The reader's: free slots taken, slots read and queued
    // (with whether a worker decodes them, and their stored bytes). This thread's: slots taken
    // from the pipeline and not yet held, slots done with and not yet given back.
    uint32_t stock_[kAheadBatch] = {};
    uint32_t stockCount_ = 0;
    uint32_t queued_[kAheadBatch] = {};
    bool queuedWork_[kAheadBatch] = {};
    uint32_t queuedCount_ = 0, queuedBytes_ = 0;
    uint32_t ready_[kAheadBatch] = {};
    uint32_t readyCount_ = 0, readyAt_ = 0;
    uint32_t freed_[kAheadBatch] = {};
    uint32_t freedCount_ = 0;
    bool aheadCrcRead_ = false;
    bool aheadOpen_ = false;  // RestoreAhead stopped before the record's last slot
    uint32_t aheadStoredCrc_ = 0;
    // Restorers pick temporary names too.
    TemporaryFiles temporary_;
    RestoreRing restorers_;
    bool handedOver_ = false;  // the record HandleRecord just returned from is with a restorer
    // The extraction folder, and the folder part of the last full path placed with the folder it
    // led to (null when none could be had).
    std::shared_ptr<const FolderHandle> root_;
    bool rootTried_ = false;
    std::string lastFolderMade_;
    NewFolderNames newNames_;     // of lastFolder_
    bool folderEntered_ = false;  // MakeFolders has entered a folder
    uint32_t missesHere_ = 0;     // names lastFolder_ was found not to hold since entered
    std::shared_ptr<const FolderHandle> lastFolder_;
    std::string lastLink_;               // the link lastFolder_'s path met, if any
    uint64_t countedEnd_ = kHeaderSize;  // where the last record handled so far ends
    std::vector<std::string> badFiles_;  // named in the test's closing summary
};

bool Extraction::PrepareParallel(uint32_t algorithm, const char* password, int32_t passwordLength,
                                 uint32_t workers) {
    slots_ = std::vector<ExtractSlot>(std::max(
        size_t(BusyWorkers(workers)) * kExtractSlotsPerWorker + 2, size_t(kMinExtractSlots)));
    workerCiphers_ = std::vector<BlockCipher>(workers);
    bool ok = true;
    for (ExtractSlot& slot : slots_) {
        slot.raw.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
        slot.decoded.reset(new (std::nothrow) uint8_t[kBlockSize]);
        ok = ok && slot.raw && slot.decoded;
    }
    for (BlockCipher& cipher : workerCiphers_)
        ok = ok && cipher.Init(algorithm, password, passwordLength, false, &cipher_);
    ok = ok &&
         pipeline_.Start(uint32_t(slots_.size()), workers, [this](uint32_t worker, uint32_t slot) {
             DecodeSlot(workerCiphers_[worker], keystream_.Length() ? &keystream_ : nullptr,
                        slots_[slot]);
         });
    if (!ok) {
        pipeline_.Shutdown();
        slots_.clear();
        workerCiphers_.clear();
    }
    return ok;
}

bool Extraction::Prepare(uint32_t algorithm, const char* password, int32_t passwordLength) {
    // Not zero-filled: only bytes just read or decoded are ever used, and small files then touch
    // only the pages they need.
    readBuffer_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
    decodeBuffer_.reset(new (std::nothrow) uint8_t[kWorkBufferSize]);
    if (!readBuffer_ || !decodeBuffer_)
        return false;
    if (!data_.Init(algorithm, password, passwordLength, false, &cipher_))
        return false;
    pieceSize_ = data_.Piece();
    const uint32_t workers = job_.threads;
    // The pool starts at the first record worth one (WorthReadingAhead, RestoreBlocks) or, in an
    // extraction, at its first file put in place (ReadsAheadOncePlacing): an archive of tiny
    // records to test, or one whose records are all skipped, never pays for the threads and
    // their slots.
    if (workers > 1)
        deferred_ = {algorithm, password, passwordLength, workers};
    temporary_.Seed();
    return true;
}

bool Extraction::Skip(const RecordInfo& record) {
    if (readingAhead_)
        return SkipAhead();
    return archive_.Seek(record.NextRecord(attribs_));
}

std::shared_ptr<const FolderHandle> Extraction::FolderFor(const std::string& name,
                                                          const std::string& target,
                                                          std::string& link) {
    link.clear();
    if (!rootTried_) {
        rootTried_ = true;
        // The extraction folder itself is the user's choice: made when missing, links followed.
        CreateFolderPath(target.c_str());
        auto root = std::make_shared<FolderHandle>();
        if (root->OpenRoot(target))
            root_ = std::move(root);
    }
    std::shared_ptr<const FolderHandle> folder = root_;
    size_t start = !name.empty() && IsNameSeparator(name[0]) ? 1 : 0;
    for (;;) {
        size_t end = start;
        while (end < name.size() && !IsNameSeparator(name[end]))
            ++end;
        if (!folder || end == name.size())
            return folder;
        auto child = std::make_shared<FolderHandle>();
        const std::string component = name.substr(start, end - start);
        switch (FolderHandle::OpenChild(folder, component, *child)) {
            case FolderHandle::Step::Ok:
                folder = std::move(child);
                break;
            case FolderHandle::Step::Link: {
                // As the target spells it, with the system's separators.
                const size_t from =
                    IsNameSeparator(name[0]) && !target.empty() && IsNameSeparator(target.back())
                        ? 1
                        : 0;
                link = target + NativePath(name.substr(from, end - from));
                return nullptr;
            }
            case FolderHandle::Step::Failed:
                return nullptr;
        }
        start = end + 1;
    }
}

Extraction::Data Extraction::RestoreBlocks(const RecordInfo& record, File& out, bool& writeFailed,
                                           uint32_t& crc) {
    if (readingAhead_)
        return RestoreAhead(out, writeFailed, crc);
    // A record of one block has nothing to overlap: the pool would only add its hand-over.
    if (record.dwFileSize >= kBlockSize) {
        PrepareDeferred();  // a chosen record is not read ahead
        if (!slots_.empty())
            return RestoreBlocksInParallel(record, out, writeFailed, crc);
    }
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    const bool compressed = (attribs_ & PKG_ATTR_COMPRESS) != 0;
    BlockWalk walk(record, pieceSize_, job_.counters.bytes);
    if (!archive_.Seek(walk.Position()))
        return Data::Damaged;
    for (;;) {
        BlockHeader block;
        uint32_t stored = 0;
        if (!walk.Next(archive_, block, stored))
            return Data::Damaged;
        job_.counters.SetFilePercent(walk.Percent());

        uint8_t* data = readBuffer_.get();
        if (ReadUpTo(archive_, data, stored) != stored)
            return Data::Damaged;
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (!DecodeBlock(data_, nullptr, compressed, block, data, stored, decodeBuffer_.get(),
                         bytes, length))
            return Data::Damaged;
        if (withCrc)
            crc = Crc32Update(crc, bytes, length);
        Deliver(bytes, length, out, writeFailed);
        walk.Pass(stored);
        if (BlockWalk::IsLast(block))
            break;
    }
    // The last block ends where the CRC or the next record begins, and the blocks restored the
    // size the record gives.
    return walk.EndsWhereDue() && walk.RestoresFileSize() ? Data::Ok : Data::Damaged;
}

void Extraction::DecodeSlot(BlockCipher& cipher, const VeltraKeystream* keystream,
                            ExtractSlot& slot) {
    slot.ok = DecodeBlock(cipher, keystream, (attribs_ & PKG_ATTR_COMPRESS) != 0, slot.block,
                          slot.raw.get(), slot.stored, slot.decoded.get(), slot.bytes, slot.length);
    if (!slot.ok || !(attribs_ & PKG_ATTR_CRC))
        return;
    // A record in one block can then be checked, and handed to a restorer, at once. The blocks
    // of a longer record are checked here too (from 0) and combined in order by the extracting
    // thread, which then only writes.
    if (slot.first && slot.last)
        slot.crc = Crc32Update(0xFFFFFFFFu, slot.bytes, slot.length) ^ 0xFFFFFFFFu;
    else
        slot.crc = Crc32Update(0, slot.bytes, slot.length);
}

bool Extraction::KeystreamCovers(uint32_t stored) {
    if (data_.Algorithm() != ALGO_VELTRA)
        return true;
    if (!keystreamTried_) {
        keystreamTried_ = true;
        (void)keystream_.Generate(cipher_, kBlockSize);
    }
    return keystream_.Length() > 0 && stored <= keystream_.Length();
}

Extraction::Data Extraction::RestoreBlocksInParallel(const RecordInfo& record, File& out,
                                                     bool& writeFailed, uint32_t& crc) {
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    const uint32_t slotCount = uint32_t(slots_.size());
    BlockWalk walk(record, pieceSize_, job_.counters.bytes);
    uint32_t inFlight = 0;
    bool more = true;      // blocks left to read
    bool damaged = false;  // met while reading ahead; takes effect after the blocks before it
    // Whatever is still in flight is taken back before the slots serve the next record.
    auto drain = [&] {
        uint32_t slot = 0;
        while (inFlight > 0 && pipeline_.Next(slot)) {
            pipeline_.Release(slot);
            --inFlight;
        }
        return Data::Damaged;
    };
    if (!archive_.Seek(walk.Position()))
        return Data::Damaged;
    for (;;) {
        while (more && inFlight < slotCount) {
            BlockHeader block;
            uint32_t stored = 0;
            if (!walk.Next(archive_, block, stored)) {
                damaged = true;
                more = false;
                break;
            }
            job_.counters.SetFilePercent(walk.Percent());

            uint32_t slot = 0;
            if (!pipeline_.Acquire(slot))
                return drain();
            ExtractSlot& s = slots_[slot];
            if (ReadUpTo(archive_, s.raw.get(), stored) != stored) {
                pipeline_.Release(slot);
                damaged = true;
                more = false;
                break;
            }
            s.block = block;
            s.stored = stored;
            walk.Pass(stored);
            more = !BlockWalk::IsLast(block);
            // A block with nothing to overlap (a record's only one, as for every small file) is
            // decoded here: handing it over would only add the hand-over.
            if ((!more && inFlight == 0) || !KeystreamCovers(stored)) {
                DecodeSlot(data_, nullptr, s);
                pipeline_.Submit(slot, false);
            } else {
                pipeline_.Submit(slot, true);
            }
            ++inFlight;
        }
        if (inFlight == 0)
            break;
        uint32_t slot = 0;
        if (!pipeline_.Next(slot))
            return drain();
        --inFlight;
        ExtractSlot& s = slots_[slot];
        if (!s.ok) {
            pipeline_.Release(slot);
            return drain();
        }
        if (withCrc)
            crc = Crc32Update(crc, s.bytes, s.length);
        Deliver(s.bytes, s.length, out, writeFailed);
        pipeline_.Release(slot);
    }
    if (damaged)
        return Data::Damaged;
    // The last block ends where the CRC or the next record begins, at the record's size.
    return walk.EndsWhereDue() && walk.RestoresFileSize() ? Data::Ok : Data::Damaged;
}

bool Extraction::StartReadAhead(uint32_t count, uint64_t archiveSize) {
    if (slots_.empty())
        return false;
    try {
        reader_ = std::thread(&Extraction::ReadAhead, this, count, archiveSize);
    } catch (const std::system_error&) {
        return false;
    }
    readingAhead_ = true;
    if (!testOnly_)
        StartRestorers();
    return true;
}

void Extraction::EndReadAhead() {
    // Restores in flight finish and report before their slots go.
    StopRestorers();
    if (!reader_.joinable())
        return;
    pipeline_.Stop();
    reader_.join();
    // Workers may still be on slots the reader handed over; they end before the slots go.
    pipeline_.Shutdown();
    readingAhead_ = false;
    holding_ = false;
    stockCount_ = queuedCount_ = queuedBytes_ = readyCount_ = readyAt_ = freedCount_ = 0;
}

ExtractSlot* Extraction::TakeFree(uint32_t& slot) {
    if (stockCount_ == 0) {
        // Whatever is queued goes on first: the slots it holds may be the ones to come back.
        FlushAhead();
        const uint32_t least = std::clamp(uint32_t(slots_.size()) / 8, 1u, kAheadBatch / 2);
        stockCount_ = pipeline_.AcquireSome(stock_, kAheadBatch, least);
        if (stockCount_ == 0)
            return nullptr;
    }
    slot = stock_[--stockCount_];
    ExtractSlot& s = slots_[slot];
    s.hasBlock = s.first = s.last = s.intact = s.crcRead = s.lost = false;
    s.ok = false;
    s.stored = 0;
    return &s;
}

void Extraction::SubmitAhead(uint32_t slot) {
    ExtractSlot& s = slots_[slot];
    bool work = false;
    if (!s.hasBlock) {
    } else if (s.stored > kDecodeHereBytes && KeystreamCovers(s.stored)) {
        work = true;
    } else {
        // VELTRA without its keystream decodes through the archive's context, which only this
        // thread touches; the archive's data cipher is this thread's too.
        DecodeSlot(data_, nullptr, s);
    }
    queued_[queuedCount_] = slot;
    queuedWork_[queuedCount_] = work;
    ++queuedCount_;
    if (work)
        queuedBytes_ += s.stored;
    if (queuedCount_ == kAheadBatch || queuedBytes_ >= kAheadBatchBytes)
        FlushAhead();
}

void Extraction::FlushAhead() {
    pipeline_.SubmitBatch(queued_, queuedWork_, queuedCount_);
    queuedCount_ = queuedBytes_ = 0;
}

void Extraction::ReleaseFreed() {
    pipeline_.ReleaseSome(freed_, freedCount_);
    freedCount_ = 0;
}

void Extraction::ReadAhead(uint32_t count, uint64_t archiveSize) {
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t slot = 0;
        ExtractSlot* s = TakeFree(slot);
        if (!s)
            return;
        s->first = true;
        s->position = archive_.Position();
        s->status =
            ReadRecordInfo(archive_, cipher_, attribs_, archiveSize, s->record, s->badValue);
        if (s->status != RecordStatus::Ok) {
            SubmitAhead(slot);
            break;
        }
        // ReadRecordInfo leaves the file at the first block header.
        const uint64_t next = s->record.NextRecord(attribs_);
        BlockWalk walk(s->record, pieceSize_, job_.counters.bytes);
        bool intact = true;
        for (;;) {
            BlockHeader block;
            uint32_t stored = 0;
            if (!walk.Next(archive_, block, stored)) {
                intact = false;
                break;
            }
            if (s->hasBlock) {
                SubmitAhead(slot);
                s = TakeFree(slot);
                if (!s)
                    return;
            }
            if (ReadUpTo(archive_, s->raw.get(), stored) != stored) {
                intact = false;
                break;
            }
            s->block = block;
            s->stored = stored;
            s->hasBlock = true;
            s->percent = walk.Percent();
            walk.Pass(stored);
            if (BlockWalk::IsLast(block))
                break;
        }
        s->last = true;
        s->intact = intact && walk.EndsWhereDue() && walk.RestoresFileSize();
        if (s->intact && withCrc) {
            uint8_t raw[4];
            s->crcRead = ReadUpTo(archive_, raw, sizeof raw) == sizeof raw;
            s->storedCrc = s->crcRead ? LoadLE32(raw) : 0;
        }
        // Where a clean record ends the next one starts; after damage the restoring side may
        // still pass the record by, as the sequential path seeks past it.
        if (!s->intact || (withCrc && !s->crcRead))
            s->lost = !archive_.Seek(next);
        SubmitAhead(slot);
    }
    FlushAhead();
    pipeline_.Close();
}

bool Extraction::TakeAhead() {
    if (holding_)
        return true;
    if (readyAt_ == readyCount_) {
        // The reader may be waiting for the slots this thread is done with, and restorers for
        // the records handed over.
        ReleaseFreed();
        restorers_.Wake();
        readyCount_ = pipeline_.NextSome(ready_, kAheadBatch);
        readyAt_ = 0;
        if (readyCount_ == 0)
            return false;
    }
    held_ = ready_[readyAt_++];
    holding_ = true;
    return true;
}

void Extraction::ReleaseHeld() {
    if (!holding_)
        return;
    holding_ = false;
    freed_[freedCount_++] = held_;
    // A large block's slot goes back at once: the workers are what it keeps waiting.
    if (freedCount_ == kAheadBatch || slots_[held_].stored >= kAheadBatchBytes)
        ReleaseFreed();
}

Extraction::Data Extraction::RestoreAhead(File& out, bool& writeFailed, uint32_t& crc) {
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    aheadOpen_ = false;
    for (;;) {
        if (!TakeAhead())
            return Data::Damaged;
        const ExtractSlot& s = slots_[held_];
        if (s.hasBlock) {
            if (!s.ok) {
                aheadOpen_ = !s.last;
                ReleaseHeld();
                return Data::Damaged;
            }
            job_.counters.SetFilePercent(s.percent);
            // The decoder has the CRC of a record in one block, and of each block of a longer one.
            if (withCrc && s.first && s.last && crc == 0xFFFFFFFFu)
                crc = s.crc ^ 0xFFFFFFFFu;
            else if (withCrc && !(s.first && s.last))
                crc = Crc32Combine(crc, s.crc, s.length);
            else if (withCrc)
                crc = Crc32Update(crc, s.bytes, s.length);
            Deliver(s.bytes, s.length, out, writeFailed);
        }
        const bool last = s.last, intact = s.intact;
        aheadCrcRead_ = s.crcRead;
        aheadStoredCrc_ = s.storedCrc;
        ReleaseHeld();
        if (last)
            return intact ? Data::Ok : Data::Damaged;
    }
}

bool Extraction::SkipAhead() {
    for (;;) {
        if (!TakeAhead())
            return false;
        const bool last = slots_[held_].last, lost = slots_[held_].lost;
        ReleaseHeld();
        if (last)
            return !lost;
    }
}

bool Extraction::WorthReadingAhead(const RecordInfo& record) {
    if (aheadTried_ ||
        (record.dwCompressedFileSize <= kDecodeHereBytes && record.dwFileSize < kBlockSize))
        return false;
    aheadTried_ = true;
    PrepareDeferred();
    return !slots_.empty();
}

bool Extraction::RunAhead(uint32_t first, uint32_t count, const std::string& folder,
                          bool& overwriteAll) {
    uint32_t k = first;
    for (; k < count; ++k) {
        if (!TakeAhead())
            break;
        ExtractSlot& s = slots_[held_];
        if (s.status != RecordStatus::Ok)
            FinishRestores();
        if (!RecordReadable(s.status, false, k, count, s.position, s.badValue, reporter_, status_))
            break;
        // The slot goes back to the reader as soon as its block is restored.
        const RecordInfo record = std::move(s.record);
        if (!HandleRecord(record, folder, overwriteAll))
            break;
        if (handedOver_)
            ApplyRestores(false);  // its progress counts once it is restored
        else
            job_.counters.AddFiles(1);
        // Every way on from HandleRecord has taken the record's slots; this is only a guard.
        if (holding_ && !SkipAhead())
            break;
    }
    EndReadAhead();
    return k == count;
}

void Extraction::CheckEnd(uint32_t count, uint64_t archiveSize) {
    const std::string text = BytesAfterCountText(countedEnd_, archiveSize, count, !status_.damaged);
    if (text.empty())
        return;
    status_.damaged = true;
    reporter_.Report(MessageKind::DamageSummary, text);
}

void Extraction::ReportBadFiles() {
    if (badFiles_.empty())
        return;
    Message message = StoredNameMessage(MessageKind::DamageSummary, MessageId::BadFiles, "");
    message.count = uint32_t(badFiles_.size());
    message.storedNames = badFiles_;
    reporter_.ReportMessage(message);
}

void Extraction::StartRestorers() {
    const uint32_t capacity = std::min(kRestoresInFlight, uint32_t(slots_.size()) / 2);
    const uint32_t threads =
        std::min(kMaxRestorerThreads, pipeline_.Workers() / kWorkersPerRestorer);
    if (capacity == 0 || threads < kMinRestorerThreads)
        return;
    restorers_.Start(
        capacity, threads, uint32_t(slots_.size()), (attribs_ & PKG_ATTR_TIMES) != 0, temporary_,
        [this](const uint32_t* slots, uint32_t count) { pipeline_.ReleaseSome(slots, count); });
}

void Extraction::StopRestorers() {
    FinishRestores();
    restorers_.Stop();
}

bool Extraction::HandOver(const RecordInfo& record, const std::string& fullPath,
                          const std::shared_ptr<const FolderHandle>& folder,
                          const std::string& leaf, const std::string& folded, bool exists) {
    if (!restorers_.Running() || !holding_)
        return false;
    // A record in one slot goes when the sequential path would restore it whole; one of several
    // is streamed once its first block is sound (StreamRecord checks the rest).
    const ExtractSlot& s = slots_[held_];
    if (!s.first || !s.hasBlock || !s.ok || (s.last && !s.intact))
        return false;
    if (s.last && (attribs_ & PKG_ATTR_CRC) && (!s.crcRead || s.crc != s.storedCrc))
        return false;
    if (restorers_.Full()) {
        restorers_.WaitForHalf();
        ApplyRestores(false);
    }
    Restore& r = restorers_.Back();
    r.fullPath = fullPath;
    r.folder = folder;
    r.leaf = leaf;
    r.foldedName = folded;
    r.exists = exists;
    r.slot = held_;
    r.bytes = s.bytes;
    r.length = s.length;
    r.creation = record.ftCreationTime;
    r.lastWrite = record.ftLastWriteTime;
    r.streamed = !s.last;
    r.outcome = Restore::Outcome::Restored;
    r.done = false;
    holding_ = r.streamed;  // else the restorer releases the slot
    restorers_.HandOver();
    return true;
}

bool Extraction::StreamRecord(const RecordInfo& record) {
    const bool withCrc = (attribs_ & PKG_ATTR_CRC) != 0;
    uint32_t crc = 0xFFFFFFFFu, storedCrc = 0;
    bool intact = false, crcRead = false;
    for (;;) {
        if (!TakeAhead())
            break;
        const ExtractSlot& s = slots_[held_];
        if (s.hasBlock && !s.ok) {
            ReleaseHeld();
            break;
        }
        // Read before the slot goes: the restorer gives it back once written.
        const bool last = s.last;
        intact = last && s.intact;
        crcRead = s.crcRead;
        storedCrc = s.storedCrc;
        if (s.hasBlock) {
            job_.counters.SetFilePercent(s.percent);
            if (withCrc)
                crc = Crc32Combine(crc, s.crc, s.length);
        }
        if (s.hasBlock && s.length > 0) {
            restorers_.Feed({held_, s.bytes, s.length});
            holding_ = false;
        } else {
            ReleaseHeld();
        }
        if (last)
            break;
    }
    crc ^= 0xFFFFFFFFu;
    Restore::End end = Restore::End::Sound;
    if (!intact)
        end = Restore::End::BlocksDamaged;
    else if (withCrc && !crcRead)
        end = Restore::End::CrcMissing;
    else if (withCrc && crc != storedCrc)
        end = Restore::End::CrcDiffers;
    restorers_.EndStream(end);
    if (end == Restore::End::Sound)
        return true;
    // As RestoreHere shows it: the record's own failures, then the damage.
    FinishRestores();
    if (end == Restore::End::CrcDiffers)
        return StopAtDamage(BadCrcOf(record, crc, storedCrc));
    return StopAtDamage(DamagedDataOf(record));
}

void Extraction::ApplyRestores(bool wait) {
    restorers_.Apply(wait, [this](const Restore& r) {
        // What the sequential path reports for a sound record, in its order.
        if (r.outcome == Restore::Outcome::OpenFailed) {
            Report(MessageKind::InputOutput, WithReason(kMsgFailedOpenWrite, r.fullPath, r.error));
            ++status_.failedFiles;
        }
        job_.counters.SetFilePercent(0.0f);
        reporter_.SetFileBar(0);
        // A streamed record that fails its checks stops the extraction after its own failures:
        // a damaged block before the file counts as written, a CRC after.
        const bool sound = !r.streamed || r.end == Restore::End::Sound;
        if (r.streamed && r.end == Restore::End::BlocksDamaged)
            return;
        job_.counters.SetFilePercent(100.0f);
        reporter_.SetFileBar(100);
        if (r.outcome == Restore::Outcome::WriteFailed) {
            Report(MessageKind::InputOutput, WithReason(kMsgFailedWrite, r.fullPath, r.error));
            ++status_.failedFiles;
        } else if (r.outcome == Restore::Outcome::Restored && sound) {
            ++status_.restoredFiles;
        }
        if (sound)
            job_.counters.AddFiles(1);
    });
}

Extraction::StoredCrc Extraction::CheckStoredCrc(uint32_t computed, uint32_t& stored) {
    if (readingAhead_) {
        if (!aheadCrcRead_)
            return StoredCrc::Missing;
        stored = aheadStoredCrc_;
        return stored == computed ? StoredCrc::Ok : StoredCrc::Differs;
    }
    uint8_t raw[4];
    if (ReadUpTo(archive_, raw, sizeof raw) != sizeof raw)
        return StoredCrc::Missing;
    stored = LoadLE32(raw);
    return stored == computed ? StoredCrc::Ok : StoredCrc::Differs;
}

bool Extraction::TestRecord(const RecordInfo& record) {
    job_.counters.SetFilePercent(0.0f);
    reporter_.SetFileBar(0);
    File nothing;  // never opened: the blocks are decoded and checked, not written
    bool writeFailed = false;
    uint32_t crc = 0xFFFFFFFFu;
    if (RestoreBlocks(record, nothing, writeFailed, crc) != Data::Ok)
        return PassBadFile(record, DamagedDataOf(record));
    job_.counters.SetFilePercent(100.0f);
    reporter_.SetFileBar(100);
    if (attribs_ & PKG_ATTR_CRC) {
        crc ^= 0xFFFFFFFFu;
        uint32_t stored = 0;
        switch (CheckStoredCrc(crc, stored)) {
            case StoredCrc::Ok:
                break;
            case StoredCrc::Missing:
                return PassBadFile(record, DamagedDataOf(record));
            case StoredCrc::Differs:
                return PassBadFile(record, BadCrcOf(record, crc, stored));
        }
    }
    ++status_.restoredFiles;
    return true;
}

bool Extraction::PassBadFile(const RecordInfo& record, const Message& message) {
    status_.damaged = true;
    reporter_.ReportMessage(message);
    if (!testOnly_)
        return false;  // an extraction, to a stream as well, stops at damage
    badFiles_.push_back(record.name);
    // The next record starts where this one's fields say; reading it checks that it does.
    if (readingAhead_)
        return !aheadOpen_ || SkipAhead();
    return archive_.Seek(record.NextRecord(attribs_));
}

bool Extraction::HandleRecord(const RecordInfo& record, const std::string& folder,
                              bool& overwriteAll) {
    handedOver_ = false;
    countedEnd_ = record.NextRecord(attribs_);
    if (job_.Cancelled()) {
        job_.Pause(1000);
        return false;
    }
    SetStatusText(&reporter_, record.name);

    if (!AdmitName(record.name, folder))
        return Skip(record);
    if (testOnly_ || toStream_)
        return TestRecord(record);
    const std::string fullPath = folder + record.name;
    if (!MakeFolders(record.name, folder, fullPath))
        return Skip(record);
    const std::string leaf = fullPath.substr(lastFolderMade_.size());
    const std::string folded = FoldedLastName(leaf);
    const Overwrite overwrite = DecideOverwrite(record, leaf, folded, overwriteAll);
    if (overwrite == Overwrite::Stop)
        return false;
    if (overwrite == Overwrite::Skip)
        return Skip(record);
    const bool exists = overwrite == Overwrite::Replace;
    if (lastFolder_ && HandOver(record, fullPath, lastFolder_, leaf, folded, exists)) {
        handedOver_ = true;
        return !holding_ || StreamRecord(record);
    }
    FinishRestores();
    return RestoreHere(record, fullPath, leaf, exists);
}

void Extraction::Refuse(MessageKind kind, const std::string& message) {
    FinishRestores();
    Report(kind, message);
    ++status_.failedFiles;
}

void Extraction::Refuse(const Message& message) {
    FinishRestores();
    reporter_.ReportMessage(message);
    ++status_.failedFiles;
}

bool Extraction::AdmitName(const std::string& name, const std::string& folder) {
    if (!StoredNameIsSafe(name, kNativeNameRules)) {
        Refuse(StoredNameMessage(MessageKind::Damaged, MessageId::UnsafeName, name));
        return false;
    }
    // Nothing is written by a test or to a stream: their paths are never made.
    if (!testOnly_ && !toStream_ && folder.size() + name.size() > kMaxNativePath) {
        Refuse(MessageKind::InputOutput, FormatText(kMsgPathTooLong, name.c_str()));
        return false;
    }
    return true;
}

bool Extraction::MakeFolders(const std::string& name, const std::string& folder,
                             const std::string& fullPath) {
    // Records of one folder follow each other: its folders are made once for the run of them.
    const std::string_view folderPart(fullPath.data(), fullPath.find_last_of("\\/") + 1);
    if (folderPart != lastFolderMade_) {
        // A restore in flight may be making a file where a folder is to be made.
        if (restorers_.Unapplied()) {
            for (size_t at = folder.size(); at < folderPart.size();) {
                const size_t end = folderPart.find_first_of("\\/", at);
                if (end == std::string::npos)
                    break;
                if (restorers_.Pending(FoldedLastName(folderPart.substr(0, end)))) {
                    FinishRestores();
                    break;
                }
                at = end + 1;
            }
        }
        lastFolder_ = FolderFor(name, folder, lastLink_);
        lastFolderMade_ = folderPart;
        // The extraction folder's handle is kept: it is as empty as it was only until a first
        // folder is made or entered, its own records' included.
        newNames_.Enter(lastFolder_ && lastFolder_->StartedEmpty() &&
                        (lastFolder_ != root_ || !folderEntered_));
        folderEntered_ = true;
        missesHere_ = 0;
    }
    if (lastLink_.empty())
        return true;
    // Nothing is ever written through a link: the record is refused, the others go on.
    Message refused = StoredNameMessage(MessageKind::Damaged, MessageId::LinkRefused, name);
    refused.second = lastLink_;
    Refuse(refused);
    ++status_.linksRefused;
    return false;
}

Extraction::Overwrite Extraction::DecideOverwrite(const RecordInfo& record, const std::string& leaf,
                                                  const std::string& folded, bool& overwriteAll) {
    if (restorers_.Unapplied() && restorers_.Pending(folded))
        FinishRestores();  // the same file twice: the second sees the first
    const bool exists = lastFolder_ && !newNames_.SurelyFree(folded) && lastFolder_->Has(leaf);
    if (!exists) {
        newNames_.Give(folded);
        if (lastFolder_ && !newNames_.Known() && ++missesHere_ == kMissesBeforeListing)
            ListFolder();
        return Overwrite::NewFile;
    }
    if (overwriteAll)
        return Overwrite::Replace;
    FinishRestores();
    ListRow incoming;
    incoming.storedName = record.name;
    incoming.size = record.dwFileSize;
    incoming.hasTime = (attribs_ & PKG_ATTR_TIMES) != 0;
    incoming.modified = record.ftLastWriteTime.Value();
    switch (reporter_.AskOverwriteWith(record.name, incoming)) {
        case OverwriteAnswer::Yes:
            return Overwrite::Replace;
        case OverwriteAnswer::YesToAll:
            overwriteAll = true;
            return Overwrite::Replace;
        case OverwriteAnswer::Cancel:
            return Overwrite::Stop;
        case OverwriteAnswer::No:
        case OverwriteAnswer::Closed:
        default:
            return Overwrite::Skip;
    }
}

bool Extraction::StopAtDamage(const Message& message) {
    status_.damaged = true;
    reporter_.ReportMessage(message);
    return false;
}

bool Extraction::RestoreHere(const RecordInfo& record, const std::string& fullPath,
                             const std::string& leaf, bool exists) {
    // An output that cannot be had is reported, and the data is still decoded and checked.
    Output out;
    out.place = lastFolder_;
    if (!out.place ||
        !temporary_.OpenOutput(*out.place, exists, out.file, out.tempName, out.unnamed)) {
        Report(MessageKind::InputOutput,
               WithReason(kMsgFailedOpenWrite, fullPath, out.file.LastError()));
        ++status_.failedFiles;
        out.tempName.clear();
    }
    job_.counters.SetFilePercent(0.0f);
    reporter_.SetFileBar(0);

    bool writeFailed = false;
    uint32_t crc = 0xFFFFFFFFu;
    if (RestoreBlocks(record, out.file, writeFailed, crc) != Data::Ok) {
        out.Discard();
        return StopAtDamage(DamagedDataOf(record));
    }
    job_.counters.SetFilePercent(100.0f);
    reporter_.SetFileBar(100);
    if (writeFailed) {
        const int error = out.file.LastError();
        out.Discard();
        out.tempName.clear();
        Report(MessageKind::InputOutput, WithReason(kMsgFailedWrite, fullPath, error));
        ++status_.failedFiles;
    }
    if ((attribs_ & PKG_ATTR_CRC) &&
        !RestoredCrcHolds(record, crc ^ 0xFFFFFFFFu, out, leaf, exists))
        return false;
    if (out.file.IsOpen()) {
        // Times a file system cannot keep are no reason to lose the restored data.
        if (attribs_ & PKG_ATTR_TIMES)
            (void)out.file.SetTimes(record.ftCreationTime, record.ftLastWriteTime);
        if (out.unnamed ? temporary_.PlaceUnnamed(out.file, *out.place, leaf)
                        : PlaceFile(out.file, *out.place, out.tempName, leaf, exists)) {
            ++status_.restoredFiles;
        } else {
            Report(MessageKind::InputOutput,
                   WithReason(kMsgFailedWrite, fullPath, out.file.LastError()));
            ++status_.failedFiles;
        }
    }
    // The next record starts here: after the CRC, or where the blocks end.
    return true;
}

bool Extraction::RestoredCrcHolds(const RecordInfo& record, uint32_t crc, Output& out,
                                  const std::string& leaf, bool exists) {
    uint32_t storedCrc = 0;
    const StoredCrc check = CheckStoredCrc(crc, storedCrc);
    if (check == StoredCrc::Missing) {
        out.Discard();
        return StopAtDamage(DamagedDataOf(record));
    }
    if (check == StoredCrc::Differs) {
        // A new file keeps what was restored; a file it was to replace is kept instead.
        if (!exists && out.file.IsOpen() && out.unnamed) {
            (void)temporary_.PlaceUnnamed(out.file, *out.place, leaf);
        } else if (!exists && out.file.IsOpen()) {
            out.file.Close();
            if (PlaceTemporary(*out.place, out.tempName, leaf))
                out.tempName.clear();
        }
        out.Discard();
        return StopAtDamage(BadCrcOf(record, crc, storedCrc));
    }
    return true;
}

bool RunExtraction(const ArchiveJob& job, const char* archive, const char* folder,
                   const char* password, int32_t passwordLength, JobReporter& reporter,
                   ExtractStatus* status, HeaderSeen* seen, bool testOnly) {
    ExtractStatus local;
    ExtractStatus& result = status ? *status : local;
    result = ExtractStatus();

    VeltraCipher cipher;
    File file;
    ArchiveHeader header;
    uint64_t archiveSize = 0;
    if (!OpenArchiveForReading(archive, password, passwordLength, reporter, file, cipher, header,
                               archiveSize, seen))
        return false;

    const bool selected = !testOnly && job.selectedOnly;
    const std::vector<uint64_t> chosen =
        selected ? reporter.SelectedPositions() : std::vector<uint64_t>();
    const uint32_t count = selected ? uint32_t(chosen.size()) : header.dwFileCount;
    reporter.SetFilesRange(count);
    job.counters.SetFiles(0);

    BufferedInput input(file);
    Extraction extraction(job, input, cipher, header, reporter, result, testOnly);
    if (!extraction.Prepare(header.dwEncryptAlgo, password, passwordLength)) {
        reporter.Report(MessageKind::NoMemory, kMsgNoMemory);
        return false;
    }
    reporter.SetActionText(testOnly ? kTextTesting : kTextExtracting);

    std::string target = folder ? folder : "";
    // A caller whose buffer had no room left for the separator must not see the names run on
    // into the folder's own name ("out" + "\\a.txt" is right, "out" + "a.txt" would not be).
    if (!target.empty() && !IsNameSeparator(target.back()))
        target += kPathSeparator;
    bool overwriteAll = job.overwriteExisting;
    // Every counted record handled: the archive must end where the last one does. A test names
    // every file that did not check clean at the end.
    auto finish = [&](bool handledAll) {
        if (handledAll && !selected && !job.Cancelled())
            extraction.CheckEnd(count, archiveSize);
        extraction.ReportBadFiles();
        return true;
    };
    uint32_t k = 0;
    for (; k < count; ++k) {
        const uint64_t position = selected ? chosen[k] : input.Position();
        if (selected && (!PossibleRecordPosition(position) || !input.Seek(position))) {
            result.damaged = true;
            reporter.Report(MessageKind::Damaged,
                            FormatText(kMsgBadPosition, std::to_string(position).c_str()));
            break;
        }

        RecordInfo record;
        uint32_t badValue = 0;
        const RecordStatus recordStatus =
            ReadRecordInfo(input, cipher, header.iPkgAttribs, archiveSize, record, badValue);
        if (!RecordReadable(recordStatus, selected, k, count, position, badValue, reporter, result))
            break;
        if (!selected && extraction.WorthReadingAhead(record) && input.Seek(position) &&
            extraction.StartReadAhead(count - k, archiveSize))
            return finish(extraction.RunAhead(k, count, target, overwriteAll));
        if (!extraction.HandleRecord(record, target, overwriteAll))
            break;
        job.counters.AddFiles(1);
        if (!selected && k + 1 < count && extraction.ReadsAheadOncePlacing() &&
            extraction.StartReadAhead(count - k - 1, archiveSize))
            return finish(extraction.RunAhead(k + 1, count, target, overwriteAll));
    }
    return finish(k == count);
}

}  // namespace

bool ExtractArchive(const ArchiveJob& job, const char* archive, const char* folder,
                    const char* password, int32_t passwordLength, JobReporter& reporter,
                    ExtractStatus* status, HeaderSeen* seen) {
    return RunExtraction(job, archive, folder, password, passwordLength, reporter, status, seen,
                         false);
}

bool TestArchive(const ArchiveJob& job, const char* archive, const char* password,
                 int32_t passwordLength, JobReporter& reporter, ExtractStatus* status,
                 HeaderSeen* seen) {
    return RunExtraction(job, archive, "", password, passwordLength, reporter, status, seen, true);
}

bool ExtractPackage(const char* archive, const char* folder, const char* password,
                    int32_t passwordLength, JobReporter& reporter, ExtractStatus* status) {
    HeaderSeen seen;
    const bool done = ExtractArchive(JobFromProcessValues(), archive, folder, password,
                                     passwordLength, reporter, status, &seen);
    StoreAlgorithmRead(seen);
    return done;
}

bool TestPackage(const char* archive, const char* password, int32_t passwordLength,
                 JobReporter& reporter, ExtractStatus* status) {
    HeaderSeen seen;
    const bool done = TestArchive(JobFromProcessValues(), archive, password, passwordLength,
                                  reporter, status, &seen);
    StoreAlgorithmRead(seen);
    return done;
}
