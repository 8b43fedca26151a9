#pragma once
// The cipher behind the application's stored passwords.
//
// The accounting application keeps each password enciphered with RC2 under a
// session key; the session key itself is kept in the setup record as a
// SIMPLEBLOB enciphered with a 512-bit RSA key-exchange key pair. This layer
// reproduces those formats with OpenSSL's libcrypto:
//
//  - key pair: a PRIVATEKEYBLOB of 308 bytes (BLOBHEADER, RSAPUBKEY "RSA2",
//    modulus, both primes, both exponents, coefficient, private exponent; every
//    number little-endian), and the 84-byte PUBLICKEYBLOB derived from it;
//  - session key: a SIMPLEBLOB of 76 bytes (BLOBHEADER for RC2, the ALG_ID of
//    the key-exchange key, then the RSA PKCS#1 v1.5 ciphertext of the key bytes,
//    byte-reversed);
//  - passwords: RC2-CBC with the key bytes followed by zero salt up to 16 bytes,
//    an effective key length of 40 bits, an all-zero IV and PKCS#5 padding.
//
// No key is built in: the key pair is read from the key file named in the
// application's settings, and that file is refused unless only its owner, the
// connecting user, can read or write it. All state lives in the objects a
// caller creates; nothing here is process-wide except OpenSSL's own provider
// context, which is set up once and never changes afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::platform::cipher {

constexpr size_t kPrivateKeyBlobLen = 308;
constexpr size_t kPublicKeyBlobLen = 84;
constexpr size_t kSessionBlobLen = 76;
constexpr size_t kRc2KeyLen = 5;        // a 40-bit session key
constexpr size_t kMaxCipherLen = 1024;  // the largest enciphered text deciphered

// Blob header values.
constexpr uint8_t kSimpleBlob = 1;
constexpr uint8_t kPublicKeyBlob = 6;
constexpr uint8_t kPrivateKeyBlob = 7;
constexpr uint8_t kBlobVersion = 2;
constexpr uint32_t kAlgRsaKeyx = 0x0000A400;
constexpr uint32_t kAlgRc2 = 0x00006602;
constexpr uint32_t kMagicRsa1 = 0x31415352;  // "RSA1"
constexpr uint32_t kMagicRsa2 = 0x32415352;  // "RSA2"

using PrivateKeyBlob = std::array<uint8_t, kPrivateKeyBlobLen>;
using PublicKeyBlob = std::array<uint8_t, kPublicKeyBlobLen>;
using SessionBlob = std::array<uint8_t, kSessionBlobLen>;

// Wipes a key blob (or any secret buffer) so that no copy stays in memory.
void Wipe(void* p, size_t n);

// A key pair blob that wipes itself when it goes out of scope.
class KeyPair {
public:
    KeyPair() { blob_.fill(0); }
    ~KeyPair() { Wipe(blob_.data(), blob_.size()); }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    PrivateKeyBlob& blob() { return blob_; }
    const PrivateKeyBlob& blob() const { return blob_; }

private:
    PrivateKeyBlob blob_;
};

// ---- Both sides: making keys and enciphering (the company generator) ----

// Generates a fresh 512-bit RSA key-exchange pair. False when libcrypto fails.
bool GenerateKeyPair(PrivateKeyBlob& out);

// True when the bytes are a well-formed 512-bit key-exchange PRIVATEKEYBLOB
// whose numbers make a consistent RSA key.
bool IsValidKeyPair(const PrivateKeyBlob& blob);

// The PUBLICKEYBLOB of a key pair. False when the key pair blob is malformed.
bool PublicBlobOf(const PrivateKeyBlob& keyPair, PublicKeyBlob& out);

// Makes a fresh random 40-bit RC2 session key and exports it as a SIMPLEBLOB
// under the key pair's public key.
bool MakeSessionKey(const PrivateKeyBlob& keyPair, SessionBlob& out);

// Exports given RC2 key bytes (5 to 16) as a SIMPLEBLOB under the key pair.
bool MakeSessionBlob(const PrivateKeyBlob& keyPair, std::span<const uint8_t> keyBytes,
                     SessionBlob& out);

// Enciphers a password under the session key of a blob made for the key pair,
// as the application stores it (its length is the length of the result).
bool EncipherPassword(const PrivateKeyBlob& keyPair, const SessionBlob& session,
                      std::string_view password, std::vector<uint8_t>& out);

// ---- The key file ----

enum class KeyFileStatus {
    Ok,
    NotConfigured,   // no "KeyFile" setting
    CannotOpen,      // missing or not readable
    NotRegularFile,  // a directory, device or similar
    WrongOwner,      // owned by another ordinary user (neither the user nor root)
    OtherAccess,     // others may read or write it
    GroupWrite,      // its group may write it
    GroupRead,       // its group may read it and root does not own it
    WrongSize,       // not exactly one key pair blob
    BadKey,          // not a valid key pair blob
};

// A short text for the trace saying which check refused the file. Never
// contains the key.
const char* KeyFileStatusText(KeyFileStatus s);

// The key file named by "KeyFile" in section "QDX3" of TARN.INI; a relative
// name is taken relative to the folder of TARN.INI. Empty when not set.
std::string KeyFilePathFromSettings();

// Reads and checks a key file: a regular file owned by the effective user or
// by root; no right for others; the group may not write it, and may read it
// only when root owns the file (mode 0640, owner root: the file one group of
// users shares, as servers share a private key); holding exactly one valid
// key pair blob. The checks are made on the opened file itself.
KeyFileStatus ReadKeyFile(const std::string& path, PrivateKeyBlob& out);

// Writes a key pair blob to a new file created with mode 0600; fails when the
// file already exists.
bool WriteKeyFile(const std::string& path, const PrivateKeyBlob& blob);

// ---- The logon side ----

// One logon's cipher state: the key-exchange key and the imported session key.
// Created per logon call and destroyed with it; no state is shared between
// two logons, so two threads may log on at the same time.
class LogonCipher {
public:
    // Starts from the key pair and the session key blob of the setup record.
    // When the blob cannot be imported under the key pair, a fresh session key
    // is generated and its blob written back into sessionBlob (the caller's
    // in-memory copy of the record; the file is never written). With a null key
    // pair there is no session key and every compare fails.
    LogonCipher(const PrivateKeyBlob* keyPair, std::span<uint8_t, kSessionBlobLen> sessionBlob);
    ~LogonCipher();
    LogonCipher(const LogonCipher&) = delete;
    LogonCipher& operator=(const LogonCipher&) = delete;

    bool HasSessionKey() const { return haveKey_; }
    // True when the session key had to be generated because the stored blob
    // could not be imported.
    bool SessionKeyRegenerated() const { return regenerated_; }

    // Deciphers the stored password and compares it with the typed one without
    // regard to case. `field` is the whole stored field available to the
    // password and `length` the stored length; a length that is not positive,
    // exceeds the field or the largest deciphered text, or that does not
    // decipher cleanly, never matches.
    bool Matches(const char* typed, std::span<const uint8_t> field, int length) const;

    // Deciphers stored bytes into text (up to the first zero byte); false when
    // they do not decipher cleanly.
    bool Decipher(std::span<const uint8_t> stored, std::string& out) const;

private:
    std::array<uint8_t, 16> rc2Key_{};  // session key bytes plus zero salt
    bool haveKey_ = false;
    bool regenerated_ = false;
};

}  // namespace vantor::platform::cipher
