/*
 * Checks the Rijndael cipher with 32-byte blocks against known answers and compares its portable,
 * AES-NI and VAES paths with each other. A path is chosen by overriding the shared processor
 * features, which the parameterised fixture does around each test body, skipping paths the
 * processor cannot run. Key set-up fills a context for one direction and returns 0 on success,
 * whereas the block and piece calls return nonzero on success, so the checks on the two kinds of
 * call are opposite. Later tests cover the context itself: its direction marks, wiping, rejected
 * key lengths and use under another path than the one that set it up.
 */
#include "codecs/rijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codecs/cpu_features.h"
#include "test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The piece test indexes this list modulo 5, and the known-answer test demands exactly this set of
// lengths, so a new length needs changes in both the index and the vectors.
constexpr uint32_t kKeyLengths[] = {16, 20, 24, 28, 32};

// Vaes: the 256-bit rounds, both directions.
enum class Path { Portable, AesNi, Vaes };

// The names are indexed by the enum's value, so both lists must keep the same order. GoogleTest
// accepts only letters, digits and underscores here.
std::string PathName(const testing::TestParamInfo<Path>& info) {
    static const char* const kNames[] = {"Portable", "AesNi", "Vaes"};
    return kNames[int(info.param)];
}

bool HasAesNi(const CpuFeatures& f) {
    return f.aesni && f.ssse3 && f.sse41;
}

// Reads the features in force now, not those of the bare processor: while a ScopedPath for
// Portable is alive, this returns false for the other two paths. Vaes needs the whole AES-NI set
// as well as its own flag.
bool Has(Path path) {
    const CpuFeatures& f = GetCpuFeatures();
    return path == Path::Portable || (HasAesNi(f) && (path == Path::AesNi || f.vaes));
}

// Selects one path for the lifetime of the object and restores the detected features after.
class ScopedPath {
  public:
    // Only clears flags and never sets one, so the caller must first ask Has whether the path can
    // run. Clearing starts from the features in force, which leaves unrelated flags as they were.
    explicit ScopedPath(Path path) : saved_(GetCpuFeatures()) {
        CpuFeatures f = saved_;
        if (path == Path::Portable)
            f.aesni = false;
        // Portable clears this flag too, so that neither kind of AES instruction remains enabled.
        if (path != Path::Vaes)
            f.vaes = false;
        SetCpuFeaturesForTesting(f);
    }
    ~ScopedPath() { SetCpuFeaturesForTesting(saved_); }

  private:
    CpuFeatures saved_;
};

AesContext EncryptContext(const Bytes& key) {
    AesContext c;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one. A failed set-up is reported and the context is still
    // handed back.
    EXPECT_EQ(AesSetEncryptKey(key.data(), uint32_t(key.size()), c), 0);
    return c;
}

AesContext DecryptContext(const Bytes& key) {
    AesContext c;
    EXPECT_EQ(AesSetDecryptKey(key.data(), uint32_t(key.size()), c), 0);
    return c;
}

Bytes EncryptPieces(const AesContext& c, const Bytes& in) {
    Bytes out(in.size());
    // The division rounds down, so callers pass whole blocks; the bytes of a partial last block
    // would stay zero in the output.
    EXPECT_NE(AesEncryptPieces(in.data(), out.data(), in.size() / kRijndaelBlock, c), 0);
    return out;
}

Bytes DecryptPieces(const AesContext& c, const Bytes& in) {
    Bytes out(in.size());
    EXPECT_NE(AesDecryptPieces(in.data(), out.data(), in.size() / kRijndaelBlock, c), 0);
    return out;
}

class RijndaelPath : public testing::TestWithParam<Path> {
  protected:
    // A skip here keeps the test body from running, but TearDown still runs and then resets an
    // empty optional, which does nothing.
    void SetUp() override {
        if (!Has(GetParam()))
            GTEST_SKIP() << "this processor lacks the path's instructions";
        // Built in place because the destructor restores the features: a temporary copied into the
        // optional would undo the override at once.
        path_.emplace(GetParam());
    }
    void TearDown() override { path_.reset(); }

  private:
    std::optional<ScopedPath> path_;
};

INSTANTIATE_TEST_SUITE_P(Paths, RijndaelPath,
                         testing::Values(Path::Portable, Path::AesNi, Path::Vaes), PathName);

