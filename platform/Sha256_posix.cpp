/*
 * Hashes data of any length through one OpenSSL digest context, which the constructor prepares,
 * Add feeds in as many pieces as the caller likes, and Hex finishes.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace platform {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : m_State(std::make_unique<State>()) {
    m_State->context = EVP_MD_CTX_new();
    if (!m_State->context || EVP_DigestInit_ex(m_State->context, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_State->context);
}

void Sha256::Add(const void* data, std::size_t size) {
    EVP_DigestUpdate(m_State->context, data, size);
}

std::string Sha256::Hex() {
    // Room for the longest digest OpenSSL has; length comes back as 32 for SHA-256, giving 64
    // digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_State->context, digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, zeros kept: 0x0f becomes "0f".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

} // namespace platform
