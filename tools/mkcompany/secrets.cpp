// The key file, the session key blob and the enciphered passwords.

#include "tools/mkcompany/secrets.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vantor::mkcompany {

namespace cipher = platform::cipher;

namespace {

// SIMPLEBLOB: BLOBHEADER {bType, bVersion, reserved (16-bit), aiKeyAlg}, the
// ALG_ID of the key-exchange key, then the RSA block, least significant
// byte first.
constexpr size_t kBlobType = 0;
constexpr size_t kBlobVersion = 1;
constexpr size_t kBlobKeyAlg = 4;
constexpr size_t kBlobExchangeAlg = 8;
// The 8-byte header and 4-byte exchange algorithm put the cipher text at 12, so with a 64-byte
// modulus the blob is 76 bytes, the size of the setup file's session key field.
constexpr size_t kBlobCipherText = 12;
constexpr size_t kModulusLen = 64;
// PUBLICKEYBLOB: the public exponent at 16, the modulus from 20, both
// least significant byte first.
constexpr size_t kPublicExponent = 16;
constexpr size_t kPublicModulus = 20;

// These deleters let unique_ptr free each libcrypto object on every early return.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

// The public key of a key pair blob as a libcrypto key.
std::unique_ptr<EVP_PKEY, PkeyFree> PublicKey(const cipher::PrivateKeyBlob& key) {
    // Rebuilds the RSA public key from the blob's little-endian modulus and exponent through an
    // OSSL_PARAM list; any failed step returns null, which SessionBlob turns into an exception.
    cipher::PublicKeyBlob pub;
    if (!cipher::PublicBlobOf(key, pub)) return nullptr;
    uint8_t n_le[kModulusLen];
    std::memcpy(n_le, pub.data() + kPublicModulus, kModulusLen);
    uint32_t e = 0;
    std::memcpy(&e, pub.data() + kPublicExponent, 4);
    std::unique_ptr<BIGNUM, BnFree> n(BN_lebin2bn(n_le, kModulusLen, nullptr));
    std::unique_ptr<BIGNUM, BnFree> ebn(BN_new());
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!n || !ebn || !bld || !BN_set_word(ebn.get(), e) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, ebn.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(raw);
}

// The session key blob for the given key bytes: the PKCS#1 v1.5 block of
// type 2 (0x00, 0x02, non-zero padding, 0x00, key bytes) with its padding
// taken from the stream, enciphered with the public key.
void SessionBlob(const cipher::PrivateKeyBlob& key, const uint8_t* key_bytes, size_t key_len,
                 KeyedStream& stream, cipher::SessionBlob& out) {
    uint8_t block[kModulusLen];
    // With a 16-byte key, pad is 64 - 3 - 16 = 45: bytes 0 and 1 are the header, 2 to 46 padding,
    // 47 the zero separator and 48 to 63 the key.
    const size_t pad = kModulusLen - 3 - key_len;
    block[0] = 0x00;
    block[1] = 0x02;
    for (size_t i = 0; i < pad; ++i) {
        uint8_t b = 0;
        while (b == 0) stream.Fill(&b, 1);
        block[2 + i] = b;
    }
    block[2 + pad] = 0x00;
    std::memcpy(block + 3 + pad, key_bytes, key_len);

    auto pkey = PublicKey(key);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        pkey ? EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr) : nullptr);
    uint8_t be[kModulusLen];
    size_t len = sizeof be;
    // The block is padded by hand and enciphered raw, so the padding comes from the keyed stream
    // and the same key and seed give the same blob.
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) > 0 &&
              EVP_PKEY_encrypt(ctx.get(), be, &len, block, sizeof block) > 0 && len == kModulusLen;
    // Wiped before the result is checked, so the plain key leaves memory on failure too.
    cipher::Wipe(block, sizeof block);
    if (!ok) throw std::runtime_error("cannot encipher the session key");
    out.fill(0);
    out[kBlobType] = cipher::kSimpleBlob;
    out[kBlobVersion] = cipher::kBlobVersion;
    std::memcpy(out.data() + kBlobKeyAlg, &cipher::kAlgRc2, 4);
    std::memcpy(out.data() + kBlobExchangeAlg, &cipher::kAlgRsaKeyx, 4);
    // libcrypto writes the cipher text most significant byte first; the blob wants it least
    // significant first, hence the reversed copy.
    std::reverse_copy(be, be + kModulusLen, out.data() + kBlobCipherText);
}

