#include "Core/Update/ReleaseSignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace moxly {

namespace {

// Strict base64 of exactly `size` bytes, or nothing.
std::optional<QByteArray> decode(const QByteArray& text, qsizetype size)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

bool verifyBytes(const unsigned char* data, size_t size, const QByteArray& signatureText, const QByteArray& keyText)
{
    const std::optional<QByteArray> key = decode(keyText, 32);
    const std::optional<QByteArray> signature = decode(signatureText, 64);
    if (!key || !signature)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                                    size_t(key->size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    static const unsigned char empty = 0;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                            size_t(signature->size()), size ? data : &empty, size)
        == 1;
}

} // namespace

bool ReleaseSignature::verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    return verifyBytes(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), signature,
                       publicKey);
}

bool ReleaseSignature::verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Ed25519 signs the message in one piece: the archive is mapped rather than read into memory.
    const qint64 size = file.size();
    if (size == 0)
        return verifyBytes(nullptr, 0, signature, publicKey);
    const uchar* mapped = file.map(0, size);
    if (!mapped)
        return false;
    const bool valid = verifyBytes(mapped, size_t(size), signature, publicKey);
    file.unmap(const_cast<uchar*>(mapped));
    return valid;
}

} // namespace moxly
