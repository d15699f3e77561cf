#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

namespace Tarquil {

// The platform's string list as the runtime uses it: lines with optional objects, Name=Value lines,
// searches without regard to letter case (first match wins), duplicates allowed.
class TStringList {
public:
    TStringList() = default;

    int Count() const { return int(FItems.size()); }
    // Moves on with every change of a line, an object or the order: a search kept beside an
    // unchanged count still holds.
    quint64 Changes() const { return FChanges; }
    // ERangeError "List index out of bounds (N)" outside 0..Count-1.
    const QString& Strings(int index) const;
    void SetStrings(int index, const QString& text);
    QObject* Objects(int index) const;
    void SetObjects(int index, QObject* object);

    int Add(const QString& text);
    int AddObject(const QString& text, QObject* object);
    void Insert(int index, const QString& text);
    void InsertObject(int index, const QString& text, QObject* object);
    void Delete(int index);
    void Clear();

    int IndexOf(const QString& text) const; // without regard to letter case
    int IndexOfObject(const QObject* object) const;
    int IndexOfName(const QString& name) const; // the name is the text before the first "="

    QString Names(int index) const;
    QString ValueFromIndex(int index) const; // the text after the first "="
    // The value of the first line named `name`; "" when there is none.
    QString Values(const QString& name) const;
    // Replaces the first line named `name`, or adds one; setting "" deletes the line.
    void SetValues(const QString& name, const QString& value);

    // Orders the lines by the collation of the ANSI code page's locale (AnsiCodePage::Locale),
    // letter case ignored; lines that collate equal keep their order, every line keeps its object.
    void Sort();
    void Sort(const QLocale& locale);

    // Lines joined with "\r\n" (each line followed by it); setting splits on CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    // Lines joined with ","; a line holding blanks, "," or "\"" is quoted.
    QString CommaText() const;

private:
    struct Item {
        QString Text;
        QObject* Object = nullptr;
    };
    QList<Item> FItems;
    quint64 FChanges = 0;
    void CheckIndex(int index) const;
};

} // namespace Tarquil
