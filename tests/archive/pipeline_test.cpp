// The parallel block pipeline against the sequential path: the same archive bytes for every
// algorithm, option set and thread count, and the same files back.
#include "archive/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/archive_extractor.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive_fixture.h"
#include "codecs/veltra.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "reading_job.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string LastFolder(const ScratchDir& dir) {
    std::string path = dir.path();
    path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

// Date, time and thumbprint (offsets 20..156) differ between any two archives.
Bytes WithoutHeaderNoise(Bytes archive) {
    if (archive.size() >= 156)
        std::fill(archive.begin() + 20, archive.begin() + 156, 0);
    return archive;
}

// The trees of the comparisons: many small files (each a record of one block, where per-file
// work dominates), large files on and off block edges, and both mixed with compressible and
// incompressible data.
struct Corpus {
    std::string name;
    std::vector<std::pair<std::string, Bytes>> files;
};

std::vector<Corpus> Corpora() {
    Corpus small{"many small files", {}};
    for (int i = 0; i < 300; ++i) {
        const size_t size = size_t(i * 37 % 3000);
        std::string name = "d";
        name += std::to_string(i % 7);
        name += "/f";
        name += std::to_string(i);
        small.files.emplace_back(
            name, i % 3 ? TextBytes(size, uint64_t(i)) : RandomBytes(size, uint64_t(i)));
    }
    Corpus large{"large files",
                 {{"edge.bin", RandomBytes(2 * kBlockSize, 1)},
                  {"text.txt", TextBytes(3 * kBlockSize + 12345, 2)},
                  {"mixed.bin", BinaryBytes(kBlockSize + 1, 3)}}};
    Corpus mixed{"mixed tree", {}};
    for (int i = 0; i < 40; ++i)
        mixed.files.emplace_back(std::string("s/").append(std::to_string(i)).append(".txt"),
                                 TextBytes(size_t(i * 101), 9));
    mixed.files.emplace_back("big/noise.bin", RandomBytes(kBlockSize + 999, 4));
    mixed.files.emplace_back("big/empty", Bytes());
    mixed.files.emplace_back("big/text.txt", TextBytes(2 * kBlockSize - 5, 5));
    // Small blocks share a slot until it holds a batch or has no room left: files that fill one by
    // their bytes, sizes on both sides of the small-block edge, and short tails of large files
    // among small files.
    Corpus batches{"batch edges", {}};
    for (int i = 0; i < 24; ++i) {
        const size_t size = i % 4 == 3 ? size_t(i) : 60000 + size_t(i) * 211;
        batches.files.emplace_back("a/" + std::to_string(i),
                                   i % 2 ? TextBytes(size, uint64_t(i)) : RandomBytes(size, 7));
    }
    const size_t edge = 64 << 10;
    batches.files.emplace_back("b/below", TextBytes(edge - 1, 10));
    batches.files.emplace_back("b/at", TextBytes(edge, 11));
    batches.files.emplace_back("b/tail-below", TextBytes(kBlockSize + edge - 1, 12));
    batches.files.emplace_back("b/tail-1", RandomBytes(kBlockSize + 1, 13));
    batches.files.emplace_back("b/tiny", TextBytes(5, 14));
    batches.files.emplace_back("b/tail-at", TextBytes(kBlockSize + edge, 15));
    return {small, large, mixed, batches};
}

class Pipeline : public ::testing::Test {
  protected:
    ScratchDir out;
};

// A thread count is cut to what can help; the blocks in flight follow the processors.
TEST(WorkerThreadsTest, CountsPastWhatHelpsAreCut) {
    const uint32_t usable = std::max(UsableProcessors(), 1u);
    EXPECT_EQ(HelpfulWorkerThreads(), std::min(4 * usable, 256u));
    EXPECT_EQ(ResolveWorkerThreads(1), 1u);
    EXPECT_EQ(ResolveWorkerThreads(1024), HelpfulWorkerThreads());
    EXPECT_EQ(ResolveWorkerThreads(0), std::min(usable, 256u));
    EXPECT_EQ(BusyWorkers(1), 1u);
    EXPECT_EQ(BusyWorkers(1024), usable);
    EXPECT_EQ(BusyWorkers(HelpfulWorkerThreads()), usable);
}