std::vector<uint8_t> Encipher(const cipher::PrivateKeyBlob& key, const cipher::SessionBlob& blob,
                              const std::string& password) {
    std::vector<uint8_t> out;
    if (!cipher::EncipherPassword(key, blob, password, out))
        throw std::runtime_error("cannot encipher a password");
    return out;
}

}  // namespace

// An existing path, checked with lstat so a link counts too, is only ever read; a key file that
// fails to read throws rather than being replaced. Otherwise a new pair is generated and written,
// and created reports which happened.
void LoadOrCreateKeyFile(const std::string& path, cipher::PrivateKeyBlob& key, bool* created) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        cipher::KeyFileStatus s = cipher::ReadKeyFile(path, key);
        if (s != cipher::KeyFileStatus::Ok)
            throw std::runtime_error("key file " + path +
                                     " refused: " + cipher::KeyFileStatusText(s));
        *created = false;
        return;
    }
    if (!cipher::GenerateKeyPair(key)) throw std::runtime_error("cannot generate a key pair");
    if (!cipher::WriteKeyFile(path, key))
        throw std::runtime_error("cannot create key file " + path);
    *created = true;
}

// The label joins purpose and seed, so streams differing in either derive unrelated bytes from the
// same key.
KeyedStream::KeyedStream(const cipher::PrivateKeyBlob& key, uint64_t seed, const char* purpose)
    : key_(key.begin(), key.end()),
      label_(std::string("vantor-mkcompany/") + purpose + "/" + std::to_string(seed)) {}

KeyedStream::~KeyedStream() {
    cipher::Wipe(key_.data(), key_.size());
    cipher::Wipe(block_, sizeof block_);
}

// Serves bytes in order from the current block and, once it is used up, replaces it with
// HMAC-SHA256 of label/counter, bumping the counter so no block repeats; callers therefore get
// bytes in the order they call Fill.
void KeyedStream::Fill(uint8_t* out, size_t n) {
    while (n > 0) {
        if (used_ == sizeof block_) {
            std::string msg = label_ + "/" + std::to_string(counter_++);
            unsigned int len = sizeof block_;
            if (!HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
                      reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), block_, &len))
                throw std::runtime_error("cannot derive random bytes");
            used_ = 0;
        }
        size_t take = std::min(n, sizeof block_ - used_);
        std::memcpy(out, block_ + used_, take);
        used_ += take;
        out += take;
        n -= take;
    }
}

std::string MakePassword(KeyedStream& stream, size_t length) {
    // Letters and digits that cannot be mistaken for one another.
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    const size_t size = sizeof kAlphabet - 1;
    std::string p;
    while (p.size() < length) {
        uint8_t b;
        stream.Fill(&b, 1);
        // The alphabet has 56 symbols and 256 % 56 is 32, so bytes 224 to 255 are dropped and each
        // symbol keeps four of the remaining 224 values.
        if (b >= 256 - 256 % size) continue;  // keep the choice uniform
        p += kAlphabet[b % size];
    }
    return p;
}

// Order matters: the key bytes are drawn first and the padding next, from one stream, so the blob
// is fixed by key and seed. Passwords follow in users order, and WriteUsersFile looks them up by
// that same index.
Secrets MakeSecrets(const cipher::PrivateKeyBlob& key, uint64_t seed, const CompanyModel& m) {
    KeyedStream stream(key, seed, "session");
    uint8_t key_bytes[cipher::kRc2KeyLen];
    stream.Fill(key_bytes, sizeof key_bytes);
    Secrets s;
    cipher::SessionBlob blob;
    SessionBlob(key, key_bytes, sizeof key_bytes, stream, blob);
    cipher::Wipe(key_bytes, sizeof key_bytes);
    std::copy(blob.begin(), blob.end(), s.session_key_blob.begin());
    s.admin_password = Encipher(key, blob, m.admin_password);
    for (const User& u : m.users) s.user_passwords.push_back(Encipher(key, blob, u.password));
    return s;
}

}  // namespace vantor::mkcompany
