// The password cipher on OpenSSL's libcrypto: key blobs, the session key blob,
// RC2 as the application uses it, and the protected key file.
//
// OpenSSL 3 keeps RC2 in its "legacy" provider. Both providers are loaded into
// a library context of our own, created once, so that the host application's
// default context is left as it was.

#include "platform/cipher.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/profile.h"

namespace vantor::platform::cipher {

namespace {

// Every number field of the blobs has a fixed width: the modulus and the private exponent take the
// full 64 bytes, and each prime and CRT value takes half of it.
constexpr size_t kModulusLen = 64;  // 512 bits
constexpr size_t kHalfLen = 32;
constexpr size_t kBlobHeaderLen = 8;  // bType, bVersion, reserved, aiKeyAlg
constexpr size_t kRsaPubKeyLen = 12;  // magic, bitlen, pubexp
constexpr size_t kRc2BlockLen = 8;
// The RC2 key is always run at 16 bytes. Key bytes past kRc2KeyLen stay zero, because
// ImportSessionKey and LogonCipher zero-fill the array before copying the key in.
constexpr size_t kRc2SaltedLen = 16;  // key bytes plus zero salt
constexpr size_t kRc2EffectiveBits = 40;

// Offsets inside the PRIVATEKEYBLOB.
constexpr size_t kOffModulus = kBlobHeaderLen + kRsaPubKeyLen;  // 20
// After the modulus, the private blob holds p, q, d mod (p-1), d mod (q-1), q⁻¹ mod p and d, in
// that order. Each is a little-endian number.
constexpr size_t kOffPrime1 = kOffModulus + kModulusLen;        // 84
constexpr size_t kOffPrime2 = kOffPrime1 + kHalfLen;            // 116
constexpr size_t kOffExponent1 = kOffPrime2 + kHalfLen;         // 148
constexpr size_t kOffExponent2 = kOffExponent1 + kHalfLen;      // 180
constexpr size_t kOffCoefficient = kOffExponent2 + kHalfLen;    // 212
constexpr size_t kOffPrivExp = kOffCoefficient + kHalfLen;      // 244
// These asserts tie the offsets here to the blob sizes declared in the header, so a changed length
// fails the build instead of shifting the layout.
static_assert(kOffPrivExp + kModulusLen == kPrivateKeyBlobLen);
static_assert(kOffModulus + kModulusLen == kPublicKeyBlobLen);
// A session blob is the 8-byte header, then the 4-byte id of the wrapping key's algorithm, then
// the 64-byte RSA ciphertext.
static_assert(kBlobHeaderLen + 4 + kModulusLen == kSessionBlobLen);

// The library context with the default and legacy providers, and RC2-CBC
// fetched from it. Built once; read-only afterwards, so safe on any thread.
struct Library {
    // This is null when OSSL_LIB_CTX_new failed. KeyFromBlob and GenerateKeyPair then refuse to
    // work.
    OSSL_LIB_CTX* ctx = nullptr;
    // This is null when RC2-CBC could not be fetched, for example when the legacy provider did not
    // load, and Rc2 then fails. It is fetched once and never freed.
    EVP_CIPHER* rc2 = nullptr;
};

const Library& Lib() {
    // The language runs this initializer only once, even if the first calls come from several
    // threads at the same time.
    static const Library lib = [] {
        Library l;
        l.ctx = OSSL_LIB_CTX_new();
        // If the context fails, rc2 stays null too, so every later check fails the same way.
        if (!l.ctx) return l;
        // Kept loaded for the life of the process.
        OSSL_PROVIDER_load(l.ctx, "default");
        // The load results are not tested. A missing provider surfaces only as a null result from
        // the fetch below.
        OSSL_PROVIDER_load(l.ctx, "legacy");
        l.rc2 = EVP_CIPHER_fetch(l.ctx, "RC2-CBC", nullptr);
        return l;
    }();
    return lib;
}

// These deleters let unique_ptr release each libcrypto object on every early return. BnFree uses
// BN_clear_free, so key numbers are zeroed before their memory is released.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The blob fields are little-endian whatever the host's byte order, so bytes are written one at a
// time.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Each byte is widened before shifting, so p[3] << 24 cannot overflow a signed int.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The header is the type, the version, two reserved bytes that are always zero, then the 32-bit
// algorithm id.
void PutHeader(uint8_t* p, uint8_t type, uint32_t alg) {
    p[0] = type;
    p[1] = kBlobVersion;
    PutU16(p + 2, 0);
    PutU32(p + 4, alg);
}

// The reserved field must also be zero, so a blob with anything in it is refused.
bool HeaderIs(const uint8_t* p, uint8_t type, uint32_t alg) {
    return p[0] == type && p[1] == kBlobVersion && GetU16(p + 2) == 0 && GetU32(p + 4) == alg;
}

// A little-endian number of the blob as a BIGNUM.
Bn LeNumber(const uint8_t* p, size_t len) {
    // BN_lebin2bn returns null on allocation failure. The caller tests every resulting Bn.
    return Bn(BN_lebin2bn(p, static_cast<int>(len), nullptr));
}

// Builds the RSA key of a PRIVATEKEYBLOB (private half included). Null when the
// blob's header is wrong or the numbers do not make a consistent key.
Pkey KeyFromBlob(const PrivateKeyBlob& b) {
    const Library& lib = Lib();
    if (!lib.ctx) return nullptr;
    const uint8_t* p = b.data();
    if (!HeaderIs(p, kPrivateKeyBlob, kAlgRsaKeyx)) return nullptr;
    // The magic must mark a private key, and the bit length must be exactly 64 × 8 = 512.
    if (GetU32(p + 8) != kMagicRsa2 || GetU32(p + 12) != kModulusLen * 8) return nullptr;
    uint32_t pubexp = GetU32(p + 16);
    // The public exponent must be odd and at least 3. For example, 65537 passes, while 1 or 4 are
    // refused.
    if (pubexp < 3 || (pubexp & 1) == 0) return nullptr;

    Bn n = LeNumber(p + kOffModulus, kModulusLen);
    // e is the only number stored as a 32-bit word rather than a byte field, so it is built with
    // BN_set_word below.
    Bn e(BN_new());
    Bn d = LeNumber(p + kOffPrivExp, kModulusLen);
    Bn p1 = LeNumber(p + kOffPrime1, kHalfLen);
    Bn p2 = LeNumber(p + kOffPrime2, kHalfLen);
    Bn e1 = LeNumber(p + kOffExponent1, kHalfLen);
    Bn e2 = LeNumber(p + kOffExponent2, kHalfLen);
    Bn c = LeNumber(p + kOffCoefficient, kHalfLen);
    if (!n || !e || !d || !p1 || !p2 || !e1 || !e2 || !c) return nullptr;
    if (!BN_set_word(e.get(), pubexp)) return nullptr;
    // The modulus's top bit must be set. A 64-byte field holding a number shorter than 512 bits is
    // refused.
    if (BN_num_bits(n.get()) != static_cast<int>(kModulusLen * 8)) return nullptr;

    // The eight numbers reach libcrypto as named parameters. Any failed push or build makes the
    // whole key null.
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld) return nullptr;
    if (!OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p1.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, p2.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, e1.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, e2.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, c.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    if (!params) return nullptr;

    // EVP_PKEY_KEYPAIR imports both halves. The checks below then test that the numbers belong
    // together.
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(lib.ctx, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) <= 0)
        return nullptr;
    Pkey key(raw);

