#pragma once

#include "platform/db/component.h"
#include "platform/db/fieldtypes.h"
#include "platform/ui/color.h"

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class QPalette;

namespace Tarquil {

class TDBGridColumns;
class TField;
class TmyColumn;
class TmyCustomDBGrid;

// The user's palette colours as TColor values (outside 0..0xFFFFFF, as the platform's system colours).
inline constexpr TColor clWindow = TColor(0xFF000005u);
inline constexpr TColor clWindowText = TColor(0xFF000008u);
inline constexpr TColor clBtnFace = TColor(0xFF00000Fu);
inline constexpr TColor clBtnText = TColor(0xFF000012u);
inline constexpr TColor clHighlight = TColor(0xFF00000Du);
inline constexpr TColor clHighlightText = TColor(0xFF00000Eu);

// The colour a TColor paints with: a plain colour as it is, a palette colour from `palette`.
QColor GridColor(TColor color, const QPalette& palette);

// The Qt alignment of a field's or column's alignment.
Qt::Alignment HorizontalAlignment(TAlignment alignment);

// A font with its colour, as columns, titles and the grid's canvas carry them.
struct TGridFont {
    QFont Face;
    TColor Color = clWindowText;
    bool operator==(const TGridFont& other) const { return Face == other.Face && Color == other.Color; }
};

// How a column's cells are edited.
enum TmyColumnButtonStyle : uint8_t {
    cbsCheck, // drawn and toggled as a check box
    cbsLookup, // edited through a list of the records of LookupDataSet
    cbsEllipsis, // the editor's button raises the grid's OnEditButtonClick
    cbsAuto, // the grid chooses from the pick list and the field's type
    cbsNone, // a plain editor
};

// The display properties that were assigned; the others follow the field and the grid.
enum TmyColumnValue : uint8_t {
    cvColor,
    cvWidth,
    cvFont,
    cvAlignment,
    cvReadOnly,
    cvTitleColor,
    cvTitleCaption,
    cvTitleAlignment,
    cvTitleFont,
    cvImeMode,
    cvImeName,
};
using TmyColumnValues = unsigned;
constexpr TmyColumnValues ColumnValue(TmyColumnValue value)
{
    return 1u << value;
}

// Input method modes; stored and streamed, without effect here (input methods are the desktop's).
enum TImeMode : uint8_t {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel,
};

// A column's title. Each property follows its default until assigned: the caption the field's
// display name (the column's field name without a field), the font the grid's title font, the
// colour the grid's fixed colour, the alignment left.
class TmyColumnTitle {
public:
    explicit TmyColumnTitle(TmyColumn* column)
        : FColumn(column)
    {
    }

    TmyColumn* Column() const { return FColumn; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    QString Caption() const;
    void SetCaption(const QString& value);
    TColor Color() const;
    void SetColor(TColor value);
    TGridFont Font() const;
    void SetFont(const TGridFont& value);

    QString DefaultCaption() const;
    TGridFont DefaultFont() const;
    TColor DefaultColor() const;
    void RestoreDefaults();
    void Assign(const TmyColumnTitle& source);

private:
    friend class TmyColumnsWrapper;
    TmyColumn* FColumn;
    QString FCaption;
    TGridFont FFont;
    TColor FColor = clBtnFace;
    TAlignment FAlignment = taLeftJustify;
    bool Assigned(TmyColumnValue value) const;
};

// A column of the grid: one field of the grid's dataset with its display settings, its button style
// and, for a lookup column, where its list comes from and which field receives the chosen key.
// Setting a display property or ButtonStyle lays the grid out again; DropDownRows, DropDownWidth
// and the four lookup properties are plain stores.
class TmyColumn {
public:
    explicit TmyColumn(TDBGridColumns* collection);
    ~TmyColumn();
    TmyColumn(const TmyColumn&) = delete;
    TmyColumn& operator=(const TmyColumn&) = delete;

    TDBGridColumns* Collection() const { return FCollection; }
    TmyCustomDBGrid* Grid() const;
    // Position in the collection; moving it lays the grid out again.
    int Index() const;
    void SetIndex(int index);

    TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    TmyColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TmyColumnButtonStyle value);
    TColor Color() const;
    void SetColor(TColor value);
    int DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int value) { FDropDownRows = value; }
    // Width in pixels of the lookup list; 0 or less: the cell's width.
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int value) { FDropDownWidth = value; }
    // Kept for object fields, which the data layer does not have: no effect.
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value) { FExpanded = value; }
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    TGridFont Font() const;
    void SetFont(const TGridFont& value);
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode value);
    QString ImeName() const { return FImeName; }
    void SetImeName(const QString& value);
    const QStringList& PickList() const { return FPickList; }
    void SetPickList(const QStringList& value) { FPickList = value; }
    // The pick list as lines joined by "\n" (what the runtime keeps in it).
    QString PickListText() const { return FPickList.join(QLatin1Char('\n')); }
    void SetPickListText(const QString& text);
    QMenu* PopupMenu() const { return FPopupMenu.data(); }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    TmyColumnTitle* Title() { return &FTitle; }
    const TmyColumnTitle* Title() const { return &FTitle; }
    int Width() const;
    void SetWidth(int value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    // Held weakly: a freed lookup dataset reads as none.
    TDataSet* LookupDataSet() const { return FLookupDataSet.data(); }
    void SetLookupDataSet(TDataSet* dataSet) { FLookupDataSet = dataSet; }
    QString LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const QString& value) { FLookupKeyFields = value; }
    QString LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const QString& value) { FLookupResultField = value; }
    QString KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& value);

    // The field named FieldName in the grid's dataset (open, or closed with persistent fields);
    // nullptr without one.
    TField* Field() const;
    // Binds the field and takes its name.
    void SetField(TField* field);
    TmyColumnValues AssignedValues() const { return FAssignedValues; }
    bool Showing() const { return FVisible; }
    int Depth() const { return 0; }
    TmyColumn* ParentColumn() const { return nullptr; }

    TAlignment DefaultAlignment() const;
    TColor DefaultColor() const;
    TGridFont DefaultFont() const;
    bool DefaultReadOnly() const;
    // The field's display width in the column's "0" digits, or the title when that is wider.
    int DefaultWidth() const;
    // Title defaults, no assigned values, the default font, no pick list, ButtonStyle cbsAuto;
    // DropDownRows, DropDownWidth and the lookup properties stay.
    void RestoreDefaults();
    // Copies what the platform's column copies; DropDownWidth and the lookup properties stay.
    void Assign(const TmyColumn& source);

    // True once the missing KeyFields field was reported (reset when KeyFields changes).
    bool MissingKeyReported() const { return FMissingKeyReported; }
    void SetMissingKeyReported() const { FMissingKeyReported = true; }

