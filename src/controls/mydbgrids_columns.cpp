/*
 * Keeps the list of columns a data grid shows and saves and loads it as JSON. A column stores its
 * own value for each property next to a bit saying whether it was assigned; without the bit the
 * getter asks the field or the grid, so defaults follow later changes there. Setters end in
 * Changed, which goes through the collection's Update to the grid's LayoutChanged, or waits as one
 * pending layout while an update bracket is open. The collection is either in the default state,
 * where its items are rebuilt from the dataset's fields, or customized, where the items stay as
 * they were set. Loading builds a separate collection first and hands its items over once the
 * whole stream was accepted.
 */
#include "mydbgrids_columns.h"

#include "mydbgrids.h"
#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPalette>

#include <algorithm>

namespace Tarquil {

// Resolves the six system colours through the palette, so that they follow the widget's theme;
// other values are taken as plain colours. A value that gives no valid colour falls back to the
// palette's Base, so the result can be painted with in every case.
QColor GridColor(TColor color, const QPalette& palette)
{
    switch (color) {
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::Text);
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    case clHighlight:
        return palette.color(QPalette::Highlight);
    case clHighlightText:
        return palette.color(QPalette::HighlightedText);
    default:
        break;
    }
    const QColor plain = ToQColor(color);
    return plain.isValid() ? plain : palette.color(QPalette::Base);
}

// Gives only the horizontal flag; a caller that needs a vertical one has to add it. Left is also
// the result for a value outside the three names.
Qt::Alignment HorizontalAlignment(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

// Column title

bool TmyColumnTitle::Assigned(TmyColumnValue value) const
{
    return FColumn->Assigned(value);
}

// Unlike the column's own alignment, the title's default is a constant and does not follow the
// field.
TAlignment TmyColumnTitle::Alignment() const
{
    return Assigned(cvTitleAlignment) ? FAlignment : taLeftJustify;
}

// The value and its bit are stored before Changed, because Changed can lay out the grid at once
// and the getters must already give the new value. The other setters keep the same order.
void TmyColumnTitle::SetAlignment(TAlignment value)
{
    FAlignment = value;
    FColumn->MarkAssigned(cvTitleAlignment);
    FColumn->Changed();
}

QString TmyColumnTitle::Caption() const
{
    return Assigned(cvTitleCaption) ? FCaption : DefaultCaption();
}

void TmyColumnTitle::SetCaption(const QString& value)
{
    FCaption = value;
    FColumn->MarkAssigned(cvTitleCaption);
    FColumn->Changed();
}

TColor TmyColumnTitle::Color() const
{
    return Assigned(cvTitleColor) ? FColor : DefaultColor();
}

void TmyColumnTitle::SetColor(TColor value)
{
    FColor = value;
    FColumn->MarkAssigned(cvTitleColor);
    FColumn->Changed();
}

TGridFont TmyColumnTitle::Font() const
{
    return Assigned(cvTitleFont) ? FFont : DefaultFont();
}

void TmyColumnTitle::SetFont(const TGridFont& value)
{
    FFont = value;
    FColumn->MarkAssigned(cvTitleFont);
    FColumn->Changed();
}

// A column bound to a field shows the field's display name; until the field can be found, for
// example with no dataset, the bare field name stands in.
QString TmyColumnTitle::DefaultCaption() const
{
    if (TField* field = FColumn->Field())
        return field->DisplayName();
    return FColumn->FieldName();
}

TGridFont TmyColumnTitle::DefaultFont() const
{
    if (TmyCustomDBGrid* grid = FColumn->Grid())
        return grid->TitleFont();
    return TGridFont();
}

TColor TmyColumnTitle::DefaultColor() const
{
    if (TmyCustomDBGrid* grid = FColumn->Grid())
        return grid->FixedColor();
    return clBtnFace;
}

void TmyColumnTitle::RestoreDefaults()
{
    // The title's bits live in the column's FAssignedValues, so only these four are cleared and
    // the column's own width, colour and the rest stay assigned.
    FColumn->FAssignedValues &= ~(ColumnValue(cvTitleColor) | ColumnValue(cvTitleCaption)
        | ColumnValue(cvTitleAlignment) | ColumnValue(cvTitleFont));
    FCaption.clear();
    FFont = TGridFont();
    FColor = clBtnFace;
    FAlignment = taLeftJustify;
    FColumn->Changed();
}

void TmyColumnTitle::Assign(const TmyColumnTitle& source)
{
    const TmyColumnValues titleValues = ColumnValue(cvTitleColor) | ColumnValue(cvTitleCaption)
        | ColumnValue(cvTitleAlignment) | ColumnValue(cvTitleFont);
    // Replaces the four title bits and keeps the others. If this column has Width and Title.Color
    // assigned and the source only Title.Caption, the result is Width and Title.Caption.
    FColumn->FAssignedValues
        = (FColumn->FAssignedValues & ~titleValues) | (source.FColumn->FAssignedValues & titleValues);
    FCaption = source.FCaption;
    FFont = source.FFont;
    FColor = source.FColor;
    FAlignment = source.FAlignment;
    FColumn->Changed();
}

// Column

TmyColumn::TmyColumn(TDBGridColumns* collection)
    : FCollection(collection)
    , FTitle(this)
{
}

TmyColumn::~TmyColumn() = default;

TmyCustomDBGrid* TmyColumn::Grid() const
{
    return FCollection ? FCollection->Grid() : nullptr;
}

// Searches the collection by address, so the index is always the current one after a move or
// delete, at a cost that grows with the number of columns. The result is -1 without a collection.
int TmyColumn::Index() const
{
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->FItems[size_t(i)].get() == this)
            return i;
    return -1;
}