    // The numbers must belong together: n = p·q, the two exponents and the
    // coefficient derive from d, p and q, and the private operation undoes the
    // public one. (libcrypto's pairwise check would also test p and q for
    // primality, which costs tens of milliseconds at every logon; a key whose
    // numbers pass these checks deciphers what its public half enciphered.)
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bnctx(BN_CTX_new_ex(lib.ctx), BN_CTX_free);
    BN_CTX* bc = bnctx.get();
    // pm1 and qm1 start as copies of p and q and become p-1 and q-1 for the exponent checks.
    Bn t(BN_new()), pm1(BN_dup(p1.get())), qm1(BN_dup(p2.get())), m(BN_new()), x(BN_new());
    if (!bc || !t || !pm1 || !qm1 || !m || !x) return nullptr;
    // The modulus must equal p·q exactly.
    if (!BN_mul(t.get(), p1.get(), p2.get(), bc) || BN_cmp(t.get(), n.get()) != 0) return nullptr;
    // A prime field holding 1 would give a zero divisor in BN_mod, so it is refused here.
    if (!BN_sub_word(pm1.get(), 1) || !BN_sub_word(qm1.get(), 1) || BN_is_zero(pm1.get()) ||
        BN_is_zero(qm1.get()))
        return nullptr;
    // The stored exponents must be d mod (p-1) and d mod (q-1). For example, d = 7 and p = 5 need
    // e1 = 7 mod 4 = 3.
    if (!BN_mod(t.get(), d.get(), pm1.get(), bc) || BN_cmp(t.get(), e1.get()) != 0) return nullptr;
    if (!BN_mod(t.get(), d.get(), qm1.get(), bc) || BN_cmp(t.get(), e2.get()) != 0) return nullptr;
    // The coefficient must be the inverse of q modulo p. For example, p = 11, q = 3 and c = 4 give
    // 4·3 = 12 ≡ 1 (mod 11).
    if (!BN_mod_mul(t.get(), c.get(), p2.get(), p1.get(), bc) || !BN_is_one(t.get()))
        return nullptr;
    // A round trip of a fixed number through the public and private operation.
    if (!BN_set_word(m.get(), 0x5EED1234u) || !BN_mod_exp(x.get(), m.get(), e.get(), n.get(), bc))
        return nullptr;
    // Before deciphering x = m^e mod n with d, d is flagged constant-time so the exponentiation
    // does not vary with d's bits. The result must give back m, or the key is refused.
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp_mont_consttime(t.get(), x.get(), d.get(), n.get(), bc, nullptr) ||
        BN_cmp(t.get(), m.get()) != 0)
        return nullptr;
    return key;
}