TEST(VeltraKeystreamTest, AddsAndRemovesTheContextsKeystream) {
    const std::string password = "keystream password";
    VeltraCipher cipher;
    ASSERT_TRUE(SetUpMetadataCipher(cipher, password.c_str(), int32_t(password.size())));
    VeltraKeystream keystream;
    ASSERT_TRUE(keystream.Generate(cipher, 4099));
    for (uint32_t length : {0u, 1u, 7u, 8u, 9u, 4099u}) {
        const Bytes plain = RandomBytes(length, length);
        Bytes expected(length), data = plain;
        cipher.Encrypt(plain.data(), expected.data(), int32_t(length));
        keystream.Encrypt(data.data(), length);
        EXPECT_EQ(data, expected) << length;
        keystream.Decrypt(data.data(), length);
        EXPECT_EQ(data, plain) << length;
    }
}

TEST_F(Pipeline, ArchivesAreByteForByteThoseOfTheSequentialPath) {
    struct Options {
        uint32_t algorithm;
        int32_t attribs;
        int32_t level;
    };
    const Options optionSets[] = {
        {ALGO_VELTRA, 0x37, 0},   {ALGO_RIJNDAEL, 0x37, 0}, {ALGO_BLOWFISH, 0x37, 3},
        {ALGO_SIMPLE, 0x37, 0},   {ALGO_RIJNDAEL, 0x00, 0}, {ALGO_VELTRA, 0x05, 1},
        {ALGO_BLOWFISH, 0x32, 0}, {ALGO_SIMPLE, 0x03, 2},
    };
    for (const Corpus& corpus : Corpora()) {
        ScratchDir src;
        for (const auto& [name, bytes] : corpus.files)
            src.Write(name, bytes);
        for (const Options& o : optionSets) {
            PackOptions options;
            options.algorithm = o.algorithm;
            options.attribs = o.attribs;
            options.level = o.level;
            Bytes reference;
            // Walked first or walked while packed, the same bytes.
            for (bool walking : {false, true}) {
                for (int32_t threads : {1, 2, 8}) {
                    options.threads = uint32_t(threads);
                    options.walkWhilePacking = walking;
                    RecordingReporter reporter;
                    const std::string archive = out / "p.tlk";
                    ASSERT_TRUE(PackFolder(src.path(), archive, options, &reporter));
                    EXPECT_TRUE(reporter.messages.empty());
                    EXPECT_EQ(JobProgress.load(), int32_t(corpus.files.size()));
                    const Bytes bytes = WithoutHeaderNoise(ReadWholeFile(archive));
                    if (threads == 1 && !walking)
                        reference = bytes;
                    else
                        EXPECT_TRUE(bytes == reference)
                            << corpus.name << ", algorithm " << o.algorithm << ", options "
                            << o.attribs << ", " << threads << " threads"
                            << (walking ? ", walked while packed" : "");
                }
            }
        }
    }
}

TEST_F(Pipeline, AppendingGivesTheSameBytesAtEveryThreadCount) {
    ScratchDir src;
    const Corpus corpus = Corpora()[2];
    std::vector<std::string> first, second;
    for (size_t i = 0; i < corpus.files.size(); ++i) {
        src.Write(corpus.files[i].first, corpus.files[i].second);
        (i % 2 ? second : first).push_back(corpus.files[i].first);
    }
    PackOptions options;
    options.algorithm = ALGO_RIJNDAEL;
    ASSERT_TRUE(PackFiles(src.path(), first, out / "base.tlk", options));
    const Bytes base = ReadWholeFile(out / "base.tlk");
    Bytes reference;
    for (int32_t threads : {1, 2, 8}) {
        options.threads = uint32_t(threads);
        WriteWholeFile(out / "a.tlk", base);
        ASSERT_TRUE(PackFiles(src.path(), second, out / "a.tlk", options, true));
        const Bytes bytes = ReadWholeFile(out / "a.tlk");
        if (threads == 1)
            reference = bytes;
        else
            EXPECT_TRUE(bytes == reference) << threads << " threads";
    }
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(out / "a.tlk", options.password, parsed)) << parsed.error;
    EXPECT_EQ(parsed.records.size(), corpus.files.size());
}

