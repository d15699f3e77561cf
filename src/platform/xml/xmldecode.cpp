#include "xmldecode_p.h"
#include "xmlparseerror.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace Tarquil {

namespace {

// The encoding named by an XML declaration at the start of 8-bit bytes; empty when none.
QString DeclaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return QString();
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return QString();
    static const QRegularExpression pattern(
        QStringLiteral("\\sencoding\\s*=\\s*([\"'])([A-Za-z0-9._:-]+)\\1"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(2) : QString();
}

// Decoder name for a declared encoding. The Big5 family is read as code page 950, its superset.
QByteArray DecoderName(const QString& declared)
{
    const QString name = declared.toLower();
    static const QStringList big5 = { QStringLiteral("big5"), QStringLiteral("big-5"),
        QStringLiteral("csbig5"), QStringLiteral("cp950"), QStringLiteral("ms950"),
        QStringLiteral("windows-950"), QStringLiteral("x-windows-950"), QStringLiteral("x-x-big5") };
    if (big5.contains(name))
        return QByteArrayLiteral("windows-950");
    // 8-bit bytes that start with an ASCII declaration cannot be UTF-16 or UTF-32, whatever it says.
    if (name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32"))
        || name.startsWith(QLatin1String("ucs-")) || name == QLatin1String("unicode"))
        return QByteArrayLiteral("UTF-8");
    return declared.toLatin1();
}

[[noreturn]] void FailAtFirstReplacement(const QString& text, const QString& encoding)
{
    // The decoder reports no position: the first replacement character marks it.
    qsizetype at = text.indexOf(QChar::ReplacementCharacter);
    if (at < 0)
        at = text.size();
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < at; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == '\r' || (c == '\n' && (i == 0 || text.at(i - 1).unicode() != '\r')))
            ++line;
        if (c == '\r' || c == '\n')
            lineStart = i + 1;
    }
    throw EXmlParseError(QStringLiteral("The document holds bytes that are not valid %1 text").arg(encoding),
        line, int(at - lineStart + 1));
}

} // namespace

QString DecodeXmlBytes(const QByteArray& bytes)
{
    const auto flags = QStringConverter::Flag::Stateless;
    // A byte order mark, or the "<" of UTF-16 or UTF-32 text without one.
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(bytes, u'<');
    if (detected && *detected != QStringConverter::Utf8) {
        QStringDecoder decoder(*detected, flags);
        QString text = decoder(bytes);
        if (decoder.hasError())
            FailAtFirstReplacement(text, QString::fromLatin1(decoder.name()));
        return text;
    }
    QByteArray name = QByteArrayLiteral("UTF-8");
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        const QString declared = DeclaredEncoding(bytes);
        if (!declared.isEmpty())
            name = DecoderName(declared);
    }
    QStringDecoder decoder(name.constData(), flags);
    if (!decoder.isValid())
        throw EXmlParseError(
            QStringLiteral("The encoding \"%1\" is not supported").arg(QString::fromLatin1(name)), 1, 1);
    QString text = decoder(bytes);
    if (decoder.hasError())
        FailAtFirstReplacement(text, QString::fromLatin1(name));
    return text;
}

} // namespace Tarquil