// The named number is written little-endian and zero-padded to len bytes. BN_bn2lebinpad returns
// -1 when the number needs more than len bytes, which makes this false.
bool PutNumber(const EVP_PKEY* key, const char* name, uint8_t* dst, size_t len) {
    BIGNUM* raw = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &raw)) return false;
    Bn bn(raw);
    return BN_bn2lebinpad(bn.get(), dst, static_cast<int>(len)) == static_cast<int>(len);
}

// Runs RC2-CBC as the application's provider does: salted 16-byte key with 40
// effective bits, zero IV, PKCS#5 padding handled as the final block.
bool Rc2(const std::array<uint8_t, 16>& key, bool encrypt, const uint8_t* in, size_t inLen,
         std::vector<uint8_t>& out) {
    const Library& lib = Lib();
    if (!lib.rc2) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    const int enc = encrypt ? 1 : 0;
    // The first init picks the cipher without a key, so that key length and effective bits can be
    // set before the key itself is applied by the second init.
    if (!EVP_CipherInit_ex2(ctx.get(), lib.rc2, nullptr, nullptr, enc, nullptr)) return false;
    size_t keyLen = kRc2SaltedLen;
    size_t keyBits = kRc2EffectiveBits;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_KEYLEN, &keyLen),
        OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &keyBits),
        OSSL_PARAM_construct_end(),
    };
    if (!EVP_CIPHER_CTX_set_params(ctx.get(), params)) return false;
    // The IV is all zeros, so equal passwords under one session key give equal ciphertext.
    const uint8_t iv[kRc2BlockLen] = {};
    if (!EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv, enc, nullptr)) return false;
    // Room is left for one extra block of padding. For example, enciphering 5 bytes yields 8, and
    // enciphering 16 yields 24.
    out.assign(inLen + kRc2BlockLen, 0);
    int n1 = 0, n2 = 0;
    // When deciphering, the final call checks the padding, so a wrong key or damaged ciphertext
    // usually fails there.
    if (!EVP_CipherUpdate(ctx.get(), out.data(), &n1, in, static_cast<int>(inLen)) ||
        !EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2)) {
        // Partial output is wiped before being dropped, since it may hold deciphered text.
        Wipe(out.data(), out.size());
        out.clear();
        return false;
    }
    // The result is resized to n1 + n2, the bytes actually produced.
    out.resize(static_cast<size_t>(n1 + n2));
    return true;
}