// What an extraction did, for comparing two runs: its result, status, messages and the files it
// left.
struct Outcome {
    bool result = false;
    bool damaged = false;
    uint32_t failed = 0, restored = 0;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, Bytes>> files;
    bool operator==(const Outcome&) const = default;
};

// How an extraction meets the archive: restoring into an empty folder, restoring where some
// files exist (the overwrite question goes unanswered, so their records are passed by unread),
// or testing.
enum class Way { Extract, ExtractOverExisting, Test };
const char* const kWayNames[] = {"Extract", "ExtractOverExisting", "Test"};

void PrintTo(Way way, std::ostream* os) {
    *os << kWayNames[int(way)];
}

Outcome ExtractInto(const std::string& archive, const std::string& password, int32_t threads,
                    Way way = Way::Extract, const std::vector<std::string>& existing = {}) {
    ReadingJob read(threads);
    ScratchDir target;
    if (way == Way::ExtractOverExisting) {
        for (const std::string& name : existing)
            target.Write(name, "old");
    }
    RecordingReporter reporter;
    ExtractStatus status;
    Outcome o;
    o.result = way == Way::Test
                   ? TestArchive(read.job, archive.c_str(), password.c_str(),
                                 int32_t(password.size()), reporter, &status)
                   : ExtractArchive(read.job, archive.c_str(), target.path().c_str(),
                                    password.c_str(), int32_t(password.size()), reporter, &status);
    o.damaged = status.damaged;
    o.failed = status.failedFiles;
    o.restored = status.restoredFiles;
    for (const auto& m : reporter.messages)
        o.messages.push_back(m.text);
    for (const std::string& file : target.ListFiles()) {
        // Temporary names are random; only their presence counts.
        const bool temporary = file.find("~tl") != std::string::npos;
        o.files.emplace_back(temporary ? "~tl" : file, temporary ? Bytes() : target.Read(file));
    }
    return o;
}

TEST_F(Pipeline, ExtractionRestoresEveryCorpusAtEveryThreadCount) {
    for (const Corpus& corpus : Corpora()) {
        ScratchDir src;
        for (const auto& [name, bytes] : corpus.files)
            src.Write(name, bytes);
        for (uint32_t algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
            PackOptions options;
            options.algorithm = algorithm;
            ASSERT_TRUE(PackFolder(src.path(), out / "x.tlk", options));
            for (int32_t threads : {1, 2, 8}) {
                const Outcome o = ExtractInto(out / "x.tlk", options.password, threads);
                EXPECT_TRUE(o.result && !o.damaged && o.failed == 0 && o.messages.empty());
                ASSERT_EQ(o.files.size(), corpus.files.size()) << corpus.name;
                std::vector<std::pair<std::string, Bytes>> expected;
                for (const auto& [name, bytes] : corpus.files)
                    expected.emplace_back(LastFolder(src) + "/" + name, bytes);
                std::sort(expected.begin(), expected.end());
                EXPECT_TRUE(o.files == expected)
                    << corpus.name << ", algorithm " << algorithm << ", " << threads << " threads";
            }
        }
    }
}

// Damage anywhere (a flipped byte, or the archive cut short) has the same effect whatever the
// thread count: the same messages, the same files restored, the same status, also when records
// are passed by (damage there goes unseen) and when the archive is only tested. The first
// records are tiny, so that a test meets damage both before and after it starts reading ahead.
// One case per cipher and way, so that the cases run side by side.
class DamagedArchive : public ::testing::TestWithParam<std::tuple<uint32_t, Way>> {
  protected:
    ScratchDir out;
};