private:
    friend class TDBGridColumns;
    friend class TmyColumnTitle;
    friend class TmyColumnsWrapper;

    TDBGridColumns* FCollection;
    mutable QPointer<TField> FField;
    mutable const TDataSet* FFieldDataSet = nullptr;
    QString FFieldName;
    TColor FColor = clWindow;
    int FWidth = 64;
    TmyColumnTitle FTitle;
    TGridFont FFont;
    TImeMode FImeMode = imDontCare;
    QString FImeName;
    QStringList FPickList;
    QPointer<QMenu> FPopupMenu;
    int FDropDownRows = 7;
    int FDropDownWidth = 0;
    TmyColumnButtonStyle FButtonStyle = cbsAuto;
    TAlignment FAlignment = taLeftJustify;
    bool FReadonly = false;
    TmyColumnValues FAssignedValues = 0;
    bool FVisible = true;
    bool FExpanded = true;
    QPointer<TDataSet> FLookupDataSet;
    QString FKeyFields;
    QString FLookupKeyFields;
    QString FLookupResultField;
    mutable bool FMissingKeyReported = false;

    void MarkAssigned(TmyColumnValue value) { FAssignedValues |= ColumnValue(value); }
    bool Assigned(TmyColumnValue value) const { return (FAssignedValues & ColumnValue(value)) != 0; }
    void Changed();
};

// Whether the columns follow the dataset's fields or were given.
enum TDBGridColumnsState : uint8_t { csDefault, csCustomized };

// The grid's columns. In the default state they are one per visible field of the dataset, made again
// whenever its fields change; Add, Clear, Assign and loading make them customized, and they then
// stay as given. Items are owned; an item pointer lives until its column is removed.
class TDBGridColumns {
public:
    explicit TDBGridColumns(TmyCustomDBGrid* grid);
    ~TDBGridColumns();
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    TmyCustomDBGrid* Grid() const { return FGrid; }
    int Count() const { return int(FItems.size()); }
    // ERangeError outside 0 .. Count - 1.
    TmyColumn* Items(int index) const;
    TmyColumn* operator[](int index) const { return Items(index); }
    // A new column at the end (the default columns go first).
    TmyColumn* Add();
    void Clear();
    void Delete(int index);
    // Moves a column; the others keep their order.
    void Move(int from, int to);

    TDBGridColumnsState State() const { return FState; }
    // csDefault makes the default columns again; csCustomized keeps the columns as they stand.
    void SetState(TDBGridColumnsState state);
    // Customized columns, one per field of the dataset.
    void RebuildColumns();
    void RestoreDefaults();
    // The source's columns as customized copies (Assign of each column).
    void Assign(const TDBGridColumns& source);

    // The column stream: a JSON document written and read by TmyColumnsWrapper. Loading replaces
    // the columns only when the whole stream reads; a bad stream raises EConvertError and a file
    // that cannot be opened EInvalidOperation, leaving the columns as they were.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    void SaveToFile(const QString& fileName) const;
    void SaveToStream(QIODevice& stream) const;

    // Batches layout: the grid is laid out once when the outermost update ends.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // The default columns again, when the state is csDefault (the grid calls it when fields change).
    void RebuildDefaults();
    // Forgets the columns' bound fields (the grid calls it when the dataset's fields change).
    void FieldsChanged();

private:
    friend class TmyColumn;
    friend class TmyColumnsWrapper;
    TmyCustomDBGrid* FGrid;
    std::vector<std::unique_ptr<TmyColumn>> FItems;
    TDBGridColumnsState FState = csDefault;
    int FUpdateCount = 0;
    bool FPending = false;
    void Update();
    void FillFromFields(bool onlyVisible);
};

// The component that streams a column collection: its one published property is Columns. The
// stream is a JSON object {"Columns": [ ... ]}, each column an object of its stored properties (the
// assigned display properties, the button style, the drop-down sizes, the pick list, the title, the
// lookup properties; LookupDataSet by its component name, found again among the components of the
// owner of the grid's dataset). A pop-up menu is not streamed.
class TmyColumnsWrapper : public TComponent {
    Q_OBJECT
public:
    explicit TmyColumnsWrapper(TDBGridColumns* columns, TComponent* owner = nullptr)
        : TComponent(owner)
        , FColumns(columns)
    {
    }

    TDBGridColumns* Columns() const { return FColumns; }
    void WriteTo(QIODevice& stream) const;
    // EConvertError "Invalid column stream: ..." with the reason.
    void ReadFrom(QIODevice& stream);

private:
    TDBGridColumns* FColumns;
    static QJsonObject WriteColumn(const TmyColumn& column);
    void ReadColumn(const QJsonObject& object, TmyColumn& column, int index) const;
};

} // namespace Tarquil
