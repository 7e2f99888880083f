#include "ReleaseSigner.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace moxly::tools {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

std::string base64(const unsigned char* bytes, size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(size));
    out.resize(size_t(n));
    return out;
}

Key readPrivate(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

std::string rawPublic(EVP_PKEY* key)
{
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1)
        throw std::runtime_error("cannot read the public key");
    return base64(raw, size);
}

} // namespace

ReleaseSigner::KeyPair ReleaseSigner::generate()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("cannot make an Ed25519 key");
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write the private key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {std::string(data, size_t(size)), rawPublic(key.get())};
}

std::optional<std::string> ReleaseSigner::publicKey(const std::string& privatePem)
{
    Key key = readPrivate(privatePem);
    if (!key)
        return std::nullopt;
    return rawPublic(key.get());
}

std::optional<std::string> ReleaseSigner::sign(const std::string& privatePem, const std::string& data)
{
    Key key = readPrivate(privatePem);
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(data.data()),
                          data.size())
            != 1)
        return std::nullopt;
    return base64(signature, size);
}

} // namespace moxly::tools