TEST_P(DamagedArchive, GivesTheSameOutcomeAtEveryThreadCount) {
    const auto [algorithm, way] = GetParam();
    ScratchDir src;
    src.Write("0.txt", TextBytes(10, 5));
    src.Write("1.txt", TextBytes(40, 6));
    src.Write("a.txt", TextBytes(5000, 1));
    src.Write("big.bin", BinaryBytes(3 * kBlockSize + 100, 2));
    src.Write("noise.bin", RandomBytes(2 * kBlockSize, 3));
    src.Write("z.txt", TextBytes(700, 4));
    const std::vector<std::string> existing = {LastFolder(src) + "/a.txt",
                                               LastFolder(src) + "/big.bin"};
    PackOptions options;
    options.algorithm = algorithm;
    ASSERT_TRUE(PackFolder(src.path(), out / "d.tlk", options));
    const Bytes sound = ReadWholeFile(out / "d.tlk");
    const Outcome passing =
        ExtractInto(out / "d.tlk", options.password, 8, Way::ExtractOverExisting, existing);
    EXPECT_TRUE(passing.restored == 4 && passing.failed == 0 && !passing.damaged);
    // Places spread over the archive, and the framing of every record's first and last block
    // (what decides where the next record starts).
    std::vector<size_t> places;
    for (size_t k = 1; k < 24; ++k)
        places.push_back(kHeaderSize + (sound.size() - kHeaderSize) * k / 24);
    ParsedArchive parsed;
    ASSERT_TRUE(ParseArchive(out / "d.tlk", options.password, parsed)) << parsed.error;
    for (const ParsedRecord& record : parsed.records) {
        for (const ParsedBlock* block : {&record.blocks.front(), &record.blocks.back()}) {
            places.push_back(size_t(block->offset));
            places.push_back(size_t(block->offset) + 1);
        }
    }
    for (size_t at : places) {
        for (bool cut : {false, true}) {
            Bytes damaged = sound;
            if (cut)
                damaged.resize(at);
            else
                damaged[at] ^= 0x40;
            WriteWholeFile(out / "damaged.tlk", damaged);
            const Outcome one =
                ExtractInto(out / "damaged.tlk", options.password, 1, way, existing);
            for (int32_t threads : {2, 8}) {
                EXPECT_TRUE(ExtractInto(out / "damaged.tlk", options.password, threads, way,
                                        existing) == one)
                    << (cut ? "cut at " : "flip at ") << at << ", " << threads << " threads";
            }
        }
    }
}

std::string DamageCaseName(const ::testing::TestParamInfo<std::tuple<uint32_t, Way>>& info) {
    return std::string(std::get<0>(info.param) == ALGO_VELTRA ? "Veltra" : "Rijndael") +
           kWayNames[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Pipeline, DamagedArchive,
                         ::testing::Combine(::testing::Values(ALGO_VELTRA, ALGO_RIJNDAEL),
                                            ::testing::Values(Way::Extract,
                                                              Way::ExtractOverExisting, Way::Test)),
                         DamageCaseName);

// Records restored beside the extraction's thread against the sequential path, where the outcome
// of one depends on another or on what is in the way: failures among successes, the same name
// twice (the second must see the first, and ask), a file and a folder of one name, and a cancel
// with restores in flight. Messages, questions, counters and files must be those of one thread.
struct Restoring {
    bool result = false, damaged = false;
    uint32_t failed = 0, restored = 0;
    int64_t progress = 0;
    size_t messages = 0, asked = 0;
    std::vector<std::string> events;  // messages and questions in the order they came
    std::vector<std::pair<std::string, Bytes>> files;
    size_t temporaries = 0;
    bool operator==(const Restoring&) const = default;
};

// Keeps messages and questions in one list, and asks for a cancel while the status line shows
// the record `cancelAt` (counted from 1).
class EventReporter : public RecordingReporter {
  public:
    void SetStatusText(const std::string& text) override {
        RecordingReporter::SetStatusText(text);
        if (int(statuses.size()) == cancelAt)
            *cancel = CancelRequested;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        RecordingReporter::ShowMessage(text, icon);
        events.push_back(text);
    }
    OverwriteAnswer AskOverwrite(const std::string& storedName) override {
        events.push_back("asked for " + storedName);
        return RecordingReporter::AskOverwrite(storedName);
    }
    int cancelAt = 0;
    std::atomic<int32_t>* cancel = nullptr;  // the job's cancel word
    std::vector<std::string> events;
};

using Files = std::vector<std::pair<std::string, Bytes>>;

struct RestoreCase {
    const char* label = "";
    Files first = {}, appended = {};  // packed from one folder, then added from another
    std::vector<std::string> folders = {}, existing = {};  // in the output folder beforehand
    bool overwriteAll = false;
    std::vector<OverwriteAnswer> answers = {};
    int cancelAt = 0;
    size_t cutInRecord = 0;  // when not 0: the archive ends 3 bytes into that record
    // Damage done to the archive's bytes, where the parsed archive says.
    std::function<void(Bytes&, const ParsedArchive&)> damage = nullptr;
    // What the sequential run must show, so that each case does meet what it is about.
    uint32_t failed = 0, restored = 0;
    size_t asked = 0;
};

// Packs `files` from a folder of their own named "t", so that they are stored as "\t\<name>"
// whichever folder they came from (a new archive keeps the root's name, an append does not).
void PackFrom(const Files& files, const std::string& archive, bool append) {
    ScratchDir src;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        src.Write("t/" + name, bytes);
        names.push_back(append ? "t/" + name : name);
    }
    std::string root = src.path();
    root.pop_back();
    ASSERT_TRUE(PackFiles(append ? root : src / "t", names, archive, PackOptions(), append));
}

