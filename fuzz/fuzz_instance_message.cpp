// The messages a later start sends to the running instance: a stream cut into pieces anywhere
// decodes to the same messages as the whole; a message takes exactly its header and body off the
// front; its arguments encode to a message that decodes back to them.
#include "FuzzSupport.h"

#include "App/SingleInstance.h"

#include <QtEndian>

using namespace moxly;

namespace {

struct Outcome {
    std::vector<QStringList> messages;
    SingleInstance::Decoded last = SingleInstance::Decoded::incomplete;
    bool operator==(const Outcome&) const = default;
};

// Decodes as the instance reads a connection: each piece appended to what is left, then every
// complete message taken, until a malformed one ends the connection.
Outcome decodeInPieces(const QByteArray& stream, qsizetype piece)
{
    Outcome out;
    QByteArray buffer;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        buffer += stream.mid(at, piece);
        for (;;) {
            const qsizetype had = buffer.size();
            const qsizetype length = had >= 4 ? qsizetype(qFromBigEndian<quint32>(buffer.constData())) : -1;
            QStringList arguments;
            out.last = SingleInstance::decode(buffer, &arguments);
            if (out.last == SingleInstance::Decoded::bad)
                return out;
            if (out.last == SingleInstance::Decoded::incomplete) {
                FUZZ_CHECK(buffer.size() == had && (length < 0 || had < 4 + length), "an incomplete message");
                break;
            }
            FUZZ_CHECK(length >= 0 && length <= SingleInstance::maxMessageBytes && had - buffer.size() == 4 + length,
                       "a message took other than its header and body");
            out.messages.push_back(arguments);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = qsizetype(data[0] % 16) + 1;
    const QByteArray stream = fuzz::bytes(data + 1, size - 1);

    const Outcome whole = decodeInPieces(stream, std::max<qsizetype>(stream.size(), 1));
    const Outcome pieces = decodeInPieces(stream, piece);
    FUZZ_CHECK(whole == pieces, "pieces of " + std::to_string(piece));

    for (const QStringList& arguments : whole.messages) {
        QByteArray again = SingleInstance::encode(arguments);
        if (again.size() - 4 > SingleInstance::maxMessageBytes)
            continue;   // escapes can make the same arguments longer than the limit
        QStringList back;
        FUZZ_CHECK(SingleInstance::decode(again, &back) == SingleInstance::Decoded::message, "re-encoded");
        FUZZ_CHECK(back == arguments && again.isEmpty(), "round trip");
    }
    return 0;
}
