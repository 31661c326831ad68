// Generator of the three VELTRA tables and the archive header's check value.
//
// These constants are part of the archive format: every archive is written and read with them.
// They were generated once with this program and committed (codecs/veltra_tables.cpp and
// docs/tables.json); they never change. The program stays in the repository so that anyone can
// see where the values come from and reproduce them bit for bit.
//
// Method. Each table and the check value has its own SplitMix64 generator (Steele, Lea and Flood,
// "Fast splittable pseudorandom number generators", 2014) seeded with the eight ASCII bytes of a
// fixed name, read as a big-endian 64-bit number:
//   VeltraKeyTable      "TLK:KEYT"
//   VeltraStreamTable   "TLK:STRM"
//   VeltraScrambleTable "TLK:SCRT"
//   kHeaderCheckValue   "TLK:CHCK"
// A table is filled row by row (rows 0..63), each row in byte order. Every 64-bit output yields
// its eight bytes from the least significant one up; a byte is kept when it lies in 16..254 and
// skipped otherwise (rejection sampling, so kept bytes are uniform over the 239 allowed values).
// Row 64 is all zero. With 256 entries drawn from 239 values no row can be a permutation. The
// check value is the low 32 bits of the first output of its generator that are not zero.
//
// Usage: gen_veltra_tables <veltra_tables.cpp> <tables.json>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRows = 65;
constexpr int kFilledRows = 64;
constexpr int kLowest = 16;
constexpr int kHighest = 254;

using Table = uint8_t[kRows][256];

uint64_t SeedFromName(const char (&name)[9]) {
    uint64_t seed = 0;
    for (int i = 0; i < 8; ++i)
        seed = (seed << 8) | uint8_t(name[i]);
    return seed;
}

class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    uint64_t state_;
};

void FillTable(Table& table, uint64_t seed) {
    std::memset(table, 0, sizeof(table));
    SplitMix64 rng(seed);
    uint64_t word = 0;
    int bytesLeft = 0;
    for (int row = 0; row < kFilledRows; ++row) {
        for (int col = 0; col < 256;) {
            if (bytesLeft == 0) {
                word = rng.Next();
                bytesLeft = 8;
            }
            const int b = int(word & 0xFF);
            word >>= 8;
            --bytesLeft;
            if (b >= kLowest && b <= kHighest)
                table[row][col++] = uint8_t(b);
        }
    }
}

uint32_t MakeCheckValue(uint64_t seed) {
    SplitMix64 rng(seed);
    for (;;) {
        const uint32_t v = uint32_t(rng.Next());
        if (v != 0)
            return v;
    }
}

bool Differ(const Table& a, const Table& b) {
    return std::memcmp(a, b, sizeof(Table)) != 0;
}

void WriteCppTable(FILE* out, const char* name, const Table& table) {
    std::fprintf(out, "const uint8_t %s[kVeltraTableRows][256] = {\n", name);
    for (int row = 0; row < kRows; ++row) {
        std::fprintf(out, "    {  // row %d\n", row);
        for (int col = 0; col < 256; col += 16) {
            std::fprintf(out, "       ");
            for (int k = 0; k < 16; ++k)
                std::fprintf(out, " %3d,", table[row][col + k]);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "    },\n");
    }
    std::fprintf(out, "};\n\n");
}

bool WriteCpp(const char* path, const Table& key, const Table& stream, const Table& scramble,
              uint32_t check) {
    FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out,
                 "// The VELTRA tables and the archive header's check value, written by\n"
                 "// tools/gen_veltra_tables.cpp (SplitMix64 from fixed named seeds, rejection\n"
                 "// sampling into 16..254, row 64 zero; the tool's comment gives the details).\n"
                 "// Every archive depends on these values: they were generated once and never\n"
                 "// change. docs/tables.json publishes the same values.\n"
                 "#include \"codecs/veltra_tables.h\"\n\n"
                 "// clang-format off\n");
    WriteCppTable(out, "VeltraKeyTable", key);
    WriteCppTable(out, "VeltraStreamTable", stream);
    WriteCppTable(out, "VeltraScrambleTable", scramble);
    std::fprintf(out, "const uint32_t kHeaderCheckValue = 0x%08Xu;  // %u\n", check, check);
    std::fprintf(out, "// clang-format on\n");
    return std::fclose(out) == 0;
}

void WriteJsonTable(FILE* out, const char* name, const Table& table, bool last) {
    std::fprintf(out, "  \"%s\": [\n", name);
    for (int row = 0; row < kRows; ++row) {
        std::fprintf(out, "    [");
        for (int col = 0; col < 256; ++col) {
            std::fprintf(out, "%s%d", col ? ", " : "", table[row][col]);
        }
        std::fprintf(out, "]%s\n", row + 1 < kRows ? "," : "");
    }
    std::fprintf(out, "  ]%s\n", last ? "" : ",");
}

bool WriteJson(const char* path, const Table& key, const Table& stream, const Table& scramble,
               uint32_t check) {
    FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    std::fprintf(out, "{\n");
    WriteJsonTable(out, "key", key, false);
    WriteJsonTable(out, "stream", stream, false);
    WriteJsonTable(out, "scramble", scramble, false);
    std::fprintf(out, "  \"check\": %u\n}\n", check);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <veltra_tables.cpp> <tables.json>\n", argv[0]);
        return 2;
    }
    static Table key, stream, scramble;
    FillTable(key, SeedFromName("TLK:KEYT"));
    FillTable(stream, SeedFromName("TLK:STRM"));
    FillTable(scramble, SeedFromName("TLK:SCRT"));
    const uint32_t check = MakeCheckValue(SeedFromName("TLK:CHCK"));
    if (!Differ(key, stream) || !Differ(key, scramble) || !Differ(stream, scramble)) {
        std::fprintf(stderr, "tables coincide\n");
        return 1;
    }
    if (!WriteCpp(argv[1], key, stream, scramble, check) ||
        !WriteJson(argv[2], key, stream, scramble, check)) {
        std::fprintf(stderr, "cannot write the output files\n");
        return 1;
    }
    return 0;
}
