/*
 * Checks the archive format byte by byte: the little-endian reader, the 1024-byte header, block
 * headers with their gaps, file records and formatted messages. One fixture writes a header
 * through the library and then reads its raw bytes or damages them; the other builds records by
 * hand, so that the reader is tested without relying on a writer. Both set up the metadata cipher
 * before each test, since names and most header fields are encrypted with it. The damaged inputs
 * also fix which status is reported first when several could apply.
 */
#include "archive/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "codecs/key_stretch.h"
#include "codecs/veltra_tables.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPassword = "format password";

// A fresh metadata context for every field, as an independent reader would have.
uint32_t DecryptWordAt(const Bytes& file, size_t offset, const std::string& password = kPassword) {
    VeltraCipher cipher;
    EXPECT_TRUE(SetUpMetadataCipher(cipher, password.c_str(), int32_t(password.size())));
    uint8_t field[4];
    // The call covers exactly the four bytes of the field, just as the field was encrypted by a
    // call of its own.
    cipher.Decrypt(file.data() + offset, field, 4);
    return LoadLE32(field);
}

TEST(FormatByteReader, ChecksBytesLeftAndLoadsLittleEndian) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ByteReader r(data, sizeof data);
    uint8_t b = 0;
    uint16_t h = 0;
    uint32_t w = 0;
    ASSERT_TRUE(r.ReadU8(b));
    ASSERT_TRUE(r.ReadU16(h));
    EXPECT_EQ(b, 0x01);
    // The bytes 02 03 load as 0x0302, and the next four, 04 to 07, as 0x07060504.
    EXPECT_EQ(h, 0x0302);
    ASSERT_TRUE(r.ReadU32(w));
    EXPECT_EQ(w, 0x07060504u);
    // Nothing left: every read fails and consumes nothing.
    EXPECT_FALSE(r.ReadU8(b));
    EXPECT_FALSE(r.Skip(1));
    EXPECT_EQ(r.Offset(), 7u);

    ByteReader shortReader(data, 3);
    EXPECT_FALSE(shortReader.ReadU32(w));
    // The failed four-byte read has used up none of the three bytes, so a caller may try a smaller
    // read, as the last line does.
    EXPECT_EQ(shortReader.Remaining(), 3u);
    uint8_t out[4] = {};
    EXPECT_FALSE(shortReader.ReadBytes(out, 4));
    EXPECT_TRUE(shortReader.ReadBytes(out, 3));
}

// Leaves a complete header at path before each test, along with the cipher and the field values it
// was written from.
class FormatHeader : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SetUpMetadataCipher(cipher, kPassword.c_str(), int32_t(kPassword.size())));
        // The password digest and the compatibility digest are stored as plain words, while
        // lChecksum2 is stored encrypted, so the password is checked both by its digest and by
        // what it decrypts.
        header.lChecksum1 = PasswordDigest(kPassword.c_str());
        header.dwCompatVersion = uint32_t(CompatibilityDigest());
        header.lChecksum2 = kHeaderCheckValue;
        header.iPkgAttribs = 0x37;
        header.dwEncryptAlgo = ALGO_BLOWFISH;
        header.dwCreationDate = 0x07EA0C16;
        header.dwCreationTime = 0x0001091D;
        // Neighbouring bytes differ, so a thumbprint shifted by one byte would not compare equal.
        for (uint32_t i = 0; i < kThumbPrintSize; ++i)
            header.sThumbPrint[i] = char('A' + i % 26);
        header.dwFileCount = 7;
        path = dir / "header.tlk";
        File file;
        ASSERT_TRUE(file.Open(path, FileMode::CreateExclusive));
        ASSERT_TRUE(WriteArchiveHeader(file, cipher, header));
    }

    // Overwrites the file with the given bytes and reads it with a cipher and a digest that both
    // come from the given password, so a wrong password is wrong in both places.
    HeaderStatus Read(const Bytes& bytes, const std::string& password, ArchiveHeader& out) {
        WriteWholeFile(path, bytes);
        VeltraCipher reader;
        EXPECT_TRUE(SetUpMetadataCipher(reader, password.c_str(), int32_t(password.size())));
        File file;
        EXPECT_TRUE(file.Open(path, FileMode::ReadShared));
        return ReadArchiveHeader(file, reader, PasswordDigest(password.c_str()), out);
    }

    ScratchDir dir;
    std::string path;
    VeltraCipher cipher;
    ArchiveHeader header;
};

