// The password cipher: blob layouts, RC2 as the application's provider runs it,
// the round trip between the company generator's side and the logon's side,
// compare edge cases, and the key file checks.

#include "platform/cipher.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/unit/test_support.h"

using namespace vantor::platform::cipher;
namespace fs = std::filesystem;

namespace {

// ---- An independent RC2 (RFC 2268) to hold the library's output against ----

const uint8_t kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// Reference RC2 kept apart from the library so that the tests can check its ciphertext byte for
// byte; k holds the 64 expanded 16-bit key words that Encrypt reads in order.
struct RefRc2 {
    uint16_t k[64];
    // Builds the key schedule from key bytes and an effective bit count, which may be smaller than
    // the key: for example an 8-byte key with bits 63, or a 16-byte key with bits 40 as the
    // password test uses.
    RefRc2(const std::vector<uint8_t>& key, int bits) {
        uint8_t l[128] = {};
        size_t t = key.size();
        std::memcpy(l, key.data(), t);
        // t8 is the effective key length in whole bytes, and tm masks off the unused top bits of
        // its first byte: bits 63 gives t8 8 and tm 0xFF >> 1 = 0x7F, while bits 40 gives t8 5 and
        // tm 0xFF.
        int t8 = (bits + 7) / 8;
        uint8_t tm = static_cast<uint8_t>(0xFF >> (8 * t8 - bits));
        // Fills the buffer past the given key bytes, each new byte looked up from the sum of the
        // previous byte and the byte t places back, so that all 128 bytes depend on the key.
        for (size_t i = t; i < 128; ++i) l[i] = kPiTable[(l[i - 1] + l[i - t]) & 0xFF];
        // Masks the first byte of the effective key so that only the requested number of bits
        // count.
        l[128 - t8] = kPiTable[l[128 - t8] & tm];
        // Runs backwards from that byte so that every lower byte is rebuilt from bytes that the
        // effective key determines; this is why 64 and 128 effective bits give different output
        // for the same 16-byte key.
        for (int i = 127 - t8; i >= 0; --i) l[i] = kPiTable[l[i + 1] ^ l[i + t8]];
        // Packs byte pairs little-endian into the 64 key words.
        for (int i = 0; i < 64; ++i) k[i] = static_cast<uint16_t>(l[2 * i] | l[2 * i + 1] << 8);
    }
    // Encrypts one 8-byte block in place, read and written as four little-endian 16-bit words.
    void Encrypt(uint8_t* b) const {
        uint16_t r[4];
        for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        // j walks the key words: 16 mixing rounds of four words each use exactly k[0] to k[63].
        int j = 0;
        // Rotation amounts for words 0 to 3 in each mixing step.
        const int s[4] = {1, 2, 3, 5};
        auto mix = [&] {
            for (int i = 0; i < 4; ++i) {
                // Adds the key word and a bitwise choice between the other words: where word i+3
                // has a 1 bit, that bit comes from word i+2, and elsewhere it comes from word i+1.
                uint16_t v =
                    static_cast<uint16_t>(r[i] + k[j++] + (r[(i + 3) & 3] & r[(i + 2) & 3]) +
                                          (~r[(i + 3) & 3] & r[(i + 1) & 3]));
                r[i] = static_cast<uint16_t>(v << s[i] | v >> (16 - s[i]));
            }
        };
        auto mash = [&] {
            // Mashing adds the key word chosen by the low six bits of the neighbouring word, which
            // makes the rounds that follow depend on the data.
            for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(r[i] + k[r[(i + 3) & 3] & 63]);
        };
        // The order of 5 mixing rounds, a mash, 6 rounds, a mash and 5 rounds must be kept, or the
        // key words are used out of step and the vectors fail.
        for (int n = 0; n < 5; ++n) mix();
        mash();
        for (int n = 0; n < 6; ++n) mix();
        mash();
        for (int n = 0; n < 5; ++n) mix();
        for (int i = 0; i < 4; ++i) {
            b[2 * i] = static_cast<uint8_t>(r[i]);
            b[2 * i + 1] = static_cast<uint8_t>(r[i] >> 8);
        }
    }
    // CBC, zero IV, PKCS#5 padding.
    std::vector<uint8_t> EncryptCbc(const std::string& text) const {
        std::vector<uint8_t> data(text.begin(), text.end());
        size_t pad = 8 - data.size() % 8;
        data.insert(data.end(), pad, static_cast<uint8_t>(pad));
        // The chaining starts from eight zero bytes, the zero IV.
        uint8_t prev[8] = {};
        for (size_t off = 0; off < data.size(); off += 8) {
            for (int i = 0; i < 8; ++i) data[off + i] ^= prev[i];
            Encrypt(&data[off]);
            // Each ciphertext block becomes the value XORed into the next plaintext block.
            std::memcpy(prev, &data[off], 8);
        }
        return data;
    }
};

// Turns a hex string into bytes two characters at a time; a trailing odd character is ignored, and
// std::stoi throws on non-hex text.
std::vector<uint8_t> Hex(const char* s) {
    std::vector<uint8_t> v;
    for (; s[0] && s[1]; s += 2)
        v.push_back(static_cast<uint8_t>(std::stoi(std::string(s, 2), nullptr, 16)));
    return v;
}

// Reads four bytes as a little-endian unsigned value, the byte order of the blob header fields.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Makes a new BIGNUM from little-endian bytes; every caller frees it with BN_free.
BIGNUM* Le(const uint8_t* p, int len) {
    return BN_lebin2bn(p, len, nullptr);
}

// One key pair for the whole file: generating RSA keys is the slow part.
const PrivateKeyBlob& SharedKeyPair() {
    // A function-local static is built once, on the first call, even when threads race for it; a
    // failed generation shows up as a failure in whichever test calls first.
    static PrivateKeyBlob blob = [] {
        PrivateKeyBlob b{};
        EXPECT_TRUE(GenerateKeyPair(b));
        return b;
    }();
    return blob;
}

// Fixed RC2 key bytes, so that the session blob and the password ciphertext can be checked against
// values the test knows.
const uint8_t kKnownKey[kRc2KeyLen] = {0x3a, 0x91, 0x5c, 0x07, 0xe2};

// Deletes the folder and creates it again, so that files from an earlier run, such as an existing
// key file, cannot change the results.
fs::path TestDir(const char* name) {
    fs::path d = fs::path(VANTOR_TEST_TMP) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(CipherRc2, ReferenceMatchesPublishedVectors) {
    // The 256 table entries must all be different, so the table is a permutation of the byte
    // values; otherwise the reference cipher could not be trusted for the comparisons in later
    // tests.
    std::set<uint8_t> distinct(std::begin(kPiTable), std::end(kPiTable));
    ASSERT_EQ(distinct.size(), 256u);
    struct Case {
        const char* key;
        int bits;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
    };
    // Each case runs only the reference cipher, so a pass here means later mismatches point at the
    // library's output.
    for (const Case& c : cases) {
        RefRc2 rc2(Hex(c.key), c.bits);
        std::vector<uint8_t> block = Hex(c.plain);
        rc2.Encrypt(block.data());
        EXPECT_EQ(block, Hex(c.cipher)) << c.key << "/" << c.bits;
    }
}

// Checks the private blob byte for byte: an 8-byte header, the tag, bit length 512 and public
// exponent 65537 as little-endian fields at offsets 12 and 16, and then the key numbers.
TEST(CipherBlobs, KeyPairLayoutIsLittleEndianAndConsistent) {
    const PrivateKeyBlob& b = SharedKeyPair();
    const uint8_t header[] = {7, 2, 0, 0, 0x00, 0xA4, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), header, 8));
    EXPECT_EQ(0, std::memcmp(b.data() + 8, "RSA2", 4));
    EXPECT_EQ(U32(b.data() + 12), 512u);
    EXPECT_EQ(U32(b.data() + 16), 65537u);
    // Byte 83 is the last of the 64 modulus bytes starting at offset 20; a 512-bit modulus stored
    // little-endian has its top bit set there.
    EXPECT_TRUE(b[20 + 63] & 0x80) << "modulus must be little-endian with its top bit last";

