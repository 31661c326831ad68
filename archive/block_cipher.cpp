/*
 * Encrypts and decrypts the data of archive blocks in place with one of four ciphers. Init
 * stretches the password into a key for the chosen cipher, or borrows the caller's VELTRA context,
 * and sets ready_ last; until then Encrypt and Decrypt return without touching the buffer. Encrypt
 * pads up to StoredSize before it ciphers, Gap gives the padding figure to record beside the data,
 * and Decrypt leaves the padding behind the data for the caller to ignore.
 */
#include "archive/block_cipher.h"

#include <cstring>

#include "archive/format.h"
#include "codecs/key_stretch.h"

void WipeBytes(void* data, size_t length) {
    // Stores through a volatile pointer count as side effects, so they stay even when the buffer
    // is about to go out of scope.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        p[i] = 0;
}

namespace {

// Stretched key lengths of the data ciphers.
constexpr int32_t kSimpleKeyLength = 1024;
constexpr int32_t kRijndaelKeyLength = 32;
constexpr int32_t kBlowfishKeyLength = 56;

}  // namespace

bool BlockCipher::Init(uint32_t algorithm, const char* password, int32_t passwordLength,
                       bool encrypting, VeltraCipher* veltra) {
    // A second Init must not leave the earlier key or readiness behind if this one fails.
    Wipe();
    const auto* text = reinterpret_cast<const uint8_t*>(password);
    // One buffer for every key length, with room for a terminator as the stretch callers keep.
    uint8_t key[kSimpleKeyLength + 1] = {};
    bool ok = false;
    switch (algorithm) {
        case ALGO_VELTRA:
            ok = veltra != nullptr;
            veltra_ = veltra;
            break;
        case ALGO_SIMPLE:
            ok = StretchKey(text, key, passwordLength, kSimpleKeyLength) &&
                 SimpleCipherInit(simple_, key, kSimpleKeyLength);
            break;
        case ALGO_RIJNDAEL:
            if (StretchKey(text, key, passwordLength, kRijndaelKeyLength)) {
                aes_ = AesContext{};
                // Rijndael's key schedule depends on the direction, so an object set up for
                // encrypting cannot decrypt with it. The other cases ignore the flag.
                ok = (encrypting ? AesSetEncryptKey(key, kRijndaelKeyLength, aes_)
                                 : AesSetDecryptKey(key, kRijndaelKeyLength, aes_)) == 0;
            }
            break;
        case ALGO_BLOWFISH:
            if (StretchKey(text, key, passwordLength, kBlowfishKeyLength)) {
                blowfish_ = BlowfishContext{};
                BlowfishInit(blowfish_, key, kBlowfishKeyLength);
                ok = true;
            }
            break;
        default:
            break;
    }
    WipeBytes(key, sizeof key);
    if (!ok) {
        // A failed case may already have filled part of a context.
        Wipe();
        return false;
    }
    algorithm_ = algorithm;
    piece_ = PieceSize(algorithm);
    ready_ = true;
    return true;
}

uint32_t BlockCipher::Gap(uint32_t dataSize) const {
    // With pieces of 32, 100 bytes give 32 - 4 = 28, but 64 bytes give 32, not 0, although no
    // padding is stored then. CheckBlockFraming reads a full piece as none.
    return piece_ ? piece_ - dataSize % piece_ : 0;
}

uint32_t BlockCipher::StoredSize(uint32_t dataSize) const {
    if (!piece_)
        return dataSize;
    // With pieces of 32, 100 bytes become 131 / 32 * 32 = 128, and 96 stay 96.
    return (dataSize + piece_ - 1) / piece_ * piece_;
}

void BlockCipher::Encrypt(uint8_t* buffer, uint32_t dataSize) {
    if (!ready_)
        return;
    const uint32_t stored = StoredSize(dataSize);
    if (stored > dataSize)
        std::memset(buffer + dataSize, PadByte(algorithm_), stored - dataSize);
    switch (algorithm_) {
        case ALGO_VELTRA:
            veltra_->Encrypt(buffer, buffer, int32_t(dataSize));
            break;
        case ALGO_SIMPLE:
            SimpleCipherEncrypt(simple_, buffer, buffer, int32_t(dataSize));
            break;
        case ALGO_RIJNDAEL:
            AesEncryptPieces(buffer, buffer, stored / piece_, aes_);
            break;
        case ALGO_BLOWFISH:
            BlowfishEncryptPieces(blowfish_, buffer, buffer, stored / piece_);
            break;
        default:
            break;
    }
}

void BlockCipher::Decrypt(uint8_t* buffer, uint32_t storedSize) {
    if (!ready_)
        return;
    switch (algorithm_) {
        case ALGO_VELTRA:
            veltra_->Decrypt(buffer, buffer, int32_t(storedSize));
            break;
        case ALGO_SIMPLE:
            SimpleCipherDecrypt(simple_, buffer, buffer, int32_t(storedSize));
            break;
        case ALGO_RIJNDAEL:
            // Whole pieces only: a remainder shorter than piece_ would stay encrypted.
            AesDecryptPieces(buffer, buffer, storedSize / piece_, aes_);
            break;
        case ALGO_BLOWFISH:
            BlowfishDecryptPieces(blowfish_, buffer, buffer, storedSize / piece_);
            break;
        default:
            break;
    }
}

void BlockCipher::Wipe() {
    SimpleCipherDestroy(simple_);
    BlowfishWipe(blowfish_);
    AesWipe(aes_);
    veltra_ = nullptr;
    algorithm_ = 0;
    piece_ = 0;
    ready_ = false;
}