TEST_F(FormatHeader, FieldsLieAtTheirOffsetsEachEncryptedByItsOwnCall) {
    const Bytes raw = ReadWholeFile(path);
    ASSERT_EQ(raw.size(), kHeaderSize);
    EXPECT_EQ(int32_t(LoadLE32(&raw[0])), PasswordDigest(kPassword.c_str()));
    EXPECT_EQ(int32_t(LoadLE32(&raw[4])), PasswordDigest(kCompatibilityText));
    EXPECT_EQ(DecryptWordAt(raw, 8), kHeaderCheckValue);
    EXPECT_EQ(DecryptWordAt(raw, 12), 0x37u);
    EXPECT_EQ(DecryptWordAt(raw, 16), ALGO_BLOWFISH);
    EXPECT_EQ(DecryptWordAt(raw, 20), 0x07EA0C16u);
    EXPECT_EQ(DecryptWordAt(raw, 24), 0x0001091Du);
    EXPECT_EQ(DecryptWordAt(raw, 1020), 7u);
    // The thumbprint is one call over 128 bytes.
    VeltraCipher fresh;
    ASSERT_TRUE(SetUpMetadataCipher(fresh, kPassword.c_str(), int32_t(kPassword.size())));
    char thumb[kThumbPrintSize];
    // The 128 bytes starting at 28 end at 156, where the reserved zero bytes begin; these run up
    // to the file count at 1020.
    fresh.Decrypt(&raw[28], reinterpret_cast<uint8_t*>(thumb), kThumbPrintSize);
    EXPECT_EQ(0, std::memcmp(thumb, header.sThumbPrint, kThumbPrintSize));
    for (size_t i = 156; i < 1020; ++i)
        ASSERT_EQ(raw[i], 0) << "reserved byte " << i;
}

TEST_F(FormatHeader, ReadBackGivesTheFieldsAndLeavesTheFileAt1024) {
    const Bytes raw = ReadWholeFile(path);
    Bytes withRecord = raw;
    // Ten bytes after the header make sure that the position checked below is the end of the
    // header and not the end of the file.
    withRecord.resize(raw.size() + 10, 0x55);
    WriteWholeFile(path, withRecord);
    VeltraCipher reader;
    ASSERT_TRUE(SetUpMetadataCipher(reader, kPassword.c_str(), int32_t(kPassword.size())));
    File file;
    ASSERT_TRUE(file.Open(path, FileMode::ReadShared));
    ArchiveHeader got;
    ASSERT_EQ(ReadArchiveHeader(file, reader, PasswordDigest(kPassword.c_str()), got),
              HeaderStatus::Ok);
    // The first record starts here, so a caller can go on reading without a seek.
    EXPECT_EQ(file.Position(), kHeaderSize);
    EXPECT_EQ(got.iPkgAttribs, 0x37);
    EXPECT_EQ(got.dwEncryptAlgo, ALGO_BLOWFISH);
    EXPECT_EQ(got.dwFileCount, 7u);
    EXPECT_EQ(0, std::memcmp(got.sThumbPrint, header.sThumbPrint, kThumbPrintSize));

    File rw;
    file.Close();
    ASSERT_TRUE(rw.Open(path, FileMode::ReadWriteExclusive));
    // This context has already decrypted a whole header, yet the fresh one used below still gets
    // 1234: what a call gives does not depend on the calls before it.
    ASSERT_TRUE(UpdateFileCount(rw, reader, 1234));
    EXPECT_EQ(rw.Position(), kHeaderSize);
    rw.Close();
    EXPECT_EQ(DecryptWordAt(ReadWholeFile(path), 1020), 1234u);
}