Restoring RestoreWith(const RestoreCase& c, const std::string& archive, int32_t threads) {
    ReadingJob read(threads);
    read.job.overwriteExisting = c.overwriteAll;
    ScratchDir target;
    for (const std::string& folder : c.folders)
        CreateFolderPath((target / ("t/" + folder + "/")).c_str());
    for (const std::string& name : c.existing)
        target.Write("t/" + name, "old");
    EventReporter reporter;
    reporter.cancelAt = c.cancelAt;
    reporter.cancel = &read.state;
    reporter.overwriteAnswers.assign(c.answers.begin(), c.answers.end());
    ExtractStatus status;
    const std::string password = PackOptions().password;
    Restoring r;
    r.result = ExtractArchive(read.job, archive.c_str(), target.path().c_str(), password.c_str(),
                              int32_t(password.size()), reporter, &status);
    r.damaged = status.damaged;
    r.failed = status.failedFiles;
    r.restored = status.restoredFiles;
    r.progress = read.files;
    // Messages name full paths: the output folder differs from run to run.
    r.messages = reporter.messages.size();
    r.asked = reporter.askedFor.size();
    for (std::string text : reporter.events) {
        const size_t at = text.find(target.path());
        if (at != std::string::npos)
            text.replace(at, target.path().size(), "<out>/");
        r.events.push_back(text);
    }
    for (const std::string& file : target.ListFiles()) {
        if (file.find("~tl") != std::string::npos)
            ++r.temporaries;
        else
            r.files.emplace_back(file, target.Read(file));
    }
    return r;
}

