/*
 * Computes MD5 digests with QCryptographicHash in init, update and final steps. MD5Buffer runs the
 * three on a local context, and MD5String passes it bytes taken from a text and writes the digest
 * as hex.
 */
#include "expr/md5.h"

namespace Tarquil {

void MD5Init(TMD5Context& context)
{
    context.Hash.reset();
}

void MD5Update(TMD5Context& context, const void* bytes, qsizetype length)
{
    context.Hash.addData(QByteArrayView(static_cast<const char*>(bytes), length));
}

void MD5Final(TMD5Digest& digest, TMD5Context& context)
{
    const QByteArray result = context.Hash.result();
    // The 16 bytes of the array match the length of an MD5 result, so at() stays in range.
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<uint8_t>(result.at(qsizetype(i)));
    context.Hash.reset();
}

TMD5Digest MD5Buffer(const void* bytes, qsizetype length)
{
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, bytes, length);
    TMD5Digest digest;
    MD5Final(digest, context);
    return digest;
}

QString MD5String(const QString& text)
{
    // Half of the UTF-16 little-endian bytes: the length in code units, counted as bytes.
    const qsizetype n = text.size();
    QByteArray bytes(n, Qt::Uninitialized);
    const QChar* units = text.constData();
    // i / 2 picks the code unit and i % 2 its low or high byte: i = 3 reads the high byte of
    // units[1]. An empty text hashes no bytes.
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char((units[i / 2].unicode() >> (i % 2 * 8)) & 0xFF);
    const TMD5Digest digest = MD5Buffer(bytes.constData(), bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(32);
    for (uint8_t b : digest) {
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 15]);
    }
    return out;
}

} // namespace Tarquil