TEST_F(FormatHeader, ChecksComeInTheOrderUsersSeeThem) {
    const Bytes raw = ReadWholeFile(path);
    // Flipping one bit is sure to change the byte; offsets 0, 4 and 8 hit the password digest, the
    // compatibility digest and the encrypted check value.
    auto flipped = [&](size_t offset) {
        Bytes b = raw;
        b[offset] ^= 0x01;
        return b;
    };
    // The compatibility digest is judged first, so a foreign one hides a wrong password. The key
    // follows as soon as 12 bytes can be read, which is why a 12-byte file with a wrong password
    // gives WrongKey and not Damaged. A file cut short later, with the right password, is Damaged.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string password;
        HeaderStatus expected;
    } cases[] = {
        {"intact", raw, kPassword, HeaderStatus::Ok},
        {"other password", raw, "another password", HeaderStatus::WrongKey},
        {"foreign compatibility digest, right password", flipped(4), kPassword,
         HeaderStatus::Incompatible},
        {"foreign compatibility digest, wrong password", flipped(4), "another password",
         HeaderStatus::Incompatible},
        {"digest differs, check value right", flipped(0), kPassword, HeaderStatus::WrongKey},
        {"digest right, check value differs", flipped(8), kPassword, HeaderStatus::WrongKey},
        {"empty file", Bytes(), kPassword, HeaderStatus::Incompatible},
        {"7 bytes", Bytes(raw.begin(), raw.begin() + 7), kPassword, HeaderStatus::Incompatible},
        {"11 bytes", Bytes(raw.begin(), raw.begin() + 11), kPassword, HeaderStatus::Damaged},
        {"12 bytes, wrong password", Bytes(raw.begin(), raw.begin() + 12), "another password",
         HeaderStatus::WrongKey},
        {"1023 bytes", Bytes(raw.begin(), raw.begin() + 1023), kPassword, HeaderStatus::Damaged},
    };
    for (const Case& c : cases) {
        ArchiveHeader out;
        EXPECT_EQ(Read(c.bytes, c.password, out), c.expected) << c.what;
    }
}

TEST(FormatBlockFraming, GapAndStoredSizeFollowThePieceSize) {
    // The arguments are the compression flag, the original size, the size S of the data before
    // padding, and the gap.
    auto block = [](uint8_t compression, uint32_t orig, uint32_t s, uint32_t gap) {
        BlockHeader h;
        h.bCompression = compression;
        h.dwOrigSize = orig;
        h.dwDeflSize = s;
        h.dwBlockGap = gap;
        return h;
    };
    // With pieces the gap runs from 1 to the piece size, and S plus gap must be whole pieces: 33 +
    // 31 gives 64. A gap equal to the piece means that no padding is stored, so S 64 with gap 32
    // stays 64, and a gap of 0 is refused. Without pieces the gap is 0 and S is the stored size.
    // Uncompressed data also needs S to equal the original size.
    struct Case {
        const char* what;
        BlockHeader header;
        uint32_t piece;
        bool ok;
        uint32_t stored;
    } cases[] = {
        {"empty, Rijndael gap 32 and no piece", block(0, 0, 0, 32), 32, true, 0},
        {"empty, Blowfish gap 8", block(0, 0, 0, 8), 8, true, 0},
        {"S 33, Rijndael gap 31", block(0, 33, 33, 31), 32, true, 64},
        {"S 33, Blowfish gap 7", block(0, 33, 33, 7), 8, true, 40},
        {"S 64, Rijndael gap 32 (none)", block(0, 64, 64, 32), 32, true, 64},
        {"whole block, VELTRA", block(0, kBlockSize, kBlockSize, 0), 0, true, kBlockSize},
        {"compressed, Simple Cipher", block(1, kBlockSize, 1000, 0), 0, true, 1000},
        {"gap 0", block(0, 64, 64, 0), 32, false, 0},
        {"gap above the piece", block(0, 33, 33, 33), 32, false, 0},
        {"S + gap not whole pieces", block(0, 33, 33, 30), 32, false, 0},
        {"stored block whose S is not its size", block(0, 100, 99, 0), 0, false, 0},
        {"original size above a block", block(0, kBlockSize + 1, kBlockSize + 1, 0), 0, false, 0},
        {"compressed data larger than any stream", block(1, 100, 0x7FFFFFFF, 0), 0, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so an accepted header must really set it; after
        // a refusal its value is not checked.
        uint32_t stored = 12345;
        const bool ok = CheckBlockFraming(c.header, c.piece, stored);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok && c.ok) {
            EXPECT_EQ(stored, c.stored) << c.what;
        }
    }
}