TEST_F(Pipeline, RestoresBesideTheExtractionsThreadGiveTheSequentialOutcome) {
    using A = OverwriteAnswer;
    Files many, twice, again;
    for (int i = 0; i < 60; ++i) {
        const std::string folder = i < 40 ? "d/" : i < 50 ? "e/" : "z/";
        many.emplace_back(folder + "f" + std::to_string(i), TextBytes(size_t(i * 53 % 4000), i));
    }
    many.emplace_back("d/big", BinaryBytes(2 * kBlockSize + 5, 1));  // restored in order, here
    many.emplace_back("d/empty", Bytes());
    for (int i = 0; i < 5; ++i) {
        twice.emplace_back("n/f" + std::to_string(i), TextBytes(size_t(100 + i), 1));
        again.emplace_back("n/f" + std::to_string(i), TextBytes(size_t(200 + i), 2));
    }
    again.emplace_back("n/F3", TextBytes(50, 3));  // another file where case counts
    Files files;
    for (int i = 0; i < 20; ++i)
        files.emplace_back("p/s" + std::to_string(i), TextBytes(size_t(10 + i), 4));
    files.emplace_back("p/x", TextBytes(10, 5));
    files.emplace_back("r/x/inner.txt", TextBytes(10, 6));
    const Files folders = {{"p/x/inner.txt", TextBytes(20, 7)}, {"r/x", TextBytes(20, 8)}};
    // Where names differ only in case the second meets the first (a question more).
    const uint32_t folds = kNativeNameRules == NameRules::Windows ? 1 : 0;

    std::vector<RestoreCase> cases = {
        // Folders where files go (the move in place fails), a file where a folder goes (every
        // open in it fails), files replaced.
        {.label = "failures among restores",
         .first = many,
         .folders = {"d/f5", "d/f17", "d/f33", "z/f59"},
         .existing = {"e", "d/f10", "d/f11"},
         .overwriteAll = true,
         .failed = 14,
         .restored = 48},
        // The question for z/f51 comes right after the failures in e/.
        {.label = "questions among failures",
         .first = many,
         .folders = {"d/f5", "z/f51"},
         .existing = {"e", "d/f10"},
         .answers = {A::Yes, A::Yes, A::Yes},
         .failed = 12,
         .restored = 50,
         .asked = 3},
        // The damage is reported after the failures before it.
        {.label = "failures, then a damaged record",
         .first = many,
         .existing = {"e"},
         .cutInRecord = 50,
         .failed = 10,
         .restored = 40},
        {.label = "the same names twice, asked",
         .first = twice,
         .appended = again,
         .answers = {A::No, A::Yes, A::Yes, A::No, A::Yes},
         .restored = 9 - folds,
         .asked = 5 + folds},
        {.label = "the same names twice, replaced",
         .first = twice,
         .appended = again,
         .overwriteAll = true,
         .restored = 11},
        {.label = "a file and a folder of one name",
         .first = files,
         .appended = folders,
         .failed = 1,
         .restored = 22,
         .asked = 1},
        {.label = "a file and a folder of one name, replaced",
         .first = files,
         .appended = folders,
         .overwriteAll = true,
         .failed = 2,
         .restored = 22},
    };
    for (int at : {1, 2, 9, 25, 41, 62})
        cases.push_back(
            {.label = "cancel", .first = many, .cancelAt = at, .restored = uint32_t(at)});

    // Records of several blocks go to the restorers too, each streamed to one of them while the
    // next ones are read: compressed (even) and stored (odd) ones among small files, their
    // checks failing in each way a block or the CRC can.
    Files large;
    for (int i = 0; i < 6; ++i) {
        large.emplace_back("b/s" + std::to_string(i), TextBytes(size_t(100 + i), uint64_t(i)));
        large.emplace_back("b/big" + std::to_string(i),
                           i % 2 ? RandomBytes(2 * kBlockSize + size_t(i) * 999, uint64_t(i))
                                 : TextBytes(3 * kBlockSize + size_t(i), uint64_t(i)));
    }
    // Record 2i + 1 is b/big<i>.
    auto cutInBlock = [](size_t record, size_t block) {
        return [=](Bytes& bytes, const ParsedArchive& parsed) {
            bytes.resize(size_t(parsed.records.at(record).blocks.at(block).dataOffset) + 100);
        };
    };
    auto flipInBlock = [](size_t record, size_t block) {
        return [=](Bytes& bytes, const ParsedArchive& parsed) {
            bytes.at(size_t(parsed.records.at(record).blocks.at(block).dataOffset) + 10) ^= 0x40;
        };
    };
    auto cutBeforeCrc = [](size_t record) {
        return [=](Bytes& bytes, const ParsedArchive& parsed) {
            bytes.resize(size_t(parsed.records.at(record).blocksEnd) + 2);
        };
    };
    const std::vector<RestoreCase> streamed = {
        // A folder where big1 goes (its move in place fails), files replaced.
        {.label = "large files among failures",
         .first = large,
         .folders = {"b/big1"},
         .existing = {"b/big3", "b/s2"},
         .overwriteAll = true,
         .failed = 1,
         .restored = 11},
        {.label = "a large file asked for",
         .first = large,
         .existing = {"b/big2", "b/big4"},
         .answers = {A::No, A::Yes},
         .restored = 11,
         .asked = 2},
        {.label = "a large record cut in its second block",
         .first = large,
         .damage = cutInBlock(5, 1),
         .restored = 5},
        {.label = "failures, then a large record cut in its third block",
         .first = large,
         .folders = {"b/big1"},
         .overwriteAll = true,
         .damage = cutInBlock(9, 2),
         .failed = 1,
         .restored = 8},
        {.label = "a new large file whose CRC differs is kept",
         .first = large,
         .damage = flipInBlock(3, 1),
         .restored = 3},
        {.label = "an old file stays where the new one's CRC differs",
         .first = large,
         .existing = {"b/big1"},
         .overwriteAll = true,
         .damage = flipInBlock(3, 0),
         .restored = 3},
        {.label = "a large record without its CRC",
         .first = large,
         .damage = cutBeforeCrc(7),
         .restored = 7},
    };
    cases.insert(cases.end(), streamed.begin(), streamed.end());
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", cancel at " + std::to_string(c.cancelAt));
        RemoveFile(out / "r.tlk");
        PackFrom(c.first, out / "r.tlk", false);
        if (!c.appended.empty())
            PackFrom(c.appended, out / "r.tlk", true);
        if (c.cutInRecord || c.damage) {
            ParsedArchive parsed;
            ASSERT_TRUE(ParseArchive(out / "r.tlk", PackOptions().password, parsed));
            Bytes bytes = ReadWholeFile(out / "r.tlk");
            if (c.cutInRecord)
                bytes.resize(size_t(parsed.records.at(c.cutInRecord).info.position) + 3);
            if (c.damage)
                c.damage(bytes, parsed);
            WriteWholeFile(out / "r.tlk", bytes);
        }
        const Restoring one = RestoreWith(c, out / "r.tlk", 1);
        EXPECT_TRUE(one.result && one.temporaries == 0);
        EXPECT_EQ(one.damaged, c.cutInRecord != 0 || c.damage != nullptr);
        EXPECT_EQ(one.failed, c.failed);
        EXPECT_EQ(one.restored, std::min(c.restored, uint32_t(c.cancelAt ? c.cancelAt : 1000)));
        EXPECT_EQ(one.asked, c.asked);
        EXPECT_EQ(one.messages, one.failed + (one.damaged ? 1 : 0));
        for (int32_t threads : {2, 4, 8, 12, 16}) {  // two or three restorer threads from 8 on
            const Restoring more = RestoreWith(c, out / "r.tlk", threads);
            EXPECT_TRUE(more == one) << threads << " threads";
            EXPECT_EQ(more.events, one.events) << threads << " threads";
        }
    }
}

