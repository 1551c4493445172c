/*
 * Hashes data through a CNG hash object, which the constructor creates from an algorithm provider,
 * Add feeds in bounded parts and Hex finishes.
 */
#include "platform/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <new>

namespace platform {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : m_State(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&m_State->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(m_State->algorithm, &m_State->hash, nullptr, 0, nullptr, 0, 0) != 0) {
        // A constructor that throws never reaches ~Sha256, so the provider is closed here; it is
        // null when opening it was what failed.
        if (m_State->algorithm)
            BCryptCloseAlgorithmProvider(m_State->algorithm, 0);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from.
    BCryptDestroyHash(m_State->hash);
    BCryptCloseAlgorithmProvider(m_State->algorithm, 0);
}

void Sha256::Add(const void* data, std::size_t size) {
    // CNG takes at most 4 GiB at a time.
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Parts of at most 1 GiB fit ULONG: 2.5 GiB go as 1, 1 and 0.5.
        const ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(m_State->hash, const_cast<PUCHAR>(bytes), part, 0);
        bytes += part;
        size -= part;
    }
}

std::string Sha256::Hex() {
    // CNG wants the exact digest length here, 32 bytes for SHA-256.
    unsigned char digest[32];
    BCryptFinishHash(m_State->hash, digest, sizeof digest, 0);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

} // namespace platform
