#pragma once
// SHA-256 from the system's own cryptography (OpenSSL's libcrypto here, CNG on Windows), which
// uses the processor's SHA instructions where it has them: a save folder's every byte goes
// through it.
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, std::size_t size);
    // The digest of everything added, in lowercase hex; the object is spent afterwards.
    std::string Hex();

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace platform