    BN_CTX* ctx = BN_CTX_new();
    // Field offsets follow from the sizes: modulus 20 to 83, the two 32-byte primes at 84 and 116,
    // the exponents at 148 and 180, the coefficient at 212 and the 64-byte private exponent at
    // 244.
    BIGNUM *n = Le(&b[20], 64), *p = Le(&b[84], 32), *q = Le(&b[116], 32), *dp = Le(&b[148], 32),
           *dq = Le(&b[180], 32), *qinv = Le(&b[212], 32), *d = Le(&b[244], 64);
    BIGNUM *t = BN_new(), *one = BN_new(), *pm1 = BN_new(), *qm1 = BN_new();
    BN_one(one);
    // Checks the CRT fields against each other, so that a wrong offset or a byte order error in
    // any field shows up as a failed equation.
    BN_mul(t, p, q, ctx);
    EXPECT_EQ(BN_cmp(t, n), 0) << "modulus = prime1 * prime2";
    BN_sub(pm1, p, one);
    BN_sub(qm1, q, one);
    BN_mod(t, d, pm1, ctx);
    EXPECT_EQ(BN_cmp(t, dp), 0) << "exponent1 = d mod (p-1)";
    BN_mod(t, d, qm1, ctx);
    EXPECT_EQ(BN_cmp(t, dq), 0) << "exponent2 = d mod (q-1)";
    BN_mod_mul(t, qinv, q, p, ctx);
    EXPECT_TRUE(BN_is_one(t)) << "coefficient = q^-1 mod p";
    for (BIGNUM* x : {n, p, q, dp, dq, qinv, d, t, one, pm1, qm1}) BN_free(x);
    BN_CTX_free(ctx);