// The target is clamped by Move, so an index past the end puts the column last.
void TmyColumn::SetIndex(int index)
{
    if (FCollection)
        FCollection->Move(Index(), index);
}

void TmyColumn::Changed()
{
    if (FCollection)
        FCollection->Update();
}

TAlignment TmyColumn::Alignment() const
{
    return Assigned(cvAlignment) ? FAlignment : DefaultAlignment();
}

void TmyColumn::SetAlignment(TAlignment value)
{
    FAlignment = value;
    MarkAssigned(cvAlignment);
    Changed();
}

// No assigned bit is kept for the style: cbsAuto itself stands for "not set", and the stream
// leaves it out.
void TmyColumn::SetButtonStyle(TmyColumnButtonStyle value)
{
    if (value == FButtonStyle)
        return;
    FButtonStyle = value;
    Changed();
}

TColor TmyColumn::Color() const
{
    return Assigned(cvColor) ? FColor : DefaultColor();
}

void TmyColumn::SetColor(TColor value)
{
    FColor = value;
    MarkAssigned(cvColor);
    Changed();
}

// The cached field belongs to the old name and must go with it; otherwise Field would keep
// returning it as long as the dataset is the same.
void TmyColumn::SetFieldName(const QString& value)
{
    FFieldName = value;
    FField = nullptr;
    FFieldDataSet = nullptr;
    Changed();
}

TGridFont TmyColumn::Font() const
{
    return Assigned(cvFont) ? FFont : DefaultFont();
}

void TmyColumn::SetFont(const TGridFont& value)
{
    FFont = value;
    MarkAssigned(cvFont);
    Changed();
}

// Marks the value as assigned but asks for no layout, since neither widths nor drawing are told of
// it here. SetImeName does the same.
void TmyColumn::SetImeMode(TImeMode value)
{
    FImeMode = value;
    MarkAssigned(cvImeMode);
}

void TmyColumn::SetImeName(const QString& value)
{
    FImeName = value;
    MarkAssigned(cvImeName);
}

// Splits the text into one choice per line. One trailing line break is dropped as the end of the
// last line: "a\r\nb\r\n" gives "a" and "b", while "a\n\n" gives "a" and an empty choice. An empty
// text, or a single line break, gives an empty list rather than one empty choice.
void TmyColumn::SetPickListText(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    FPickList = lines.isEmpty() ? QStringList() : lines.split(QLatin1Char('\n'));
}

