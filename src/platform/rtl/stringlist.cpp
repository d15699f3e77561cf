/*
 * Keeps lines and their objects as pairs in a single list, so that a line's object moves with it
 * through inserts, deletes and sorts. Searches scan from the front, and names and values are cut
 * from the line at its first "=" on each call, with no index to keep in step. Methods that alter
 * the list also advance the change counter, which callers use to tell whether an earlier search
 * result still holds. The objects are borrowed: removing a line drops the pointer and leaves the
 * object alone.
 */
#include "stringlist.h"

#include "ansicodepage.h"
#include "exceptions.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <vector>

namespace Tarquil {

// Count itself is out of range here, so on an empty list every index throws. Callers check before
// touching the list, and a failed call changes nothing.
void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const QString& TStringList::Strings(int index) const
{
    CheckIndex(index);
    // The reference points into the list; take a copy before changing the list if the text is
    // needed afterwards.
    return FItems[index].Text;
}

void TStringList::SetStrings(int index, const QString& text)
{
    CheckIndex(index);
    FItems[index].Text = text;
    // Counts as a change even when the new text equals the old one.
    ++FChanges;
}

QObject* TStringList::Objects(int index) const
{
    CheckIndex(index);
    return FItems[index].Object;
}

void TStringList::SetObjects(int index, QObject* object)
{
    CheckIndex(index);
    FItems[index].Object = object;
    ++FChanges;
}

int TStringList::Add(const QString& text)
{
    return AddObject(text, nullptr);
}

int TStringList::AddObject(const QString& text, QObject* object)
{
    FItems.append(Item { text, object });
    ++FChanges;
    return Count() - 1;
}

void TStringList::Insert(int index, const QString& text)
{
    InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(int index, const QString& text, QObject* object)
{
    // Inserting at Count appends.
    if (index < 0 || index > Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    FItems.insert(index, Item { text, object });
    ++FChanges;
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    FItems.removeAt(index);
    ++FChanges;
}

void TStringList::Clear()
{
    FItems.clear();
    ++FChanges;
}

int TStringList::IndexOf(const QString& text) const
{
    // Letter case folds one code unit to one, so texts of other lengths never match.
    for (int i = 0; i < Count(); ++i) {
        const QString& line = FItems[i].Text;
        if (line.size() == text.size() && line.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Searching for null finds the first line without an object.
int TStringList::IndexOfObject(const QObject* object) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[i].Object == object)
            return i;
    }
    return -1;
}

int TStringList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& line = FItems[i].Text;
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" has no name and is passed over, even if its whole text equals the
        // name.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString& line = Strings(index);
    // Only the first "=" separates: "a=b=c" has the name "a" and the value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    return eq >= 0 ? line.left(eq) : QString();
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString& line = Strings(index);
    const qsizetype eq = line.indexOf(u'=');
    return eq >= 0 ? line.mid(eq + 1) : QString();
}

QString TStringList::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    // A missing name and a line "name=" both give an empty text; IndexOfName tells them apart.
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i >= 0) {
        // The line takes on the letter case of the given name and keeps its position and its
        // object.
        FItems[i].Text = line;
        ++FChanges;
    } else
        Add(line);
}

void TStringList::Sort()
{
    Sort(AnsiCodePage::System().Locale());
}

void TStringList::Sort(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per line, not one per comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(FItems.size());
    for (const Item& item : FItems)
        keys.push_back(collator.sortKey(item.Text));
    // Sorts positions rather than lines, so keys[i] goes on belonging to FItems[i] during the
    // sort. For "b", "A", "a" the order becomes 1, 2, 0 and the lines "A", "a", "b".
    std::vector<qsizetype> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<Item> sorted;
    sorted.reserve(FItems.size());
    // Each position occurs once in the order, so every line can be moved out; FItems holds emptied
    // lines until it is replaced below.
    for (qsizetype i : order)
        sorted.append(std::move(FItems[i]));
    FItems = std::move(sorted);
    ++FChanges;
}

// The break after the last line lets a trailing empty line survive SetText: "a" and "" give two
// breaks and read back as two lines. A line that itself contains a break comes back as several.
QString TStringList::Text() const
{
    QString result;
    for (const Item& item : FItems) {
        result += item.Text;
        result += QStringLiteral("\r\n");
    }
    return result;
}

void TStringList::SetText(const QString& text)
{
    Clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            Add(text.mid(start, i - start));
            // CR LF is one break, so its LF is skipped. "a\n\rb" holds two breaks and gives "a",
            // "" and "b".
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line without a break still counts; a final break adds no empty line.
    if (start < n)
        Add(text.mid(start));
}

// An empty list gives an empty text, which is why a lone empty line needs its quotes. Among other
// lines the commas are enough: "a", "", "b" gives a,,b.
QString TStringList::CommaText() const
{
    // A single empty line still shows as a field.
    if (Count() == 1 && FItems[0].Text.isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            result += u',';
        const QString& s = FItems[i].Text;
        bool quote = false;
        for (QChar c : s) {
            // Code units up to 32 include tabs and line breaks, not only the space.
            if (c.unicode() <= 32 || c == u',' || c == u'"') {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString escaped = s;
            // Quotes inside a quoted line are doubled, so a"b becomes "a""b".
            escaped.replace(u'"', QStringLiteral("\"\""));
            result += u'"' + escaped + u'"';
        } else {
            result += s;
        }
    }
    return result;
}

} // namespace Tarquil