    PublicKeyBlob pub{};
    ASSERT_TRUE(PublicBlobOf(b, pub));
    const uint8_t pubHeader[] = {6, 2, 0, 0, 0x00, 0xA4, 0, 0};
    EXPECT_EQ(0, std::memcmp(pub.data(), pubHeader, 8));
    EXPECT_EQ(0, std::memcmp(pub.data() + 8, "RSA1", 4));
    // The public blob must carry the same 80 bytes from offset 12 on: the tag field's neighbour
    // bytes, bit length, exponent and modulus.
    EXPECT_EQ(0, std::memcmp(pub.data() + 12, b.data() + 12, 8 + 64));

    EXPECT_TRUE(IsValidKeyPair(b));
    PrivateKeyBlob broken = b;
    // Offset 100 lies inside the first prime (84 to 115), so the product no longer equals the
    // modulus.
    broken[100] ^= 0x01;  // a prime no longer matches the modulus
    EXPECT_FALSE(IsValidKeyPair(broken));
    broken = b;
    // Giving the private blob the public header's first byte must make both the validity check and
    // PublicBlobOf refuse it.
    broken[0] = 6;
    EXPECT_FALSE(IsValidKeyPair(broken));
    EXPECT_FALSE(PublicBlobOf(broken, pub));
}

