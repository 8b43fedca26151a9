#pragma once
// The company's secrets: the key pair in its key file, the session key of the
// setup record and the enciphered passwords.
//
// Everything random here (the session key, the padding of its RSA block and
// any password the tool makes up) is drawn from HMAC-SHA256 keyed with the
// private key blob and fed the seed, so the same key file and seed give the
// same bytes, while nobody without the key file can predict them from the
// seed. The session key blob is made with libcrypto's RSA and checked by
// enciphering through the platform cipher, which imports it the way a logon
// does.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cipher.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

// Reads the key file at path, or creates it (mode 0600) with a new key pair
// when it does not exist. `created` tells which. Throws with a message for
// the user when an existing file is refused.
void LoadOrCreateKeyFile(const std::string& path, platform::cipher::PrivateKeyBlob& key,
                         bool* created);

// A byte stream derived from the key pair and the seed.
class KeyedStream {
public:
    KeyedStream(const platform::cipher::PrivateKeyBlob& key, uint64_t seed, const char* purpose);
    ~KeyedStream();
    void Fill(uint8_t* out, size_t n);

private:
    std::vector<uint8_t> key_;
    std::string label_;
    uint64_t counter_ = 0;
    uint8_t block_[32];
    size_t used_ = 32;
};

// A password of `length` letters and digits drawn from the stream.
std::string MakePassword(KeyedStream& stream, size_t length);

// Makes the session key blob and enciphers the administrator's and every
// user's password. Throws when the cipher fails.
Secrets MakeSecrets(const platform::cipher::PrivateKeyBlob& key, uint64_t seed,
                    const CompanyModel& m);

}  // namespace vantor::mkcompany
