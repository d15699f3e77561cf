/*
 * Splits a path into folder, drive, name and extension by its text alone, without looking at the
 * disk. FilePath and FileName cut at the same position, so their results joined give back the
 * input.
 */
#include "expr/builtins_p.h"

namespace Tarquil::Builtins {

namespace {

// "\" and "/" separate folders, ":" ends a drive.
bool IsSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}
bool IsDelimiter(QChar c)
{
    return IsSeparator(c) || c == u':';
}

// 1-based position of the last separator or drive delimiter, 0 when none.
qsizetype LastDelimiter(const QString& s)
{
    for (qsizetype i = s.size(); i > 0; --i)
        if (IsDelimiter(s.at(i - 1)))
            return i;
    return 0;
}

QString FilePath(const QString& s)
{
    return s.left(LastDelimiter(s));
}

// Drops the closing separator that FilePath keeps: "C:\dir\a.txt" gives "C:\dir". In "C:\a.txt"
// the character before the separator is the colon, so "C:\" stays whole.
QString FileDir(const QString& s)
{
    qsizetype i = LastDelimiter(s);
    // Keep the separator of a root ("C:\", "\").
    if (i > 1 && IsSeparator(s.at(i - 1)) && !IsDelimiter(s.at(i - 2)))
        --i;
    return s.left(i);
}

QString FileDrive(const QString& s)
{
    if (s.size() >= 2 && s.at(1) == u':')
        return s.left(2);
    if (s.size() >= 2 && IsSeparator(s.at(0)) && IsSeparator(s.at(1))) {
        // \\server\share
        int separators = 0;
        qsizetype i = 2;
        // Stops at the second separator after the leading pair, so "\\srv\pub\x" gives
        // "\\srv\pub". With fewer separators the whole text is returned.
        while (i < s.size()) {
            if (IsSeparator(s.at(i)) && ++separators == 2)
                break;
            ++i;
        }
        return s.left(i);
    }
    return QString();
}

QString FileName(const QString& s)
{
    return s.mid(LastDelimiter(s));
}

QString FileExt(const QString& s)
{
    // Searching from the end makes "a.tar.gz" give ".gz", and stopping at a delimiter keeps the
    // dot of a folder, as in "v1.2\readme", from counting.
    for (qsizetype i = s.size(); i > 0; --i) {
        const QChar c = s.at(i - 1);
        if (c == u'.')
            return s.mid(i - 1);
        if (IsDelimiter(c))
            break;
    }
    return QString();
}

template <QString (*F)(const QString&)> TStFunction1Param PathPart()
{
    return [](const Value& v) { return Value(F(Text(v))); };
}

} // namespace

void AddFileBuiltins(TBuiltinTable& t)
{
    t.Add("ExtractFilePath", PathPart<FilePath>());
    t.Add("ExtractFileDir", PathPart<FileDir>());
    t.Add("ExtractFileDrive", PathPart<FileDrive>());
    t.Add("ExtractFileName", PathPart<FileName>());
    t.Add("ExtractFileExt", PathPart<FileExt>());
}

} // namespace Tarquil::Builtins