TEST(CipherBlobs, SessionBlobIsReversedPkcs1Type2OfTheKeyBytes) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s{};
    ASSERT_TRUE(MakeSessionBlob(b, kKnownKey, s));
    // The 12-byte header is compared as fixed bytes; bytes 4 to 7 hold the algorithm field that a
    // later test checks against kAlgRc2.
    const uint8_t header[] = {1, 2, 0, 0, 0x02, 0x66, 0, 0, 0x00, 0xA4, 0, 0};
    EXPECT_EQ(0, std::memcmp(s.data(), header, sizeof header));

    // Decipher the stored number ourselves: little-endian, c^d mod n.
    BN_CTX* ctx = BN_CTX_new();
    // The encrypted key occupies the 64 bytes from offset 12, stored little-endian like the key
    // pair numbers.
    BIGNUM *c = Le(&s[12], 64), *n = Le(&b[20], 64), *d = Le(&b[244], 64), *m = BN_new();
    BN_mod_exp(m, c, d, n, ctx);
    uint8_t em[64];
    // BN_bn2binpad writes big-endian and zero-pads to 64 bytes, so em[0] is 0 even when the
    // leading byte of the number is zero.
    ASSERT_EQ(BN_bn2binpad(m, em, 64), 64);
    EXPECT_EQ(em[0], 0);
    EXPECT_EQ(em[1], 2);
    // Looks for the zero byte that ends the random nonzero padding, starting after the 00 02
    // prefix.
    size_t sep = 2;
    while (sep < 64 && em[sep] != 0) ++sep;
    // A separator at index 10 or later means bytes 2 to 9 were all nonzero padding.
    EXPECT_GE(sep, 10u) << "at least eight padding bytes";
    // The key fills the bytes after the separator up to the end; for a 5-byte key the separator
    // must sit at index 58.
    ASSERT_EQ(64 - sep - 1, kRc2KeyLen);
    EXPECT_EQ(0, std::memcmp(em + sep + 1, kKnownKey, kRc2KeyLen));
    for (BIGNUM* x : {c, n, d, m}) BN_free(x);
    BN_CTX_free(ctx);

    // A key one byte shorter than kRc2KeyLen must be refused.
    EXPECT_FALSE(MakeSessionBlob(b, std::span<const uint8_t>(kKnownKey, 4), s)) << "too short";
}

TEST(CipherRc2, PasswordsAreRc2CbcWith40BitSaltedKeyAndZeroIv) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s{};
    ASSERT_TRUE(MakeSessionBlob(b, kKnownKey, s));
    // The library's key is the session key bytes followed by zero bytes up to 16 bytes, run with
    // 40 effective bits; the reference cipher is built the same way.
    std::vector<uint8_t> salted(kKnownKey, kKnownKey + kRc2KeyLen);
    salted.resize(16, 0);
    RefRc2 ref(salted, 40);
    // Lengths 0, 1, 7, 8, 15 and 16 cover each side of the padding boundary: 0 and 7 give 8 bytes,
    // 8 and 15 give 16, and 16 gives 24.
    for (std::string pw : {"", "a", "SECRET7", "PASSWORD", "fifteen chars!!", "sixteen chars!!!"}) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(EncipherPassword(b, s, pw, got)) << pw;
        EXPECT_EQ(got, ref.EncryptCbc(pw)) << pw;
        EXPECT_EQ(got.size(), (pw.size() / 8 + 1) * 8) << pw;
    }
}

