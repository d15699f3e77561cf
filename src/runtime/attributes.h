#pragma once

#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <vector>

namespace Tarquil {

// One row of an element's attribute table: the attribute's name (matched exactly) and what its
// value sets. TCard::ReadAttributes walks the element's attributes in document order and applies
// the first row of each name, so a later attribute of the same effect wins; attributes without a
// row are passed over (or handed to the reader's `other`). Values are interpolated unless the row
// says otherwise. Rows refer to their targets: they live for one ReadAttributes call.
struct TAttribute {
    enum class TKind {
        Text, // the interpolated value
        Code, // the value interpolated for evaluation (TCard::EVExpression): an expression or a filter
        Integer, // the interpolated value as an integer (EConvertError when it is none)
        Flag, // true when present, whatever the value; not interpolated
        Raw, // the value as written
        Line, // "yy": the current source line
        Skip, // not read, and not handed to `other`
        Call, // the interpolated value handed to a setter
        CallCode, // the value interpolated for evaluation handed to a setter
    };

    QLatin1StringView Name;
    TKind Kind = TKind::Text;
    QString* TextTarget = nullptr;
    int* IntTarget = nullptr;
    bool* FlagTarget = nullptr;
    std::function<void(const QString& value)> Setter;

    template <qsizetype N> static TAttribute Text(const char (&name)[N], QString& target)
    {
        return { Named(name), TKind::Text, &target };
    }
    template <qsizetype N> static TAttribute Code(const char (&name)[N], QString& target)
    {
        return { Named(name), TKind::Code, &target };
    }
    template <qsizetype N> static TAttribute Int(const char (&name)[N], int& target)
    {
        return { Named(name), TKind::Integer, nullptr, &target };
    }
    template <qsizetype N> static TAttribute Flag(const char (&name)[N], bool& target)
    {
        return { Named(name), TKind::Flag, nullptr, nullptr, &target };
    }
    template <qsizetype N> static TAttribute Raw(const char (&name)[N], QString& target)
    {
        return { Named(name), TKind::Raw, &target };
    }
    static TAttribute Line() { return { QLatin1StringView("yy"), TKind::Line }; }
    template <qsizetype N> static TAttribute Skip(const char (&name)[N])
    {
        return { Named(name), TKind::Skip };
    }
    template <qsizetype N>
    static TAttribute Call(const char (&name)[N], std::function<void(const QString& value)> setter)
    {
        return { Named(name), TKind::Call, nullptr, nullptr, nullptr, std::move(setter) };
    }

    template <qsizetype N>
    static TAttribute CallCode(const char (&name)[N], std::function<void(const QString& value)> setter)
    {
        return { Named(name), TKind::CallCode, nullptr, nullptr, nullptr, std::move(setter) };
    }

private:
    template <qsizetype N> static constexpr QLatin1StringView Named(const char (&name)[N])
    {
        return QLatin1StringView(name, N - 1);
    }
};

// What the reader does with an attribute that has no row: its name and its interpolated value.
using TOtherAttribute = std::function<void(const QString& name, const QString& value)>;

// An element's attributes matched once against a reader's rows, for a statement that runs again
// and again (the body of a loop): a pass reads them without matching names again, and interpolates
// only the values that hold "$". The document does not change while it runs.
struct TPreparedAttributes {
    struct TItem {
        int Row = -1; // the row's index; -1: none (the attribute goes to `other`)
        QString Name;
        QString Value;
        bool Interpolated = true; // false: the value is its own interpolation
        bool HasNumber = false; // an Integer or Line row whose value reads as this number
        int Number = 0;
    };
    bool Ready = false;
    std::vector<TItem> Items;
};

} // namespace Tarquil
