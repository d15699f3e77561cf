#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <array>
#include <cstdint>

namespace Tarquil {

// The MD5 digest in init / update / final steps.
struct TMD5Context {
    QCryptographicHash Hash { QCryptographicHash::Md5 };
};
using TMD5Digest = std::array<uint8_t, 16>;

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* bytes, qsizetype length);
// Writes the digest and resets the context.
void MD5Final(TMD5Digest& digest, TMD5Context& context);
TMD5Digest MD5Buffer(const void* bytes, qsizetype length);

// 32 upper-case hexadecimal digits of the digest over the first length(text) bytes of the text's
// UTF-16 little-endian form: "abc" hashes the bytes 61 00 62. Stored digests depend on it.
QString MD5String(const QString& text);

} // namespace Tarquil