bool TmyColumn::ReadOnly() const
{
    return Assigned(cvReadOnly) ? FReadonly : DefaultReadOnly();
}

void TmyColumn::SetReadOnly(bool value)
{
    FReadonly = value;
    MarkAssigned(cvReadOnly);
    Changed();
}

int TmyColumn::Width() const
{
    return Assigned(cvWidth) ? FWidth : DefaultWidth();
}

void TmyColumn::SetWidth(int value)
{
    // The bit is tested along with the number because FWidth may hold a leftover value while the
    // width is not assigned. Setting a width equal to the default therefore still assigns it, and
    // from then on it no longer follows the field or the font.
    if (Assigned(cvWidth) && value == FWidth)
        return;
    FWidth = value;
    MarkAssigned(cvWidth);
    Changed();
}

void TmyColumn::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    Changed();
}

void TmyColumn::SetKeyFields(const QString& value)
{
    FKeyFields = value;
    // Lets the report about a missing key field be made again for the new names.
    FMissingKeyReported = false;
}

// Finds the field by name on first use and caches it with the dataset it came from. The result is
// nullptr without a grid, a dataset or a field name, so callers must test it. A name that was not
// found is looked up again on each call, since only a non-null field counts as cached.
TField* TmyColumn::Field() const
{
    TmyCustomDBGrid* grid = Grid();
    TDataSet* dataSet = grid ? grid->FDataLink->DataSet() : nullptr;
    if (!dataSet || FFieldName.isEmpty())
        return nullptr;
    // The bound field holds while the dataset is the same and its fields have not changed (the
    // grid's link forgets them then).
    if (FField && FFieldDataSet == dataSet)
        return FField.data();
    // A dataset without fields yet leaves the cache untouched, so the lookup is made once the
    // fields exist.
    if (dataSet->FieldCount() == 0)
        return nullptr;
    FField = dataSet->FindField(FFieldName);
    FFieldDataSet = dataSet;
    return FField.data();
}

// Takes the name from the field as well, so the column can find its field again after the cache
// was dropped. A nullptr field clears the name too and leaves the column unbound. If the field is
// from another dataset than the grid's, Field ignores it and searches the grid's dataset by that
// name.
void TmyColumn::SetField(TField* field)
{
    FField = field;
    FFieldDataSet = field ? field->DataSet() : nullptr;
    FFieldName = field ? field->FieldName() : QString();
    Changed();
}

TAlignment TmyColumn::DefaultAlignment() const
{
    if (TField* field = Field())
        return field->Alignment();
    return taLeftJustify;
}

TColor TmyColumn::DefaultColor() const
{
    if (TmyCustomDBGrid* grid = Grid())
        return grid->Color();
    return clWindow;
}

TGridFont TmyColumn::DefaultFont() const
{
    if (TmyCustomDBGrid* grid = Grid())
        return grid->Font();
    return TGridFont();
}

// Either the grid or the field is enough to make the column read-only by default. An assigned
// value replaces this result altogether in ReadOnly, the grid's part included.
bool TmyColumn::DefaultReadOnly() const
{
    TmyCustomDBGrid* grid = Grid();
    TField* field = Field();
    return (grid && grid->ReadOnly()) || (field && field->ReadOnly());
}

int TmyColumn::DefaultWidth() const
{
    TField* field = Field();
    // Without a field there is no display width to measure, so a fixed width in pixels is used and
    // the title is not considered.
    if (!field)
        return 64;
    // The width is the field's display width in digits of the column's font plus 4 pixels. With 10
    // characters and a digit 7 pixels wide that is 74; if titles are shown and the caption takes
    // 90 pixels, the result is 94.
    int width = field->DisplayWidth() * QFontMetrics(Font().Face).horizontalAdvance(QLatin1Char('0')) + 4;
    TmyCustomDBGrid* grid = Grid();
    if (grid && grid->HasOption(dgTitles))
        width = std::max(width, QFontMetrics(FTitle.Font().Face).horizontalAdvance(FTitle.Caption()) + 4);
    return width;
}

