#pragma once
// Challenge and response of the device login (see device_protocol.h).
#include <cstdint>
#include <string>

#include "sdk/devproto/device_protocol.h"

namespace devproto {

// Fills `nonce` with kNonceBytes random bytes; false when the system has no randomness to give.
bool MakeNonce(uint8_t* nonce);
// proof = HMAC-SHA256(password, nonce || user field of kNameBytes, zero-filled).
void ComputeLoginProof(const std::string& password, const uint8_t* nonce, const char* userField,
                       uint8_t* proof);
// Constant-time comparison of two proofs.
bool ProofsEqual(const uint8_t* a, const uint8_t* b);
}  // namespace devproto