TEST(FormatBlockFraming, HeadersEncodeAsNineOrThirteenLittleEndianBytes) {
    BlockHeader h;
    h.bCompression = 1;
    h.dwOrigSize = 0x00080000;
    h.dwDeflSize = 0x00012345;
    h.dwBlockGap = 0x1B;
    uint8_t out[kPieceBlockHeaderSize];
    ASSERT_EQ(EncodeBlockHeader(h, 32, out), 13u);
    // One byte of compression flag is followed by the original size, S and the gap, four bytes
    // each. Without pieces the gap is left out, which gives 9 bytes instead of 13.
    const Bytes expected = {0x01, 0x00, 0x00, 0x08, 0x00, 0x45, 0x23, 0x01, 0x00, 0x1B, 0, 0, 0};
    EXPECT_EQ(Bytes(out, out + 13), expected);
    ASSERT_EQ(EncodeBlockHeader(h, 0, out), 9u);

    ByteReader r(expected.data(), 12);
    BlockHeader parsed;
    EXPECT_FALSE(ParseBlockHeader(r, 32, parsed));  // one byte short
    // The first nine bytes are the same in both forms, so the longer encoding can be parsed again
    // as one without pieces.
    ByteReader r9(expected.data(), 9);
    ASSERT_TRUE(ParseBlockHeader(r9, 0, parsed));
    EXPECT_EQ(parsed.dwDeflSize, 0x12345u);
}

// A record written by hand: name, dwFileSize, D, E and one empty stored block, without times
// and CRC, then `tail` bytes of whatever follows.
class FormatRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SetUpMetadataCipher(cipher, kPassword.c_str(), int32_t(kPassword.size())));
    }

    Bytes Record(const std::string& name, uint32_t d, uint32_t e) {
        // The header is just zero filler; Read seeks past it and never parses it.
        Bytes b(kHeaderSize, 0);
        b.push_back(uint8_t(name.size()));
        b.push_back(uint8_t(name.size() >> 8));
        Bytes enc(name.begin(), name.end());
        // The name is encrypted in place by one call, while its length before it and the three
        // words after it stay plain.
        cipher.Encrypt(enc.data(), enc.data(), int32_t(enc.size()));
        b.insert(b.end(), enc.begin(), enc.end());
        for (uint32_t v : {0u, d, e}) {
            uint8_t w[4];
            StoreLE32(w, v);
            b.insert(b.end(), w, w + 4);
        }
        b.insert(b.end(), kBlockHeaderSize, 0);  // bCompression 0, sizes 0
        return b;
    }
    // D and E of a consistent record of `name` at 1024 without times.
    uint32_t GoodE(const std::string& name) {
        // E lies 4 bytes past the last block, room for a CRC even when none is stored. For a.txt
        // this is 1024 + 2 + 5 + 12 + 9 + 4 = 1056, though the record ends at 1052.
        return uint32_t(kHeaderSize + 2 + name.size() + 12 + kBlockHeaderSize + 4);
    }

    // Starts reading at the first record, as after a header, and passes the real length of the
    // bytes as the file size, so a cut record is seen as cut.
    RecordStatus Read(const Bytes& bytes, int32_t attribs, RecordInfo& info, uint32_t& bad) {
        const std::string path = dir / "r.tlk";
        WriteWholeFile(path, bytes);
        File file;
        EXPECT_TRUE(file.Open(path, FileMode::ReadShared));
        EXPECT_TRUE(file.Seek(kHeaderSize));
        return ReadRecordInfo(file, cipher, attribs, bytes.size(), info, bad);
    }

    ScratchDir dir;
    VeltraCipher cipher;
};