// Returns the properties that have assigned bits to their defaults, and also the button style and
// pick list, which have none. The field name and visibility are kept. Colour, width and the like
// keep their stored numbers, which the getters ignore once the bits are zero.
void TmyColumn::RestoreDefaults()
{
    FTitle.RestoreDefaults();
    FAssignedValues = 0;
    FFont = TGridFont();
    FPickList.clear();
    FButtonStyle = cbsAuto;
    Changed();
}

void TmyColumn::Assign(const TmyColumn& source)
{
    if (&source == this)
        return;
    // The title's Assign and the column's own Changed would each lay out the grid; the bracket
    // joins them into one layout.
    if (FCollection)
        FCollection->BeginUpdate();
    FFieldName = source.FFieldName;
    // The source's field is not taken over, because this column may belong to a grid on another
    // dataset; Field looks the name up there.
    FField = nullptr;
    FFieldDataSet = nullptr;
    // The title's bits are left out of this mask, since FTitle.Assign below merges them itself.
    const TmyColumnValues own = ColumnValue(cvColor) | ColumnValue(cvWidth) | ColumnValue(cvFont)
        | ColumnValue(cvAlignment) | ColumnValue(cvReadOnly) | ColumnValue(cvImeMode)
        | ColumnValue(cvImeName);
    FAssignedValues = (FAssignedValues & ~own) | (source.FAssignedValues & own);
    FColor = source.FColor;
    FWidth = source.FWidth;
    FFont = source.FFont;
    FImeMode = source.FImeMode;
    FImeName = source.FImeName;
    FAlignment = source.FAlignment;
    FReadonly = source.FReadonly;
    FTitle.Assign(source.FTitle);
    FDropDownRows = source.FDropDownRows;
    FButtonStyle = source.FButtonStyle;
    FPickList = source.FPickList;
    FPopupMenu = source.FPopupMenu;
    FVisible = source.FVisible;
    FExpanded = source.FExpanded;
    Changed();
    if (FCollection)
        FCollection->EndUpdate();
}

// Collection

TDBGridColumns::TDBGridColumns(TmyCustomDBGrid* grid)
    : FGrid(grid)
{
}

TDBGridColumns::~TDBGridColumns()
{
    FGrid = nullptr; // the items' last changes lay out nothing
    FItems.clear();
}

// Raises ERangeError on a bad index instead of returning nullptr. Delete and Move call it just for
// this check, before they touch the list.
TmyColumn* TDBGridColumns::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)].get();
}

// The first column added by hand discards the columns generated from the fields, so the list then
// holds only added columns. The returned pointer is owned by the collection and stays valid when
// other items are added or moved, as the list holds pointers.
TmyColumn* TDBGridColumns::Add()
{
    if (FState == csDefault) {
        FItems.clear();
        FState = csCustomized;
    }
    FItems.push_back(std::make_unique<TmyColumn>(this));
    Update();
    return FItems.back().get();
}

void TDBGridColumns::Clear()
{
    FItems.clear();
    // Customized, so that a later RebuildDefaults does not fill the emptied list again.
    FState = csCustomized;
    Update();
}

void TDBGridColumns::Delete(int index)
{
    Items(index);
    FItems.erase(FItems.begin() + index);
    Update();
}

void TDBGridColumns::Move(int from, int to)
{
    Items(from);
    // Items has proved that there is at least one column, so the upper bound is not below zero, as
    // clamp requires.
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    std::unique_ptr<TmyColumn> item = std::move(FItems[size_t(from)]);
    // The target is the column's final index, counted after the removal. Moving 0 to 2 in A, B, C
    // leaves B, C after the erase, and the insertion at 2 gives B, C, A.
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
    Update();
}

// Going to csDefault replaces the items by generated ones and so loses their settings. Going to
// csCustomized keeps the present items, which then no longer follow the dataset's fields.
void TDBGridColumns::SetState(TDBGridColumnsState state)
{
    if (state == FState)
        return;
    FState = state;
    if (state == csDefault)
        RebuildDefaults();
}

