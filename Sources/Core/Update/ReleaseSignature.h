#pragma once
// Checks that an update archive was signed with the release key: an Ed25519 signature over the
// whole archive, both given as base64 text (the key's 32 raw bytes, the signature's 64).
#include <QByteArray>
#include <QString>

namespace moxly {

class ReleaseSignature {
public:
    // Whether signature (base64, blanks and line breaks around it ignored) is publicKey's over
    // data. False for an empty or malformed key or signature.
    static bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
    // The same over the file at path; false when it cannot be read.
    static bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);
};

} // namespace moxly