TEST_P(RijndaelPath, KnownAnswers) {
    const auto vectors = ReadKnownAnswers(SourcePath("tests/vectors/rijndael256.txt"));
    // Guards against a truncated vector file, with which the loop would pass after checking little
    // or nothing.
    ASSERT_GE(vectors.size(), 200u);
    std::set<size_t> keyLengths;
    for (const auto& v : vectors) {
        SCOPED_TRACE("line " + std::to_string(v.line));
        ASSERT_EQ(v.plain.size(), kRijndaelBlock);
        ASSERT_EQ(v.cipher.size(), kRijndaelBlock);
        keyLengths.insert(v.key.size());
        uint8_t out[kRijndaelBlock];
        const AesContext enc = EncryptContext(v.key);
        EXPECT_NE(AesEncryptBlock(v.plain.data(), out, enc), 0);
        EXPECT_EQ(ToHex(out, kRijndaelBlock), ToHex(v.cipher.data(), kRijndaelBlock));
        const AesContext dec = DecryptContext(v.key);
        EXPECT_NE(AesDecryptBlock(v.cipher.data(), out, dec), 0);
        EXPECT_EQ(ToHex(out, kRijndaelBlock), ToHex(v.plain.data(), kRijndaelBlock));
    }
    // Shows that the file covered every supported key length and no other.
    EXPECT_EQ(keyLengths, std::set<size_t>(std::begin(kKeyLengths), std::end(kKeyLengths)));
}

// The piece calls must match block-by-block enciphering, write exactly pieces * 32 bytes, and
// give the same bytes in place as out of place; decryption must undo encryption.
TEST_P(RijndaelPath, PiecesMatchBlocksAndRoundTrip) {
    const size_t kGuard = 64;
    uint64_t seed = 1;
    // Zero pieces must still report success. The index modulo 5 reaches all five key lengths: 0,
    // 1, 2 and 3 pieces take 16, 20, 24 and 28 bytes, 7 and 8 take 24 and 28, and 9 and 16384 take
    // 32.
    for (size_t pieces : {0, 1, 2, 3, 7, 8, 9, 16384}) {
        SCOPED_TRACE("pieces " + std::to_string(pieces));
        const uint32_t keyLength = kKeyLengths[pieces % 5];
        const Bytes key = RandomBytes(keyLength, ++seed);
        const Bytes plain = RandomBytes(pieces * kRijndaelBlock, ++seed);
        const AesContext enc = EncryptContext(key);
        const AesContext dec = DecryptContext(key);

        // The block-by-block result is the reference for both the separate and the in-place piece
        // call below.
        Bytes blocks(plain.size());
        for (size_t i = 0; i < pieces; ++i) {
            const size_t at = i * kRijndaelBlock;
            ASSERT_NE(AesEncryptBlock(plain.data() + at, blocks.data() + at, enc), 0);
        }
        Bytes guarded(plain.size() + kGuard, 0xA5);
        ASSERT_NE(AesEncryptPieces(plain.data(), guarded.data(), pieces, enc), 0);
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), guarded.begin()));
        // The 64 bytes after the output must keep their fill value, which reveals a write of up to
        // two blocks too many.
        EXPECT_EQ(Bytes(guarded.begin() + plain.size(), guarded.end()), Bytes(kGuard, 0xA5));

        // This buffer is enciphered in place here and deciphered in place at the end of the loop,
        // so it must equal the blocks in between.
        Bytes inPlace = plain;
        ASSERT_NE(AesEncryptPieces(inPlace.data(), inPlace.data(), pieces, enc), 0);
        EXPECT_EQ(inPlace, blocks);

        Bytes back(plain.size());
        for (size_t i = 0; i < pieces; ++i) {
            const size_t at = i * kRijndaelBlock;
            ASSERT_NE(AesDecryptBlock(blocks.data() + at, back.data() + at, dec), 0);
        }
        EXPECT_EQ(back, plain);
        EXPECT_EQ(DecryptPieces(dec, blocks), plain);
        ASSERT_NE(AesDecryptPieces(inPlace.data(), inPlace.data(), pieces, dec), 0);
        EXPECT_EQ(inPlace, plain);
    }
}