// Replaces the items by one column per field, in field order, with no assigned values. It sets the
// members directly, as the setters would lay out the grid for each column, so the caller must call
// Update. The list ends up empty when there is no dataset.
void TDBGridColumns::FillFromFields(bool onlyVisible)
{
    FItems.clear();
    TDataSet* dataSet = FGrid ? FGrid->FDataLink->DataSet() : nullptr;
    if (!dataSet)
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (onlyVisible && !field->Visible())
            continue;
        auto column = std::make_unique<TmyColumn>(this);
        column->FFieldName = field->FieldName();
        column->FField = field;
        column->FFieldDataSet = dataSet;
        FItems.push_back(std::move(column));
    }
}

// Does nothing on a customized list, so it can be called on any change of the dataset without
// losing columns that were set by hand.
void TDBGridColumns::RebuildDefaults()
{
    if (FState != csDefault)
        return;
    FillFromFields(true);
    Update();
}

// Unlike RebuildDefaults this works in either state and takes the invisible fields as well; the
// result counts as customized and is kept from then on.
void TDBGridColumns::RebuildColumns()
{
    FillFromFields(false);
    FState = csCustomized;
    Update();
}

void TDBGridColumns::RestoreDefaults()
{
    BeginUpdate();
    for (const auto& item : FItems)
        item->RestoreDefaults();
    EndUpdate();
}

void TDBGridColumns::Assign(const TDBGridColumns& source)
{
    if (&source == this)
        return;
    BeginUpdate();
    FItems.clear();
    FState = csCustomized;
    for (const auto& item : source.FItems) {
        FItems.push_back(std::make_unique<TmyColumn>(this));
        FItems.back()->Assign(*item);
    }
    // With an empty source no item reports a change, yet the old columns are gone; the flag makes
    // sure that EndUpdate lays out the grid.
    FPending = true;
    EndUpdate();
}

// Drops the cached fields but keeps the names, so each column finds its field again on the next
// call of Field. It must run whenever the fields of the same dataset change, as the cache compares
// only the dataset.
void TDBGridColumns::FieldsChanged()
{
    for (const auto& item : FItems) {
        item->FField = nullptr;
        item->FFieldDataSet = nullptr;
    }
}

void TDBGridColumns::Update()
{
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    // Cleared before the layout, so that a change made during it can set the flag anew.
    FPending = false;
    if (FGrid)
        FGrid->LayoutChanged();
}

void TDBGridColumns::EndUpdate()
{
    // Only the outermost EndUpdate lays out, and only if something changed: three changes within
    // one bracket cost one layout. The first test keeps a surplus EndUpdate from taking the count
    // below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending)
        Update();
}

void TDBGridColumns::SaveToStream(QIODevice& stream) const
{
    // The wrapper holds a non-const pointer because it also reads; WriteTo only looks at the
    // columns.
    TmyColumnsWrapper(const_cast<TDBGridColumns*>(this)).WriteTo(stream);
}

void TDBGridColumns::LoadFromStream(QIODevice& stream)
{
    TmyColumnsWrapper(this).ReadFrom(stream);
}