// Imports the session key of a SIMPLEBLOB with the key pair's private key.
bool ImportSessionKey(EVP_PKEY* key, std::span<const uint8_t, kSessionBlobLen> blob,
                      std::array<uint8_t, 16>& rc2Key) {
    const uint8_t* p = blob.data();
    // The blob names the session key's algorithm; only RC2 is known here.
    if (!HeaderIs(p, kSimpleBlob, kAlgRc2) || GetU32(p + kBlobHeaderLen) != kAlgRsaKeyx)
        return false;
    uint8_t be[kModulusLen];
    // The blob stores the RSA ciphertext little-endian, but libcrypto expects it big-endian, so it
    // is reversed.
    std::reverse_copy(p + kBlobHeaderLen + 4, p + kSessionBlobLen, be);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(Lib().ctx, key, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    uint8_t plain[kModulusLen];
    size_t plainLen = sizeof plain;
    bool ok = EVP_PKEY_decrypt(ctx.get(), plain, &plainLen, be, sizeof be) > 0 &&
              plainLen >= kRc2KeyLen && plainLen <= kRc2SaltedLen;
    if (ok) {
        // Zero-filling first makes the bytes past the key act as the zero salt.
        rc2Key.fill(0);
        std::memcpy(rc2Key.data(), plain, plainLen);
    }
    Wipe(plain, sizeof plain);
    return ok;
}

}  // namespace

// OPENSSL_cleanse is used so the clearing is not dropped as a dead store. A null pointer or zero
// length does nothing.
void Wipe(void* p, size_t n) {
    if (p && n) OPENSSL_cleanse(p, n);
}

bool GenerateKeyPair(PrivateKeyBlob& out) {
    const Library& lib = Lib();
    if (!lib.ctx) return false;
    // Keys whose primes come out shorter than half the modulus do not fit the
    // blob's fixed fields; generate again in that rare case.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Each attempt builds a fresh 512-bit key. Any libcrypto failure ends the whole call, not
        // just the attempt.
        PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(lib.ctx, "RSA", nullptr));
        EVP_PKEY* raw = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kModulusLen * 8) <= 0 ||
            EVP_PKEY_generate(ctx.get(), &raw) <= 0)
            return false;
        Pkey key(raw);
        BIGNUM* rawE = nullptr;
        if (!EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &rawE)) return false;
        Bn e(rawE);
        uint8_t* p = out.data();
        // The blob is cleared first, so zero padding is all that fills the space next to the
        // numbers.
        out.fill(0);
        PutHeader(p, kPrivateKeyBlob, kAlgRsaKeyx);
        PutU32(p + 8, kMagicRsa2);
        PutU32(p + 12, kModulusLen * 8);
        // The public exponent is stored as a 32-bit word, taken from the key's e.
        PutU32(p + 16, static_cast<uint32_t>(BN_get_word(e.get())));
        bool ok =
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, p + kOffModulus, kModulusLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p + kOffPrime1, kHalfLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, p + kOffPrime2, kHalfLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, p + kOffExponent1, kHalfLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, p + kOffExponent2, kHalfLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, p + kOffCoefficient, kHalfLen) &&
            PutNumber(key.get(), OSSL_PKEY_PARAM_RSA_D, p + kOffPrivExp, kModulusLen);
        // The filled blob is parsed again with KeyFromBlob, so only blobs that pass the same
        // checks used at read time are returned.
        if (ok && KeyFromBlob(out)) return true;
        // A rejected attempt is wiped. After eight such attempts, out is left all zeros and the
        // result is false.
        Wipe(out.data(), out.size());
    }
    return false;
}

