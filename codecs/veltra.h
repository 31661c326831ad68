// VELTRA: the archive's own stateful byte cipher. Each output byte is the input byte plus
// (encrypt) or minus (decrypt) one keystream byte. The archive always uses the option value
// VELTRA_PRESCRAMBLE_KEY alone, with which every call restarts from the same key-derived state:
// byte i of any call is transformed with keystream byte i, a function of the key and i only.
#pragma once

#include <cstdint>
#include <memory>

inline constexpr uint32_t VELTRA_ROW_MIX = 0x001;
inline constexpr uint32_t VELTRA_COLUMN_SWAP = 0x002;
inline constexpr uint32_t VELTRA_DOUBLE_MIX = 0x004;
inline constexpr uint32_t VELTRA_NO_REPEAT = 0x010;
inline constexpr uint32_t VELTRA_ZERO_GUARD = 0x020;
inline constexpr uint32_t VELTRA_PLAIN_FEEDBACK = 0x040;
inline constexpr uint32_t VELTRA_CIPHER_FEEDBACK = 0x080;
inline constexpr uint32_t VELTRA_STREAM_FEEDBACK = 0x100;
inline constexpr uint32_t VELTRA_CONTINUE_STATE = 0x200;
inline constexpr uint32_t VELTRA_CONTINUE_POSITION = 0x400;
inline constexpr uint32_t VELTRA_PRESCRAMBLE_KEY = 0x800;

// Six bytes in, one byte out; arithmetic modulo 256, shift counts modulo 32.
uint8_t VeltraMix(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f);

// Writes `length` pre-scrambled key bytes (never 0, 10 or 13) to `output`, reading `length`
// bytes of `key`. False, with nothing written, when length is outside 6..10240 or a pointer is
// null.
bool VeltraPrescrambleKey(const uint8_t* key, uint8_t* output, int32_t length);

int32_t VeltraMaxKeyBits();    // 81920
int32_t VeltraMinKeyBits();    // 48
int32_t VeltraMaxKeyLength();  // 10240
int32_t VeltraMinKeyLength();  // 6
const char* VeltraName();      // "VELTRA"
const char* VeltraVersion();   // "1.0.2.8"

class VeltraCipher {
  public:
    // Keystream bytes cached per context for the option sets whose keystream is fixed (no
    // feedback, no carried state): enough for any block of the archive. Longer calls use the
    // cache for their first bytes and generate the rest.
    static constexpr int32_t kKeystreamCacheBytes = (1 << 20) + 4096;

    VeltraCipher() = default;
    VeltraCipher(const VeltraCipher&) = delete;
    VeltraCipher& operator=(const VeltraCipher&) = delete;
    ~VeltraCipher() { Destroy(); }

    // Once per context (a second call replaces the key). False, with the context unchanged, when
    // keyLength is outside 6..10240, key is null or the key copy cannot be allocated.
    bool SetKey(const uint8_t* key, int32_t keyLength, uint32_t flags);
    // Transform `length` bytes (0 or less: nothing); input and output are the same buffer or do
    // not overlap; always true. Without a key nothing is written. Allocates nothing per call
    // once the context has served a call of the same or greater length. With a fixed keystream
    // the call leaves KeyPosition where the byte-by-byte algorithm would, and ActiveMatrix at the
    // call's starting state (no later call reads it).
    bool Encrypt(const uint8_t* input, uint8_t* output, int32_t length);
    bool Decrypt(const uint8_t* input, uint8_t* output, int32_t length);
    // Wipes both matrices, the key copy and the cached keystream, releases them; always true.
    bool Destroy();

    uint32_t Flags = 0;
    int32_t KeyPosition = 0;
    int32_t KeyLength = 0;
    std::unique_ptr<uint8_t[]> KeyCopy;
    uint8_t ActiveMatrix[6][6] = {};
    uint8_t SavedMatrix[6][6] = {};

  private:
    // Everything the keystream of one call depends on at a given byte index.
    struct StreamState {
        uint8_t A[6][6];
        int32_t KeyPosition;
        int32_t Index;  // byte index within the call
        uint8_t H, G, T, U, O, L;
        int32_t R;
    };

    void StartCall(StreamState& s, const uint8_t (&matrix)[6][6], int32_t keyPosition) const;
    // Keystream byte for the current index (the zero guard applied).
    uint8_t CurrentByte(StreamState& s) const;
    // Rewrites the matrix and moves to the next index.
    void Advance(StreamState& s) const;

    template <bool Decrypting>
    void Transform(const uint8_t* input, uint8_t* output, int32_t length);
    template <bool Decrypting>
    void TransformFixed(const uint8_t* input, uint8_t* output, int32_t length);
    // Without feedback or carried state the keystream is a function of the key and the byte
    // index, so it is computed once and reused by every call.
    bool KeystreamIsFixed() const;
    void ExtendKeystream(int32_t length);
    std::unique_ptr<uint8_t[]> Keystream;
    int32_t KeystreamLength = 0;
    int32_t KeystreamCapacity = 0;
    StreamState Generator = {};  // positioned at KeystreamLength
};