void TDBGridColumns::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInvalidOperation(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    // QFile buffers its writes, so a full disk may show only here; closing the file in the
    // destructor would report nothing.
    if (!file.flush())
        throw EInvalidOperation(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

void TDBGridColumns::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInvalidOperation(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

// Column stream

namespace {

// The names in these three tables must stand in the order of their enums: writing indexes a table
// by the enum's value, and reading casts the found index back. "taCenter" is found at 2 and
// becomes TAlignment(2).
const char* const AlignmentNames[] = { "taLeftJustify", "taRightJustify", "taCenter" };
const char* const ButtonStyleNames[] = { "cbsCheck", "cbsLookup", "cbsEllipsis", "cbsAuto", "cbsNone" };
const char* const ImeModeNames[] = { "imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
    "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel" };

[[noreturn]] void BadStream(const QString& reason)
{
    throw EConvertError(QStringLiteral("Invalid column stream: %1").arg(reason));
}

template <size_t N>
int EnumValue(const char* const (&names)[N], const QJsonValue& value, const QString& where)
{
    // A value that is not a string gives an empty name, which matches no entry and so ends in
    // BadStream too. The comparison is case-sensitive.
    const QString name = value.toString();
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    BadStream(QStringLiteral("%1 has the invalid value '%2'").arg(where, name));
}

QJsonObject WriteFont(const TGridFont& font)
{
    return QJsonObject { { QStringLiteral("Name"), font.Face.toString() },
        { QStringLiteral("Color"), font.Color } };
}

TGridFont ReadFont(const QJsonValue& value, const QString& where)
{
    const QJsonObject object = value.toObject();
    TGridFont font;
    // A missing name is refused, but a missing colour is not: it becomes clWindowText.
    if (!value.isObject() || !object.value(QStringLiteral("Name")).isString()
        || !font.Face.fromString(object.value(QStringLiteral("Name")).toString()))
        BadStream(QStringLiteral("%1 is not a font").arg(where));
    font.Color = object.value(QStringLiteral("Color")).toInt(clWindowText);
    return font;
}

// A property's value of the expected JSON type, or the stream is bad.
QJsonValue Expect(const QJsonObject& object, const QString& key, QJsonValue::Type type, const QString& where)
{
    const QJsonValue value = object.value(key);
    if (value.type() != type)
        BadStream(QStringLiteral("%1.%2 has a value of the wrong type").arg(where, key));
    return value;
}

} // namespace

// Writes only what differs from a new column, and reads the members rather than the getters, so
// that a default taken from the field or grid is not frozen into the stream. The values tested for
// members without a bit, such as 7 rows, must match those of a new column, because ReadColumn
// leaves an absent property alone.
QJsonObject TmyColumnsWrapper::WriteColumn(const TmyColumn& column)
{
    QJsonObject object;
    const auto has = [&column](TmyColumnValue value) { return column.Assigned(value); };
    if (has(cvAlignment))
        object.insert(QStringLiteral("Alignment"), QLatin1String(AlignmentNames[column.FAlignment]));
    if (column.FButtonStyle != cbsAuto)
        object.insert(QStringLiteral("ButtonStyle"), QLatin1String(ButtonStyleNames[column.FButtonStyle]));
    if (has(cvColor))
        object.insert(QStringLiteral("Color"), column.FColor);
    if (column.FDropDownRows != 7)
        object.insert(QStringLiteral("DropDownRows"), column.FDropDownRows);
    if (column.FDropDownWidth != 0)
        object.insert(QStringLiteral("DropDownWidth"), column.FDropDownWidth);
    if (!column.FExpanded)
        object.insert(QStringLiteral("Expanded"), false);
    if (!column.FFieldName.isEmpty())
        object.insert(QStringLiteral("FieldName"), column.FFieldName);
    if (has(cvFont))
        object.insert(QStringLiteral("Font"), WriteFont(column.FFont));
    if (has(cvImeMode))
        object.insert(QStringLiteral("ImeMode"), QLatin1String(ImeModeNames[column.FImeMode]));
    if (has(cvImeName))
        object.insert(QStringLiteral("ImeName"), column.FImeName);
    if (!column.FPickList.isEmpty())
        object.insert(QStringLiteral("PickList"), QJsonArray::fromStringList(column.FPickList));
    if (has(cvReadOnly))
        object.insert(QStringLiteral("ReadOnly"), column.FReadonly);
    QJsonObject title;
    const TmyColumnTitle& t = column.FTitle;
    if (has(cvTitleAlignment))
        title.insert(QStringLiteral("Alignment"), QLatin1String(AlignmentNames[t.FAlignment]));
    if (has(cvTitleCaption))
        title.insert(QStringLiteral("Caption"), t.FCaption);
    if (has(cvTitleColor))
        title.insert(QStringLiteral("Color"), t.FColor);
    if (has(cvTitleFont))
        title.insert(QStringLiteral("Font"), WriteFont(t.FFont));
    if (!title.isEmpty())
        object.insert(QStringLiteral("Title"), title);
    if (has(cvWidth))
        object.insert(QStringLiteral("Width"), column.FWidth);
    if (!column.FVisible)
        object.insert(QStringLiteral("Visible"), false);
    // The dataset is stored by its component name, which ReadColumn has to resolve again.
    if (TDataSet* lookup = column.FLookupDataSet.data())
        object.insert(QStringLiteral("LookupDataSet"), lookup->Name());
    if (!column.FLookupKeyFields.isEmpty())
        object.insert(QStringLiteral("LookupKeyFields"), column.FLookupKeyFields);
    if (!column.FLookupResultField.isEmpty())
        object.insert(QStringLiteral("LookupResultField"), column.FLookupResultField);
    if (!column.FKeyFields.isEmpty())
        object.insert(QStringLiteral("KeyFields"), column.FKeyFields);
    return object;
}

// Sets members and bits directly, without Changed. An unknown property or a wrong type raises with
// its place, such as "Columns[2].Width", and leaves this column half read, so the column must be
// one that can be thrown away.
void TmyColumnsWrapper::ReadColumn(const QJsonObject& object, TmyColumn& column, int index) const
{
    const QString where = QStringLiteral("Columns[%1]").arg(index);
    using T = QJsonValue::Type;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("Alignment")) {
            column.FAlignment
                = TAlignment(EnumValue(AlignmentNames, it.value(), where + QStringLiteral(".Alignment")));
            column.MarkAssigned(cvAlignment);
        } else if (key == QLatin1String("ButtonStyle")) {
            column.FButtonStyle = TmyColumnButtonStyle(
                EnumValue(ButtonStyleNames, it.value(), where + QStringLiteral(".ButtonStyle")));
        } else if (key == QLatin1String("Color")) {
            // JSON has a single number type, hence Double; a number with a fraction passes the
            // type test and toInt turns it into 0.
            column.FColor = Expect(object, key, T::Double, where).toInt();
            column.MarkAssigned(cvColor);
        } else if (key == QLatin1String("DropDownRows")) {
            column.FDropDownRows = Expect(object, key, T::Double, where).toInt();
        } else if (key == QLatin1String("DropDownWidth")) {
            column.FDropDownWidth = Expect(object, key, T::Double, where).toInt();
        } else if (key == QLatin1String("Expanded")) {
            column.FExpanded = Expect(object, key, T::Bool, where).toBool();
        } else if (key == QLatin1String("FieldName")) {
            column.FFieldName = Expect(object, key, T::String, where).toString();
        } else if (key == QLatin1String("Font")) {
            column.FFont = ReadFont(it.value(), where + QStringLiteral(".Font"));
            column.MarkAssigned(cvFont);
        } else if (key == QLatin1String("ImeMode")) {
            column.FImeMode
                = TImeMode(EnumValue(ImeModeNames, it.value(), where + QStringLiteral(".ImeMode")));
            column.MarkAssigned(cvImeMode);
        } else if (key == QLatin1String("ImeName")) {
            column.FImeName = Expect(object, key, T::String, where).toString();
            column.MarkAssigned(cvImeName);
        } else if (key == QLatin1String("PickList")) {
            const QJsonArray items = Expect(object, key, T::Array, where).toArray();
            column.FPickList.clear();
            for (const QJsonValue& item : items) {
                if (!item.isString())
                    BadStream(QStringLiteral("%1.PickList holds a value that is not a text").arg(where));
                column.FPickList << item.toString();
            }
        } else if (key == QLatin1String("ReadOnly")) {
            column.FReadonly = Expect(object, key, T::Bool, where).toBool();
            column.MarkAssigned(cvReadOnly);
        } else if (key == QLatin1String("Title")) {
            const QJsonObject title = Expect(object, key, T::Object, where).toObject();
            const QString at = where + QStringLiteral(".Title");
            TmyColumnTitle& t = column.FTitle;
            for (auto ti = title.begin(); ti != title.end(); ++ti) {
                if (ti.key() == QLatin1String("Alignment")) {
                    t.FAlignment = TAlignment(
                        EnumValue(AlignmentNames, ti.value(), at + QStringLiteral(".Alignment")));
                    column.MarkAssigned(cvTitleAlignment);
                } else if (ti.key() == QLatin1String("Caption")) {
                    t.FCaption = Expect(title, ti.key(), T::String, at).toString();
                    column.MarkAssigned(cvTitleCaption);
                } else if (ti.key() == QLatin1String("Color")) {
                    t.FColor = Expect(title, ti.key(), T::Double, at).toInt();
                    column.MarkAssigned(cvTitleColor);
                } else if (ti.key() == QLatin1String("Font")) {
                    t.FFont = ReadFont(ti.value(), at + QStringLiteral(".Font"));
                    column.MarkAssigned(cvTitleFont);
                } else {
                    BadStream(QStringLiteral("property %1.%2 does not exist").arg(at, ti.key()));
                }
            }
        } else if (key == QLatin1String("Width")) {
            column.FWidth = Expect(object, key, T::Double, where).toInt();
            column.MarkAssigned(cvWidth);
        } else if (key == QLatin1String("Visible")) {
            column.FVisible = Expect(object, key, T::Bool, where).toBool();
        } else if (key == QLatin1String("LookupDataSet")) {
            const QString name = Expect(object, key, T::String, where).toString();
            // The grid comes from the target collection, because the column being read still
            // belongs to a collection without a grid. The name is searched among the components of
            // the owner of the grid's dataset; if it is not found or is no dataset, the column
            // gets no lookup dataset and the reading goes on.
            TmyCustomDBGrid* grid = FColumns->Grid();
            TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
            TComponent* owner = dataSet ? dataSet->Owner() : nullptr;
            column.FLookupDataSet = owner ? qobject_cast<TDataSet*>(owner->FindComponent(name)) : nullptr;
        } else if (key == QLatin1String("LookupKeyFields")) {
            column.FLookupKeyFields = Expect(object, key, T::String, where).toString();
        } else if (key == QLatin1String("LookupResultField")) {
            column.FLookupResultField = Expect(object, key, T::String, where).toString();
        } else if (key == QLatin1String("KeyFields")) {
            column.FKeyFields = Expect(object, key, T::String, where).toString();
        } else {
            BadStream(QStringLiteral("property %1.%2 does not exist").arg(where, key));
        }
    }
}

void TmyColumnsWrapper::WriteTo(QIODevice& stream) const
{
    QJsonArray items;
    for (int i = 0; i < FColumns->Count(); ++i)
        items.append(WriteColumn(*FColumns->Items(i)));
    const QByteArray text = QJsonDocument(QJsonObject { { QStringLiteral("Columns"), items } }).toJson();
    // A short write counts as a failure as well, since a cut-off JSON text could not be read back.
    if (stream.write(text) != text.size())
        throw EInvalidOperation(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
}

void TmyColumnsWrapper::ReadFrom(QIODevice& stream)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stream.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        BadStream(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    const QJsonValue list = document.object().value(QStringLiteral("Columns"));
    if (!document.isObject() || !list.isArray())
        BadStream(QStringLiteral("no Columns list"));
    // Read into a collection of its own first: a bad stream leaves the columns as they were.
    TDBGridColumns read(nullptr);
    const QJsonArray items = list.toArray();
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            BadStream(QStringLiteral("Columns[%1] is not an object").arg(i));
        read.FItems.push_back(std::make_unique<TmyColumn>(&read));
        ReadColumn(items[i].toObject(), *read.FItems.back(), i);
    }
    FColumns->BeginUpdate();
    FColumns->FItems.clear();
    for (auto& item : read.FItems) {
        // The column must point to its new collection before the temporary one is destroyed.
        // Moving the unique_ptr leaves the column at its address, so its title's pointer to it
        // stays valid.
        item->FCollection = FColumns;
        FColumns->FItems.push_back(std::move(item));
    }
    read.FItems.clear();
    FColumns->FState = csCustomized;
    // None of the steps above calls Update, so the flag is set by hand; EndUpdate then lays out
    // once, or leaves it to an outer bracket.
    FColumns->FPending = true;
    FColumns->EndUpdate();
}

} // namespace Tarquil
