// Secrets: no message of any operation (success, refusal, damage, failed writes, command-line
// errors) carries the password or key material, and no heap block that the operations release
// still holds the password or a key stretched from it. This program replaces the global
// operator delete and, through -Wl,--wrap=free, the C library's free for the code linked into
// it, and scans every released block while a scan is on.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/cmdline.h"
#include "archive/archive_extractor.h"
#include "archive/archive_reader.h"
#include "archive/job_values.h"
#include "archive_fixture.h"
#include "codecs/key_stretch.h"
#include "fault_injection.h"
#include "platform/fs.h"
#include "recording_reporter.h"
#include "scratch_dir.h"
#include "test_data.h"

extern "C" void __real_free(void* p);

namespace {

// Long enough that no string keeps it inside its own object.
const std::string kSecret = "Tr0ub4dor&3-horse-battery-staple-2718";

struct Needle {
    std::string what;
    std::vector<uint8_t> bytes;
};

std::atomic<bool> scanning{false};
std::mutex foundLock;
std::vector<std::string> found;
std::vector<Needle> needles;

void Scan(void* p) {
    if (!p || !scanning.load(std::memory_order_relaxed))
        return;
    const size_t size = malloc_usable_size(p);
    for (const Needle& n : needles) {
        if (size >= n.bytes.size() && memmem(p, size, n.bytes.data(), n.bytes.size())) {
            std::lock_guard<std::mutex> guard(foundLock);
            found.push_back(n.what + " in a released block of " + std::to_string(size) + " bytes");
        }
    }
}

}  // namespace

extern "C" void __wrap_free(void* p) {
    Scan(p);
    __real_free(p);
}

void* operator new(size_t size) {
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    Scan(p);
    __real_free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}

namespace {

class SecretsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        JobPausesSkipped = true;
        OverwriteExisting = true;
        dir_.Write("src/a.txt", TextBytes(700000, 1));
        dir_.Write("src/b.bin", RandomBytes(3000, 2));
        needles.clear();
        needles.push_back({"the password", std::vector<uint8_t>(kSecret.begin(), kSecret.end())});
        // A key fragment of 16 bytes: long enough never to occur by chance.
        for (int32_t length : {32, 56, 1024}) {
            std::vector<uint8_t> key(static_cast<size_t>(length));
            ASSERT_TRUE(StretchKey(reinterpret_cast<const uint8_t*>(kSecret.data()), key.data(),
                                   int32_t(kSecret.size()), length));
            needles.push_back({"the " + std::to_string(length) + "-byte key",
                               std::vector<uint8_t>(key.begin(), key.begin() + 16)});
        }
        found.clear();
    }
    void TearDown() override {
        scanning = false;
        RunState = Idle;
    }

    // Every message must be free of the password and of the keys, in bytes and in hex.
    void ExpectClean(const RecordingReporter& r, const std::string& label) {
        for (const auto& m : r.messages) {
            for (const Needle& n : needles) {
                EXPECT_EQ(m.text.find(std::string(n.bytes.begin(), n.bytes.begin() + 8)),
                          std::string::npos)
                    << label << ": " << n.what << " in " << m.text;
                const std::string hex = ToHex(n.bytes.data(), 4);
                EXPECT_EQ(m.text.find(hex), std::string::npos) << label << ": " << m.text;
            }
        }
        messages_ += r.messages.size();
    }

    ScratchDir dir_;
    size_t messages_ = 0;
};

TEST_F(SecretsTest, MessagesAndReleasedMemoryHoldNoSecret) {
    const std::string folder = dir_ / "out/";
    PackOptions options;
    options.password = kSecret;
    // The test's own copies exist before the scans, so that only the operations' releases count.
    const std::string other = kSecret + "x";
    for (uint32_t algorithm = 0; algorithm < 4; ++algorithm) {
        SCOPED_TRACE(algorithm);
        options.algorithm = algorithm;
        const std::string archive = dir_ / ("arc" + std::to_string(algorithm) + ".tlk");
        const int32_t length = int32_t(kSecret.size());
        for (int32_t threads : {1, 0}) {
            WorkerThreads = threads;
            scanning = true;
            RecordingReporter pack, append, list, extract, test, wrong, damaged, full;
            RemoveFile(archive);
            EXPECT_TRUE(PackFiles(dir_ / "src", {"a.txt"}, archive, options, false, &pack));
            EXPECT_TRUE(PackFiles(dir_ / "src", {"b.bin"}, archive, options, true, &append));
            RunState = Listing;
            EXPECT_TRUE(ListPackage(archive.c_str(), kSecret.c_str(), length, list));
            RunState = ExtractAll;
            EXPECT_TRUE(
                ExtractPackage(archive.c_str(), folder.c_str(), kSecret.c_str(), length, extract));
            EXPECT_TRUE(TestPackage(archive.c_str(), kSecret.c_str(), length, test));
            EXPECT_FALSE(
                ExtractPackage(archive.c_str(), folder.c_str(), other.c_str(), length + 1, wrong));
            // A damaged copy: the data of the first record, then a failed write of an append.
            std::vector<uint8_t> bytes = ReadWholeFile(archive);
            bytes[bytes.size() / 2] ^= 0x40;
            WriteWholeFile(dir_ / "damaged.tlk", bytes);
            (void)ExtractPackage((dir_ / "damaged.tlk").c_str(), folder.c_str(), kSecret.c_str(),
                                 length, damaged);
            {
                ScopedFaults faults({archive, int64_t(ReadWholeFile(archive).size()) + 10});
                EXPECT_FALSE(PackFiles(dir_ / "src", {"a.txt"}, archive, options, true, &full));
            }
            RunState = Idle;
            scanning = false;
            for (auto* r : {&pack, &append, &list, &extract, &test, &wrong, &damaged, &full})
                ExpectClean(*r, "algorithm " + std::to_string(algorithm));
        }
    }
    WorkerThreads = 0;
    EXPECT_GE(messages_, 16u);  // the refusals above did report
    for (const std::string& f : found)
        ADD_FAILURE() << "archive operations: " << f;
}

TEST_F(SecretsTest, CommandLineReleasesNoPassword) {
    const std::string text = "tessellock /Decrypt /Source:a.tlk /Password" + kSecret;
    const std::string longText = "tessellock /Password" + std::string(1100, 'q') + kSecret;
    scanning = true;
    {
        CmdLine cmd;
        ASSERT_TRUE(cmd.Split(text.c_str(), nullptr, false));
        const CommandRequest request = InterpretCommandLine(cmd);
        EXPECT_EQ(request.Error.find(kSecret.substr(0, 8)), std::string::npos);
        // A password too long for its buffer is refused without being quoted.
        CmdLine tooLong;
        ASSERT_TRUE(tooLong.Split(longText.c_str(), nullptr, false));
        const CommandRequest refused = InterpretCommandLine(tooLong);
        EXPECT_FALSE(refused.Error.empty());
        EXPECT_EQ(refused.Error.find("qqqq"), std::string::npos) << refused.Error;
    }
    scanning = false;
    std::memset(Password, 0, sizeof Password);
    for (const std::string& f : found)
        ADD_FAILURE() << "command line: " << f;
}

}  // namespace