// An extraction folder empty at the start needs no lookup for the names it is given, and must
// still meet each name's second coming; one that holds a name meets that name as well.
TEST_F(Pipeline, AnEmptyExtractionFolderStillMeetsEachNameTwice) {
    ScratchDir src;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(std::string("f").append(std::to_string(i)));
    RemoveFile(out / "r.tlk");
    for (int round = 1; round <= 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            src.Write("t/" + names[i], TextBytes(20 + i, round));
        // Added from "t" itself: stored at the top ("\f0"), extracted into the folder itself.
        ASSERT_TRUE(PackFiles(src / "t", names, out / "r.tlk", PackOptions(), true));
    }
    const std::string password = PackOptions().password;
    for (const bool holdsOne : {false, true}) {
        for (const int32_t threads : {1, 16}) {
            SCOPED_TRACE(std::to_string(threads) + (holdsOne ? " threads, f7 there" : " threads"));
            ReadingJob read(threads);
            ScratchDir target;
            if (holdsOne)
                target.Write("f7", "old");
            RecordingReporter reporter;  // every question closed: the file there is kept
            ExtractStatus status;
            ASSERT_TRUE(ExtractArchive(read.job, (out / "r.tlk").c_str(), target.path().c_str(),
                                       password.c_str(), int32_t(password.size()), reporter,
                                       &status));
            EXPECT_EQ(reporter.askedFor.size(), names.size() + (holdsOne ? 1 : 0));
            EXPECT_EQ(target.Read("f3"), TextBytes(23, 1));
            const Bytes old = {'o', 'l', 'd'};
            EXPECT_EQ(target.Read("f7"), holdsOne ? old : TextBytes(27, 1));
        }
    }
}

}  // namespace