// A block call without its direction's schedule writes nothing and returns 0.
TEST(RijndaelContext, DirectionBits) {
    const Bytes key = RandomBytes(32, 3);
    const Bytes data = RandomBytes(5 * kRijndaelBlock, 4);
    const Bytes untouched(data.size(), 0x5C);

    const AesContext enc = EncryptContext(key);
    const AesContext dec = DecryptContext(key);
    // 33 is 32 + 1 and 34 is 32 + 2, so the low two bits tell the direction. If a second set-up
    // kept the earlier mark, the value would be 35.
    EXPECT_EQ(enc.BlockWord, 33u);
    EXPECT_EQ(dec.BlockWord, 34u);
    // Rijndael's round count follows the longer of key and block, in 32-bit words, plus 6: here 8
    // + 6 = 14.
    EXPECT_EQ(enc.Rounds, 14u);
    EXPECT_EQ(dec.Rounds, 14u);

    AesContext wiped = enc;
    AesWipe(wiped);
    EXPECT_EQ(wiped.BlockWord, 0u);
    EXPECT_TRUE(std::all_of(std::begin(wiped.RoundKeys), std::end(wiped.RoundKeys),
                            [](uint32_t w) { return w == 0; }));

    // The cases refer to the contexts above rather than copying them, so the comparison after the
    // calls looks at the very objects that were passed.
    struct Case {
        const char* name;
        const AesContext& context;
        bool encrypt;
    } cases[] = {{"decrypt with encryption schedule", enc, false},
                 {"encrypt with decryption schedule", dec, true},
                 {"encrypt after wipe", wiped, true},
                 {"decrypt after wipe", wiped, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = untouched;
        // Taken before the calls to show that a refused call leaves the context unchanged as well
        // as the output.
        const AesContext before = c.context;
        if (c.encrypt) {
            EXPECT_EQ(AesEncryptBlock(data.data(), out.data(), c.context), 0);
            EXPECT_EQ(AesEncryptPieces(data.data(), out.data(), 5, c.context), 0);
        } else {
            EXPECT_EQ(AesDecryptBlock(data.data(), out.data(), c.context), 0);
            EXPECT_EQ(AesDecryptPieces(data.data(), out.data(), 5, c.context), 0);
        }
        EXPECT_EQ(out, untouched);
        EXPECT_EQ(std::memcmp(&before, &c.context, sizeof before), 0);
    }

    // A later set-up of the other direction clears the first one's bit.
    AesContext both = enc;
    ASSERT_EQ(AesSetDecryptKey(key.data(), 32, both), 0);
    EXPECT_EQ(both.BlockWord, 34u);
    ASSERT_EQ(AesSetEncryptKey(key.data(), 32, both), 0);
    EXPECT_EQ(both.BlockWord, 33u);
}

TEST(RijndaelContext, RejectsOtherKeyLengthsAndClearsContext) {
    // 40 bytes, so that even the longest rejected length, 36, stays within the buffer if it is
    // read.
    const Bytes key = RandomBytes(40, 5);
    // Covers neighbours of valid lengths (15, 17, 31, 33), a gap between two of them (22), and
    // multiples of four outside the range (0, 4, 12, 36).
    for (uint32_t length : {0u, 4u, 12u, 15u, 17u, 22u, 31u, 33u, 36u}) {
        SCOPED_TRACE("key length " + std::to_string(length));
        // Starts from a valid context, so the zero seen afterwards must come from the failed
        // set-up and not from a fresh object.
        AesContext enc = EncryptContext(RandomBytes(32, 6));
        EXPECT_NE(AesSetEncryptKey(key.data(), length, enc), 0);
        EXPECT_EQ(enc.BlockWord, 0u);
        AesContext dec = DecryptContext(RandomBytes(32, 6));
        EXPECT_NE(AesSetDecryptKey(key.data(), length, dec), 0);
        EXPECT_EQ(dec.BlockWord, 0u);
        uint8_t block[kRijndaelBlock] = {};
        EXPECT_EQ(AesEncryptBlock(block, block, enc), 0);
        EXPECT_EQ(AesDecryptBlock(block, block, dec), 0);
    }
}

// Both paths read the same schedule layout, so a context set up under one must also work on the
// other; random keys of every length over enough pieces to fill the interleaved groups and a rest.
TEST(RijndaelPaths, AgreeOnRandomKeys) {
    if (!HasAesNi(GetCpuFeatures()))
        GTEST_SKIP() << "no AES-NI on this processor";
    // 37 is prime, so any group of 2 to 36 pieces leaves a rest.
    const size_t kPieces = 37;
    uint64_t seed = 100;
    for (uint32_t keyLength : kKeyLengths) {
        for (int trial = 0; trial < 8; ++trial) {
            SCOPED_TRACE("key length " + std::to_string(keyLength) + " trial " +
                         std::to_string(trial));
            const Bytes key = RandomBytes(keyLength, ++seed);
            const Bytes plain = RandomBytes(kPieces * kRijndaelBlock, ++seed);
            // Even trials set up under AES-NI and odd ones under the portable path, four of each
            // for every key length.
            const Path setUpOn = trial % 2 ? Path::Portable : Path::AesNi;
            AesContext enc, dec;
            {
                // This override must end before the loop below: were Portable still in force, Has
                // would reject the other paths and they would be left out.
                ScopedPath path(setUpOn);
                enc = EncryptContext(key);
                dec = DecryptContext(key);
            }
            Bytes cipher[3], back[3];
            for (Path p : {Path::Portable, Path::AesNi, Path::Vaes}) {
                if (!Has(p))
                    continue;
                ScopedPath path(p);
                // Portable comes first and is never skipped, so cipher[0] is filled before any
                // other path is compared with it.
                cipher[int(p)] = EncryptPieces(enc, plain);
                back[int(p)] = DecryptPieces(dec, cipher[int(p)]);
                EXPECT_EQ(cipher[int(p)], cipher[0]);
                EXPECT_EQ(back[int(p)], plain);
            }
        }
    }
}

}  // namespace