// Passwords are enciphered from the key pair and a fresh session blob, as the generator does, and
// compared through LogonCipher, as the logon does.
TEST(CipherLogon, RoundTripFromGeneratorToLogon) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s{};
    ASSERT_TRUE(MakeSessionKey(b, s));
    SessionBlob record = s;
    // LogonCipher gets the session record by reference and may rewrite it; here the blob imports,
    // so the test expects it unchanged.
    LogonCipher c(&b, record);
    ASSERT_TRUE(c.HasSessionKey());
    EXPECT_FALSE(c.SessionKeyRegenerated());
    EXPECT_EQ(record, s) << "an importable blob is left as it was";

    // The cases show a comparison that ignores letter case but not length, spaces or other
    // characters; the last case is a near miss in two letters.
    struct Case {
        const char* stored;
        const char* typed;
        bool match;
    } cases[] = {
        {"Secret", "Secret", true},
        {"Secret", "sECRET", true},
        {"secret", "SECRET", true},
        {"", "", true},
        {"Secret", "Secret ", false},
        {"Secret", "Secre", false},
        {"Secret", "", false},
        {"", "x", false},
        {"ABCDEFGH", "abcdefgh", true},
        {"ABCDEFGH", "ABCDEFGHI", false},
        {"Pa55-w0rd!", "pa55-W0RD!", true},
        {"Secret", "Secrfu", false},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> enc;
        ASSERT_TRUE(EncipherPassword(b, s, k.stored, enc));
        EXPECT_EQ(c.Matches(k.typed, enc, static_cast<int>(enc.size())), k.match)
            << k.stored << " vs " << k.typed;
    }
    std::vector<uint8_t> enc;
    ASSERT_TRUE(EncipherPassword(b, s, "Secret", enc));
    // A null typed password never matches, even when the stored one is valid.
    EXPECT_FALSE(c.Matches(nullptr, enc, static_cast<int>(enc.size())));
    std::string plain;
    // Decipher gives back the stored text as it was enciphered, with its original case.
    ASSERT_TRUE(c.Decipher(enc, plain));
    EXPECT_EQ(plain, "Secret");
}

TEST(CipherLogon, StoredLengthsOutOfRangeNeverMatch) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s{};
    ASSERT_TRUE(MakeSessionKey(b, s));
    LogonCipher c(&b, s);
    std::vector<uint8_t> enc;
    ASSERT_TRUE(EncipherPassword(b, s, "Secret", enc));  // 8 bytes
    ASSERT_EQ(enc.size(), 8u);
    // A field as the users file has it: 22 bytes between length and rights.
    std::vector<uint8_t> field(22, 0xEE);
    std::copy(enc.begin(), enc.end(), field.begin());
    EXPECT_TRUE(c.Matches("secret", field, 8));
    // Only the true length of 8 may match; lengths that are not a multiple of 8, negative, zero,
    // longer than the field or the extra 16 all fail.
    for (int len : {-32768, -8, -1, 0, 1, 7, 9, 16, 22, 23, 1024, 1032, 32767}) {
        EXPECT_FALSE(c.Matches("secret", field, len)) << len;
    }
    // Lengths larger than the deciphering buffer fail even in a large field.
    std::vector<uint8_t> big(4096, 0);
    std::copy(enc.begin(), enc.end(), big.begin());
    // This field is large enough to hold 1032 bytes, so the failure comes from the length limit
    // and not from the field size.
    EXPECT_FALSE(c.Matches("secret", big, 1032));
    // An empty field with a claimed length of 8 fails instead of reading past the span.
    EXPECT_FALSE(c.Matches("secret", std::span<const uint8_t>(), 8));

    // A damaged last block gives bad padding: no match, no crash.
    std::vector<uint8_t> bad = enc;
    // With a single block and a zero IV, changing any ciphertext byte garbles the whole deciphered
    // block, including the padding bytes.
    bad.back() ^= 0x5A;
    EXPECT_FALSE(c.Matches("secret", bad, 8));
}

TEST(CipherLogon, WithoutKeyPairEveryCompareFails) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s{};
    ASSERT_TRUE(MakeSessionKey(b, s));
    std::vector<uint8_t> enc;
    ASSERT_TRUE(EncipherPassword(b, s, "", enc));
    SessionBlob record = s;
    // Without a key pair there is no session key, every compare fails, and the record is left
    // untouched.
    LogonCipher none(nullptr, record);
    EXPECT_FALSE(none.HasSessionKey());
    EXPECT_FALSE(none.Matches("", enc, static_cast<int>(enc.size())));
    EXPECT_EQ(record, s);

    PrivateKeyBlob garbage{};
    // An all-zero key pair blob is treated as unusable: no session key and no new blob is written
    // into the record.
    LogonCipher bad(&garbage, record);
    EXPECT_FALSE(bad.HasSessionKey());
    EXPECT_EQ(record, s);
}