bool IsValidKeyPair(const PrivateKeyBlob& blob) {
    return KeyFromBlob(blob) != nullptr;
}

bool PublicBlobOf(const PrivateKeyBlob& keyPair, PublicKeyBlob& out) {
    if (!KeyFromBlob(keyPair)) return false;
    out.fill(0);
    uint8_t* p = out.data();
    PutHeader(p, kPublicKeyBlob, kAlgRsaKeyx);
    // The magic changes to the public kind. Bytes 12 to 19, the bit length and the public
    // exponent, are copied unchanged.
    PutU32(p + 8, kMagicRsa1);
    std::memcpy(p + 12, keyPair.data() + 12, 8);  // bit length and public exponent
    // The modulus sits at the same offset, 20, in both blobs, as the static_asserts show.
    std::memcpy(p + kOffModulus, keyPair.data() + kOffModulus, kModulusLen);
    return true;
}

bool MakeSessionBlob(const PrivateKeyBlob& keyPair, std::span<const uint8_t> keyBytes,
                     SessionBlob& out) {
    // The same length range that ImportSessionKey accepts is enforced here, so any blob made here
    // can be imported.
    if (keyBytes.size() < kRc2KeyLen || keyBytes.size() > kRc2SaltedLen) return false;
    Pkey key = KeyFromBlob(keyPair);
    if (!key) return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(Lib().ctx, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    uint8_t be[kModulusLen];
    size_t len = sizeof be;
    // PKCS#1 v1.5 padding is randomized, so each call gives a different blob for the same key
    // bytes. A 512-bit key always yields 64 bytes.
    if (EVP_PKEY_encrypt(ctx.get(), be, &len, keyBytes.data(), keyBytes.size()) <= 0 ||
        len != kModulusLen)
        return false;
    uint8_t* p = out.data();
    PutHeader(p, kSimpleBlob, kAlgRc2);
    PutU32(p + kBlobHeaderLen, kAlgRsaKeyx);
    // The ciphertext is stored reversed, in the little-endian order that ImportSessionKey undoes.
    std::reverse_copy(be, be + kModulusLen, p + kBlobHeaderLen + 4);
    return true;
}

bool MakeSessionKey(const PrivateKeyBlob& keyPair, SessionBlob& out) {
    uint8_t keyBytes[kRc2KeyLen];
    // The random key bytes come from the library context built in Lib. They are wiped whether or
    // not the blob was made.
    if (RAND_bytes_ex(Lib().ctx, keyBytes, sizeof keyBytes, 0) != 1) return false;
    bool ok = MakeSessionBlob(keyPair, keyBytes, out);
    Wipe(keyBytes, sizeof keyBytes);
    return ok;
}

bool EncipherPassword(const PrivateKeyBlob& keyPair, const SessionBlob& session,
                      std::string_view password, std::vector<uint8_t>& out) {
    Pkey key = KeyFromBlob(keyPair);
    if (!key) return false;
    // The session key is imported again on each call. The password bytes are enciphered without a
    // terminator, so an 8-character password gives 16 bytes.
    std::array<uint8_t, 16> rc2Key{};
    bool ok =
        ImportSessionKey(key.get(), session, rc2Key) &&
        Rc2(rc2Key, true, reinterpret_cast<const uint8_t*>(password.data()), password.size(), out);
    Wipe(rc2Key.data(), rc2Key.size());
    return ok;
}

// ---- Key file ----

const char* KeyFileStatusText(KeyFileStatus s) {
    // Each status has its own text. The return after the switch covers values outside the
    // enumeration.
    switch (s) {
        case KeyFileStatus::Ok:
            return "key file accepted";
        case KeyFileStatus::NotConfigured:
            return "no KeyFile setting";
        case KeyFileStatus::CannotOpen:
            return "key file cannot be opened";
        case KeyFileStatus::NotRegularFile:
            return "key file is not a regular file";
        case KeyFileStatus::WrongOwner:
            return "key file is owned by another user (it must be the user's own or root's)";
        case KeyFileStatus::OtherAccess:
            return "key file may be read or written by others";
        case KeyFileStatus::GroupWrite:
            return "key file may be written by its group";
        case KeyFileStatus::GroupRead:
            return "key file may be read by its group and root does not own it";
        case KeyFileStatus::WrongSize:
            return "key file has the wrong size";
        case KeyFileStatus::BadKey:
            return "key file does not hold a valid key";
    }
    return "key file refused";
}

std::string KeyFilePathFromSettings() {
    std::string ini = ConfigFilePath("TARN.INI");
    // The path comes from the KeyFile entry of section QDX3 in TARN.INI, with 4096 given as the
    // read size.
    std::string path = ReadProfileString(ini, "QDX3", "KeyFile", "", 4096);
    // An empty or absolute path is returned as it is. A relative one is joined to the directory of
    // the settings file, so "/etc/x/TARN.INI" with "keys/k" gives "/etc/x/keys/k", and a file name
    // with no slash gives "./keys/k".
    if (path.empty() || path[0] == '/') return path;
    size_t slash = ini.rfind('/');
    return (slash == std::string::npos ? std::string(".") : ini.substr(0, slash)) + "/" + path;
}

KeyFileStatus ReadKeyFile(const std::string& path, PrivateKeyBlob& out) {
    if (path.empty()) return KeyFileStatus::NotConfigured;
    // O_NONBLOCK keeps the open from waiting on a FIFO or device before fstat can refuse it.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return KeyFileStatus::CannotOpen;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The checks use fstat on the open descriptor, so they apply to the very file that is then
    // read.
    if (::fstat(fd, &st) != 0) return KeyFileStatus::CannotOpen;
    if (!S_ISREG(st.st_mode)) return KeyFileStatus::NotRegularFile;
    constexpr uid_t kRoot = 0;
    // The file must belong to the effective user or to root.
    if (st.st_uid != ::geteuid() && st.st_uid != kRoot) return KeyFileStatus::WrongOwner;
    // The checks run in order, and the first that fails is the status reported. Group read is
    // allowed only on a root-owned file.
    if (st.st_mode & (S_IROTH | S_IWOTH)) return KeyFileStatus::OtherAccess;
    if (st.st_mode & S_IWGRP) return KeyFileStatus::GroupWrite;
    if ((st.st_mode & S_IRGRP) && st.st_uid != kRoot) return KeyFileStatus::GroupRead;
    // The size must be exactly one private blob. A wrong size is refused before anything is read.
    if (st.st_size != static_cast<off_t>(kPrivateKeyBlobLen)) return KeyFileStatus::WrongSize;
    size_t got = 0;
    // Short reads are continued and EINTR is retried. End of file or an error stops the loop.
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A file that shrank after fstat gives too few bytes. The partial key is wiped and reported as
    // WrongSize.
    if (got != out.size()) {
        Wipe(out.data(), out.size());
        return KeyFileStatus::WrongSize;
    }
    // A blob whose numbers fail KeyFromBlob is wiped, so the caller never holds a rejected key.
    if (!IsValidKeyPair(out)) {
        Wipe(out.data(), out.size());
        return KeyFileStatus::BadKey;
    }
    return KeyFileStatus::Ok;
}

bool WriteKeyFile(const std::string& path, const PrivateKeyBlob& blob) {
    // O_EXCL fails if the path already exists, and O_NOFOLLOW refuses a symbolic link as the last
    // component. The call therefore writes only a file it creates.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The umask cannot widen 0600, but make sure of the mode whatever it is.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    // Short writes are continued and EINTR is retried. A zero or failed write stops the loop with
    // ok false.
    while (ok && done < blob.size()) {
        ssize_t n = ::write(fd, blob.data() + done, blob.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // A failing close also counts as failure. On failure the file just created is removed, so no
    // partial key file remains.
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// ---- Logon side ----

LogonCipher::LogonCipher(const PrivateKeyBlob* keyPair,
                         std::span<uint8_t, kSessionBlobLen> sessionBlob) {
    // Without a valid key pair, haveKey_ stays false, and Decipher and Matches then always return
    // false.
    if (!keyPair) return;
    Pkey key = KeyFromBlob(*keyPair);
    if (!key) return;
    if (ImportSessionKey(key.get(), sessionBlob, rc2Key_)) {
        haveKey_ = true;
        return;
    }
    // The stored blob is not a session key under this key pair: make a new one
    // and keep its blob in the in-memory record, as the application's provider
    // would. Stored passwords then no longer decipher.
    uint8_t fresh[kRc2KeyLen];
    // A new random key is wrapped under this key pair, and its blob overwrites the caller's span.
    // If this fails, haveKey_ stays false.
    SessionBlob blob{};
    if (RAND_bytes_ex(Lib().ctx, fresh, sizeof fresh, 0) == 1 &&
        MakeSessionBlob(*keyPair, fresh, blob)) {
        rc2Key_.fill(0);
        std::memcpy(rc2Key_.data(), fresh, sizeof fresh);
        std::copy(blob.begin(), blob.end(), sessionBlob.begin());
        haveKey_ = true;
        regenerated_ = true;
    }
    Wipe(fresh, sizeof fresh);
}

// The RC2 key is wiped when the object goes away.
LogonCipher::~LogonCipher() {
    Wipe(rc2Key_.data(), rc2Key_.size());
}

bool LogonCipher::Decipher(std::span<const uint8_t> stored, std::string& out) const {
    out.clear();
    // The ciphertext must be non-empty, at most kMaxCipherLen bytes, and a whole number of 8-byte
    // blocks.
    if (!haveKey_ || stored.empty() || stored.size() > kMaxCipherLen ||
        stored.size() % kRc2BlockLen != 0)
        return false;
    std::vector<uint8_t> plain;
    if (!Rc2(rc2Key_, false, stored.data(), stored.size(), plain)) return false;
    // The text ends at the deciphered length or at its first zero byte.
    auto end = std::find(plain.begin(), plain.end(), uint8_t{0});
    out.assign(plain.begin(), end);
    // The deciphered buffer is wiped. Only out keeps the text.
    Wipe(plain.data(), plain.size());
    return true;
}

bool LogonCipher::Matches(const char* typed, std::span<const uint8_t> field, int length) const {
    // The stored length must be positive and fit both the field and kMaxCipherLen. Only the first
    // length bytes of the field are deciphered.
    if (!haveKey_ || length <= 0 || static_cast<size_t>(length) > field.size() ||
        static_cast<size_t>(length) > kMaxCipherLen)
        return false;
    std::string plain;
    if (!Decipher(field.first(static_cast<size_t>(length)), plain)) return false;
    // A null typed password is compared as the empty string.
    const char* t = typed ? typed : "";
    // Case-insensitive in the C locale, as the application compares.
    bool match =
        plain.size() == std::strlen(t) &&
        std::equal(plain.begin(), plain.end(), t, [](char a, char b) {
            auto lower = [](unsigned char c) {
                // Only ASCII A to Z are folded, so "Secret" matches "sECRET", while bytes of 128
                // and above must match exactly.
                return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
            };
            return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b));
        });
    // The deciphered text is wiped before returning, whatever the outcome.
    Wipe(plain.data(), plain.size());
    return match;
}

}  // namespace vantor::platform::cipher