TEST_F(FormatRecord, ConsistentRecordIsReadAndTheNextStartFollowsTheCrcOption) {
    const std::string name = "\\photos\\a.jpg";
    const uint32_t e = GoodE(name);
    // D is the distance from the first block to E. Here it is the 9 bytes of the block header plus
    // the 4 for the CRC, so 13 whatever the length of the name.
    const uint32_t d = e - 8 - uint32_t(kHeaderSize + 2 + name.size() + 4);
    Bytes b = Record(name, d, e);
    RecordInfo info;
    uint32_t bad = 0;
    ASSERT_EQ(Read(b, 0, info, bad), RecordStatus::Ok);
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.position, kHeaderSize);
    EXPECT_EQ(info.firstBlock, kHeaderSize + 2 + name.size() + 12);
    EXPECT_EQ(info.NextRecord(0), b.size());  // without CRCs the next record starts at E - 4
    // With CRCs E must leave room for the 4 CRC bytes.
    EXPECT_EQ(Read(b, PKG_ATTR_CRC, info, bad), RecordStatus::Damaged);
    // E stays the same but now counts the CRC bytes: the record ends at E itself, so the file must
    // be 4 bytes longer to hold it.
    b.insert(b.end(), 4, 0);
    ASSERT_EQ(Read(b, PKG_ATTR_CRC, info, bad), RecordStatus::Ok);
    EXPECT_EQ(info.NextRecord(PKG_ATTR_CRC), b.size());
}

TEST_F(FormatRecord, DamageIsToldApartFromTheEnd) {
    const std::string name = "a.txt";
    const uint32_t e = GoodE(name);
    const uint32_t d = e - 8 - uint32_t(kHeaderSize + 2 + name.size() + 4);
    const Bytes good = Record(name, d, e);
    // Changes just the two length bytes; the name and the words behind them stay as they were.
    auto withLength = [&](uint16_t n) {
        Bytes b = good;
        StoreLE16(&b[kHeaderSize], n);
        return b;
    };
    // Where D and E move together they still agree with each other, so another check has to catch
    // them. Adding 4 to both puts the record's end at 1056 in a file of 1052 bytes. Taking 9 from
    // both puts it at 1043, exactly where the first block should start, leaving no bytes for one.
    struct Case {
        const char* what;
        Bytes bytes;
        RecordStatus expected;
        uint32_t bad;
    } cases[] = {
        {"nothing left", Bytes(kHeaderSize, 0), RecordStatus::End, 0},
        {"one byte left", Bytes(good.begin(), good.begin() + kHeaderSize + 1),
         RecordStatus::Damaged, 0},
        {"name length 0", withLength(0), RecordStatus::BadNameLength, 0},
        {"name length 256", withLength(256), RecordStatus::BadNameLength, 256},
        {"name cut short", Bytes(good.begin(), good.begin() + kHeaderSize + 4),
         RecordStatus::Damaged, 0},
        {"E cut short", Bytes(good.begin(), good.begin() + kHeaderSize + 2 + 5 + 10),
         RecordStatus::Damaged, 0},
        {"D disagrees with E", Record(name, d + 1, e), RecordStatus::Damaged, 0},
        {"E beyond the file", Record(name, d + 4, e + 4), RecordStatus::Damaged, 0},
        {"E leaves no room for a block", Record(name, d - 9, e - 9), RecordStatus::Damaged, 0},
        {"E wraps below the record", Record(name, d, 3), RecordStatus::Damaged, 0},
    };
    for (const Case& c : cases) {
        RecordInfo info;
        uint32_t bad = 0;
        EXPECT_EQ(Read(c.bytes, 0, info, bad), c.expected) << c.what;
        // The length is reported so that a message can show it; for other results the value is not
        // checked.
        if (c.expected == RecordStatus::BadNameLength) {
            EXPECT_EQ(bad, c.bad) << c.what;
        }
    }
}

TEST(FormatText, FormatsLikePrintfIntoAtMost1023Characters) {
    // The text holds no percent sign, so using it as the format returns it unchanged.
    EXPECT_EQ(FormatText(kCompatibilityText), "Tessellock Compatibility Version 000100x");
    EXPECT_EQ(FormatText("Error code: %X", 0x1FFu), "Error code: 1FF");
    // Longer text is cut, not refused: of 2,000 characters the first 1,023 fit.
    EXPECT_EQ(FormatText("%s", std::string(2000, 'x').c_str()).size(), 1023u);
}

}  // namespace