TEST(CipherLogon, UnimportableSessionBlobIsReplacedInMemory) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob good{};
    ASSERT_TRUE(MakeSessionKey(b, good));
    std::vector<uint8_t> enc;
    ASSERT_TRUE(EncipherPassword(b, good, "Secret", enc));

    PrivateKeyBlob other{};
    ASSERT_TRUE(GenerateKeyPair(other));
    SessionBlob foreign{};
    ASSERT_TRUE(MakeSessionKey(other, foreign));

    SessionBlob zeros{};
    // Three blobs that cannot be imported: all zeros, one made under a different key pair, and one
    // whose algorithm field at offset 4 has been changed.
    SessionBlob wrongAlg = good;
    wrongAlg[4] = 0x01;  // names another algorithm than RC2
    for (SessionBlob* start : {&zeros, &foreign, &wrongAlg}) {
        SessionBlob record = *start;
        // Each is replaced in the record with a new session blob, with first byte 1 and the RC2
        // algorithm field.
        LogonCipher c(&b, record);
        ASSERT_TRUE(c.HasSessionKey());
        EXPECT_TRUE(c.SessionKeyRegenerated());
        EXPECT_NE(record, *start);
        EXPECT_EQ(record[0], 1);
        EXPECT_EQ(U32(&record[4]), kAlgRc2);
        // A password enciphered under the old session key no longer matches, because the new blob
        // holds a different key.
        EXPECT_FALSE(c.Matches("Secret", enc, static_cast<int>(enc.size())));
        // The new blob is a proper session key under the key pair.
        std::vector<uint8_t> again;
        ASSERT_TRUE(EncipherPassword(b, record, "x", again));
        SessionBlob copy = record;
        // A second cipher built from the rewritten record imports it without regenerating, and "X"
        // matches the stored "x" because case is ignored.
        LogonCipher second(&b, copy);
        EXPECT_FALSE(second.SessionKeyRegenerated());
        EXPECT_TRUE(second.Matches("X", again, static_cast<int>(again.size())));
    }
}

