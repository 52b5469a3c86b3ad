/*
 * Draws the login nonce, computes the keyed digest over it and the user field, and compares two
 * such digests, all through OpenSSL.
 */
#include "sdk/devproto/login_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace devproto {

bool MakeNonce(uint8_t* nonce) {
    return RAND_bytes(nonce, kNonceBytes) == 1;
}

void ComputeLoginProof(const std::string& password, const uint8_t* nonce, const char* userField,
                       uint8_t* proof) {
    // userField is read for its full kNameBytes, so the caller must pass a buffer of that size.
    uint8_t message[kNonceBytes + kNameBytes];
    std::memcpy(message, nonce, kNonceBytes);
    std::memcpy(message + kNonceBytes, userField, kNameBytes);
    unsigned int length = kProofBytes;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), message, sizeof(message), proof,
         &length);
}

bool ProofsEqual(const uint8_t* a, const uint8_t* b) {
    return CRYPTO_memcmp(a, b, kProofBytes) == 0;
}

}  // namespace devproto
