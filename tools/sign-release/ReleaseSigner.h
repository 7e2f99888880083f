#pragma once
// Ed25519 keys and signatures for update archives. The public key the application is built with
// (MOXLY_RELEASE_PUBLIC_KEY) is the base64 text of the key's raw 32 bytes; a signature file holds
// the base64 text of the 64-byte signature over the whole archive.
#include <optional>
#include <string>

namespace moxly::tools {

class ReleaseSigner {
public:
    struct KeyPair {
        std::string privatePem;  // PKCS #8 PEM, to keep secret
        std::string publicKey;   // base64 of the raw public key
    };

    // A new random key.
    static KeyPair generate();
    // The public key of a private key in PEM; nothing when the text is not an Ed25519 key.
    static std::optional<std::string> publicKey(const std::string& privatePem);
    // The base64 signature of data; nothing when the text is not an Ed25519 key.
    static std::optional<std::string> sign(const std::string& privatePem, const std::string& data);
};

} // namespace moxly::tools