TEST(CipherLogon, TwoThreadsLogOnAtOnce) {
    const PrivateKeyBlob& b = SharedKeyPair();
    SessionBlob s1{}, s2{};
    ASSERT_TRUE(MakeSessionKey(b, s1));
    ASSERT_TRUE(MakeSessionKey(b, s2));
    std::vector<uint8_t> e1, e2;
    ASSERT_TRUE(EncipherPassword(b, s1, "first", e1));
    ASSERT_TRUE(EncipherPassword(b, s2, "second", e2));
    std::atomic<int> failures{0};
    // Each thread copies its own session blob and builds a new LogonCipher 50 times, while both
    // share the key pair; any wrong result in either direction counts as a failure.
    auto run = [&](SessionBlob s, const std::vector<uint8_t>& e, const char* right,
                   const char* wrong) {
        for (int i = 0; i < 50; ++i) {
            SessionBlob rec = s;
            LogonCipher c(&b, rec);
            if (!c.Matches(right, e, static_cast<int>(e.size()))) ++failures;
            if (c.Matches(wrong, e, static_cast<int>(e.size()))) ++failures;
        }
    };
    // Each thread's wrong password is the other thread's right one, so a session key mixed up
    // between threads would show as a match.
    std::thread t1(run, s1, std::cref(e1), "FIRST", "second");
    std::thread t2(run, s2, std::cref(e2), "Second", "first");
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(CipherKeyFile, OnlyAPrivateFileOfTheUserIsAccepted) {
    fs::path dir = TestDir("cipher_keyfile");
    const PrivateKeyBlob& b = SharedKeyPair();
    std::string path = (dir / "key.bin").string();
    // WriteKeyFile creates the file with mode 0600 and refuses to replace a file that already
    // exists.
    ASSERT_TRUE(WriteKeyFile(path, b));
    EXPECT_FALSE(WriteKeyFile(path, b)) << "an existing key file is never overwritten";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    PrivateKeyBlob got{};
    ASSERT_EQ(ReadKeyFile(path, got), KeyFileStatus::Ok);
    EXPECT_EQ(got, b);

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The status values are checked in order: an empty path, a path that does not exist, and a
    // folder instead of a file.
    EXPECT_EQ(ReadKeyFile("", got), KeyFileStatus::NotConfigured);
    EXPECT_EQ(ReadKeyFile((dir / "missing.bin").string(), got), KeyFileStatus::CannotOpen);
    fs::create_directories(dir / "sub");
    chmod((dir / "sub").c_str(), 0700);
    EXPECT_EQ(ReadKeyFile((dir / "sub").string(), got), KeyFileStatus::NotRegularFile);

    // Writes raw bytes with mode 0600, so that only the size or the content can make the read
    // fail.
    auto writeRaw = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        chmod(p.c_str(), 0600);
        return p;
    };
    // One byte short and one byte extra both give WrongSize; the right size filled with 0x41 gets
    // past the size check and fails as BadKey.
    std::vector<uint8_t> shortKey(b.begin(), b.end() - 1);
    EXPECT_EQ(ReadKeyFile(writeRaw("short.bin", shortKey), got), KeyFileStatus::WrongSize);
    std::vector<uint8_t> longKey(b.begin(), b.end());
    longKey.push_back(0);
    EXPECT_EQ(ReadKeyFile(writeRaw("long.bin", longKey), got), KeyFileStatus::WrongSize);
    std::vector<uint8_t> junk(kPrivateKeyBlobLen, 0x41);
    EXPECT_EQ(ReadKeyFile(writeRaw("junk.bin", junk), got), KeyFileStatus::BadKey);

    // Every status value, including those this test cannot produce, must have a nonempty text for
    // messages.
    for (KeyFileStatus st2 :
         {KeyFileStatus::Ok, KeyFileStatus::NotConfigured, KeyFileStatus::CannotOpen,
          KeyFileStatus::NotRegularFile, KeyFileStatus::WrongOwner, KeyFileStatus::OtherAccess,
          KeyFileStatus::GroupWrite, KeyFileStatus::GroupRead, KeyFileStatus::WrongSize,
          KeyFileStatus::BadKey})
        EXPECT_GT(std::strlen(KeyFileStatusText(st2)), 0u);
}

