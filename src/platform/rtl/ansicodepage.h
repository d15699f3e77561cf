#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace Tarquil {

// The system's ANSI code page: default windows-950, overridden by the environment variable
// TARQUIL_CODEPAGE (a name such as "windows-1252", "cp936", or a number such as "1252").
// Texts stay UTF-16 inside; this is used only at the edges that count bytes.
class AnsiCodePage {
public:
    // The process's code page, read once.
    static const AnsiCodePage& System();

    explicit AnsiCodePage(const QString& name);

    QString Name() const { return FName; }
    int Number() const { return FNumber; } // 950, 1252, ...
    bool FarEast() const { return FDoubleByte; } // double-byte code page
    // The locale the system takes for a code page ("zh_TW" for 950, "ja_JP" for 932, "en_US" for
    // 1252 ...); empty for pages of no one language (UTF-8, Latin-1, ...).
    static QByteArray LocaleName(int number);
    // The locale whose collation orders texts of this code page: LocaleName's, else en_US.
    QLocale Locale() const;

    // Unmappable characters become "?".
    QByteArray Encode(const QString& text) const;
    QString Decode(const QByteArray& bytes) const;

    bool IsLeadByte(unsigned char byte) const;
    // Length of text in bytes of this code page.
    int ByteLength(const QString& text) const;
    // 1-based byte position of needle in haystack at or after `from` (1-based), never matching at a
    // trail byte; 0 when not found.
    int BytePos(const QByteArray& needle, const QByteArray& haystack, int from = 1) const;
    // `count` bytes from 1-based byte position `start`, widened so that a lead byte keeps its trail byte
    // (a start on a trail byte moves back to its lead byte; an end after a lead byte takes the trail).
    QByteArray ByteCopy(const QByteArray& bytes, int start, int count) const;
    // True when byte index i (0-based) of bytes is a trail byte.
    bool IsTrailByteAt(const QByteArray& bytes, int index) const;

private:
    QString FName;
    int FNumber = 0;
    bool FDoubleByte = false;
    bool FLead[256] = {};
};

} // namespace Tarquil