// Owner and mode of the key file against the user who reads it: the user's
// own file or root's; others never; the group never writes, and reads only a
// root-owned file (0640, root: the file one group shares). Cases for an
// ordinary user run in a child that has become that user.
TEST(CipherKeyFile, OwnerAndModeRule) {
    // Only root can give the file to other owners and start a child as another user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to other users";
    constexpr uid_t kRoot = 0;
    constexpr uid_t kUser = 65534;   // the reading user when not root (nobody)
    constexpr uid_t kOther = 54321;  // another ordinary user
    constexpr gid_t kGroup = 65534;  // the reading user's group
    // A folder every user may pass through.
    char tmpl[] = "/tmp/vantor-keymode-XXXXXX";
    // mkdtemp creates the folder with mode 0700, and the chmod to 0755 lets the child user reach
    // the file inside.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string path = (dir / "key.bin").string();
    ASSERT_TRUE(WriteKeyFile(path, SharedKeyPair()));

    struct Case {
        uid_t reader, owner;
        mode_t mode;
        KeyFileStatus want;
    } cases[] = {
        {kRoot, kRoot, 0600, KeyFileStatus::Ok},
        {kRoot, kRoot, 0400, KeyFileStatus::Ok},
        {kRoot, kRoot, 0700, KeyFileStatus::Ok},
        {kRoot, kRoot, 0640, KeyFileStatus::Ok},
        {kRoot, kRoot, 0660, KeyFileStatus::GroupWrite},
        {kRoot, kRoot, 0620, KeyFileStatus::GroupWrite},
        {kRoot, kRoot, 0644, KeyFileStatus::OtherAccess},
        {kRoot, kRoot, 0604, KeyFileStatus::OtherAccess},
        {kRoot, kRoot, 0602, KeyFileStatus::OtherAccess},
        {kRoot, kOther, 0600, KeyFileStatus::WrongOwner},
        {kRoot, kOther, 0640, KeyFileStatus::WrongOwner},
        {kUser, kUser, 0600, KeyFileStatus::Ok},
        {kUser, kUser, 0400, KeyFileStatus::Ok},
        {kUser, kUser, 0640, KeyFileStatus::GroupRead},
        {kUser, kUser, 0660, KeyFileStatus::GroupWrite},
        {kUser, kUser, 0644, KeyFileStatus::OtherAccess},
        {kUser, kRoot, 0640, KeyFileStatus::Ok},
        {kUser, kRoot, 0440, KeyFileStatus::Ok},
        {kUser, kRoot, 0660, KeyFileStatus::GroupWrite},
        {kUser, kRoot, 0644, KeyFileStatus::OtherAccess},
        {kUser, kRoot, 0600, KeyFileStatus::CannotOpen},  // root's private file
        {kUser, kOther, 0640, KeyFileStatus::WrongOwner},
        {kUser, kOther, 0644, KeyFileStatus::WrongOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reader " << c.reader << " owner " << c.owner
                                          << " mode " << std::oct << c.mode);
        // The same file is given a new owner and mode for each case, with the group always set to
        // the reading user's group.
        ASSERT_EQ(chown(path.c_str(), c.owner, kGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.reader == kRoot) {
            PrivateKeyBlob out{};
            EXPECT_EQ(ReadKeyFile(path, out), c.want);
            // A key may be handed out only with Ok: on any failure the output must differ from the
            // key.
            EXPECT_EQ(out == SharedKeyPair(), c.want == KeyFileStatus::Ok);
            continue;
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Supplementary groups are dropped first and the group set before the user, because
            // after setuid the child may no longer change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(c.reader) != 0)
                _exit(100);
            PrivateKeyBlob out{};
            const KeyFileStatus got = ReadKeyFile(path, out);
            // The child reports through its exit code: the status value, or 100 and 101 as
            // separate failure codes, read by the parent below.
            if ((out == SharedKeyPair()) != (got == KeyFileStatus::Ok)) _exit(101);
            // _exit ends the child without running the test framework's exit handlers a second
            // time.
            _exit(static_cast<int>(got));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.want))
            << "100: could not become the user, 101: key handed out wrongly";
    }
    fs::remove_all(dir);
}

TEST(CipherKeyFile, PathComesFromTheApplicationSettings) {
    fs::path dir = TestDir("cipher_settings");
    // The settings file TARN.INI is looked for in the folder named by ODBCSYSINI.
    vantor::test::EnvVar sysini("ODBCSYSINI", dir.string());
    EXPECT_EQ(KeyFilePathFromSettings(), "") << "no TARN.INI";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next read. A KeyFile key in another section is ignored, and a relative path is resolved
    // against the settings folder.
    std::ofstream(dir / "TARN.INI")
        << "[TNVR]\nInvText=Goods\n[QDX3]\nNetMessages=0\nKeyFile=keys/company.key\n";
    EXPECT_EQ(KeyFilePathFromSettings(), (dir / "keys/company.key").string());
    // Section and key names are matched without regard to case, spaces around the equals sign are
    // dropped, and an absolute path is returned unchanged.
    std::ofstream(dir / "TARN.INI") << "[qdx3]\nkeyfile = /srv/keys/company.key\n";
    EXPECT_EQ(KeyFilePathFromSettings(), "/srv/keys/company.key");
}
