/*
 * Finds a property by name for an object: the look-up climbs from the object's own class to
 * QObject and, at each class, tries the table first and then, for classes in the Tarquil
 * namespace, the Q_PROPERTYs declared there. The table is one static hash keyed by meta-object
 * address, filled with the entries for Qt's classes on first use and extended by registration.
 * Both sources end up as the same read and write closures, so callers need not know which one
 * answered.
 */
#include "propertybridge.h"

#include "color.h"
#include "guarded.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QWidget>

namespace Tarquil {

// A widget's font as a published object, since QFont is no QObject: a nameless child of the widget,
// made when the font is first asked for, reading the widget's font as it is then.
class TFontProxy : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(int Size READ Size)
    Q_PROPERTY(int Color READ Color)
public:
    // The widget is also the QObject parent and so deletes the proxy, which keeps FWidget valid
    // for the proxy's life.
    explicit TFontProxy(QWidget* widget)
        : QObject(widget)
        , FWidget(widget)
    {
    }
    QString Name() const { return FWidget->font().family(); }
    int Size() const
    {
        // pointSize() is -1 for a font set in pixels; QFontInfo then gives the point size of the
        // font actually used.
        const int points = FWidget->font().pointSize();
        return points > 0 ? points : QFontInfo(FWidget->font()).pointSize();
    }
    TColor Color() const { return ToTColor(FWidget->palette().color(FWidget->foregroundRole())); }

private:
    QWidget* FWidget;
};

namespace {

using TPropertyTable = QHash<const QMetaObject*, QList<TPublishedProperty>>;

void PublishStandardProperties(TPropertyTable& table);

TPropertyTable& Table()
{
    // The initialiser fills a local table passed by reference; a call to Table() or
    // RegisterPublishedProperty from PublishStandardProperties would re-enter this static while it
    // is still being initialised, which is undefined.
    static TPropertyTable table = [] {
        TPropertyTable standard;
        PublishStandardProperties(standard);
        return standard;
    }();
    return table;
}

template <class T, class Get, class Set>
void Publish(TPropertyTable& table, const char* name, TPropKind kind, Get get, Set set)
{
    // Appends without looking for a duplicate, unlike RegisterPublishedProperty, so a name may be
    // published just once per class here; of two, the look-up would find the first.
    table[&T::staticMetaObject].append(PublishedProperty<T>(name, kind, get, set));
}

// The widget's own visibility: a child not hidden on purpose counts as visible while its window is
// not shown yet.
bool OwnVisible(const QWidget* widget)
{
    if (widget->isWindow())
        return widget->isVisible();
    // A new child carries Qt's hidden state until its window is shown, so isHidden() alone would
    // report it invisible; the ExplicitShowHide attribute tells a deliberate hide() from that.
    return !(widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden());
}

int AlignmentOf(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return 1;
    if (alignment & Qt::AlignHCenter)
        return 2;
    return 0;
}

Qt::Alignment HorizontalAlignment(int value)
{
    return value == 1 ? Qt::AlignRight : value == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// A click on a button with a modal result ends its dialog, once the click's own handlers have run.
void SetModalResult(QAbstractButton* button, int result)
{
    // The result is kept in a dynamic property and read at click time, so a later value needs no
    // new connection: after 1 and then 2, a click gives 2, and after 0 the handler does nothing.
    button->setProperty("ModalResult", result);
    if (button->property("ModalResultLinked").toBool())
        return;
    // Marks the button as connected; a second connection would call done() twice for one click.
    button->setProperty("ModalResultLinked", true);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        guarded([button] {
            const int result = button->property("ModalResult").toInt();
            if (auto* dialog = qobject_cast<QDialog*>(button->window()); dialog && result != 0)
                dialog->done(result);
        });
    });
}

void PublishStandardProperties(TPropertyTable& t)
{
    Publish<QObject>(
        t, "Hint", TPropKind::String, [](const QObject* o) { return o->property("Hint").toString(); },
        [](QObject* o, const QVariant& v) { o->setProperty("Hint", v.toString()); });

    Publish<QWidget>(
        t, "Left", TPropKind::Integer, [](const QWidget* w) { return w->x(); },
        [](QWidget* w, const QVariant& v) { w->move(v.toInt(), w->y()); });
    Publish<QWidget>(
        t, "Top", TPropKind::Integer, [](const QWidget* w) { return w->y(); },
        [](QWidget* w, const QVariant& v) { w->move(w->x(), v.toInt()); });
    Publish<QWidget>(
        t, "Width", TPropKind::Integer, [](const QWidget* w) { return w->width(); },
        [](QWidget* w, const QVariant& v) { w->resize(v.toInt(), w->height()); });
    Publish<QWidget>(
        t, "Height", TPropKind::Integer, [](const QWidget* w) { return w->height(); },
        [](QWidget* w, const QVariant& v) { w->resize(w->width(), v.toInt()); });
    Publish<QWidget>(
        t, "Visible", TPropKind::Enumeration, [](const QWidget* w) { return OwnVisible(w); },
        [](QWidget* w, const QVariant& v) { w->setVisible(v.toBool()); });
    // WA_ForceDisabled is set by a disable of this widget itself, whereas isEnabled() would also
    // be false under a disabled parent.
    Publish<QWidget>(
        t, "Enabled", TPropKind::Enumeration,
        [](const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); },
        [](QWidget* w, const QVariant& v) { w->setEnabled(v.toBool()); });
    Publish<QWidget>(
        t, "Font", TPropKind::Object,
        [](const QWidget* w) {
            auto* widget = const_cast<QWidget*>(w);
            // Direct children only, or the proxy of a nested widget could be returned as this
            // widget's font.
            QObject* proxy = widget->findChild<TFontProxy*>(QString(), Qt::FindDirectChildrenOnly);
            if (!proxy)
                proxy = new TFontProxy(widget);
            return QVariant::fromValue(proxy);
        },
        nullptr);

    Publish<QLabel>(
        t, "Caption", TPropKind::String, [](const QLabel* l) { return l->text(); },
        [](QLabel* l, const QVariant& v) {
            l->setText(v.toString());
            // Labels size themselves to their text.
            if (!l->wordWrap())
                l->adjustSize();
        });
    Publish<QLabel>(
        t, "Color", TPropKind::Integer,
        [](const QLabel* l) { return ToTColor(l->palette().color(QPalette::Window)); },
        [](QLabel* l, const QVariant& v) {
            // A value that gives no valid colour leaves the label as it was, though Write still
            // returns true because the setter has no result.
            const QColor colour = ToQColor(v.toInt());
            if (!colour.isValid())
                return;
            QPalette colours = l->palette();
            colours.setColor(QPalette::Window, colour);
            l->setPalette(colours);
            // A label does not paint its Window colour by itself; without the fill the new
            // background would not show.
            l->setAutoFillBackground(true);
        });
    Publish<QLabel>(
        t, "Alignment", TPropKind::Enumeration, [](const QLabel* l) { return AlignmentOf(l->alignment()); },
        [](QLabel* l, const QVariant& v) {
            l->setAlignment(HorizontalAlignment(v.toInt()) | (l->alignment() & Qt::AlignVertical_Mask));
        });

    Publish<QAbstractButton>(
        t, "Caption", TPropKind::String, [](const QAbstractButton* b) { return b->text(); },
        [](QAbstractButton* b, const QVariant& v) { b->setText(v.toString()); });
    Publish<QAbstractButton>(
        t, "Checked", TPropKind::Enumeration, [](const QAbstractButton* b) { return b->isChecked(); },
        [](QAbstractButton* b, const QVariant& v) { b->setChecked(v.toBool()); });
    Publish<QAbstractButton>(
        t, "ModalResult", TPropKind::Integer,
        [](const QAbstractButton* b) { return b->property("ModalResult").toInt(); },
        [](QAbstractButton* b, const QVariant& v) { SetModalResult(b, v.toInt()); });

    Publish<QGroupBox>(
        t, "Caption", TPropKind::String, [](const QGroupBox* g) { return g->title(); },
        [](QGroupBox* g, const QVariant& v) { g->setTitle(v.toString()); });

    Publish<QLineEdit>(
        t, "Text", TPropKind::String, [](const QLineEdit* e) { return e->text(); },
        [](QLineEdit* e, const QVariant& v) { e->setText(v.toString()); });
    Publish<QLineEdit>(
        t, "ReadOnly", TPropKind::Enumeration, [](const QLineEdit* e) { return e->isReadOnly(); },
        [](QLineEdit* e, const QVariant& v) { e->setReadOnly(v.toBool()); });
    Publish<QPlainTextEdit>(
        t, "Text", TPropKind::String, [](const QPlainTextEdit* e) { return e->toPlainText(); },
        [](QPlainTextEdit* e, const QVariant& v) { e->setPlainText(v.toString()); });
    Publish<QPlainTextEdit>(
        t, "ReadOnly", TPropKind::Enumeration, [](const QPlainTextEdit* e) { return e->isReadOnly(); },
        [](QPlainTextEdit* e, const QVariant& v) { e->setReadOnly(v.toBool()); });

    Publish<QAction>(
        t, "Caption", TPropKind::String, [](const QAction* a) { return a->text(); },
        [](QAction* a, const QVariant& v) { a->setText(v.toString()); });
    Publish<QAction>(
        t, "Visible", TPropKind::Enumeration, [](const QAction* a) { return a->isVisible(); },
        [](QAction* a, const QVariant& v) { a->setVisible(v.toBool()); });
    Publish<QAction>(
        t, "Enabled", TPropKind::Enumeration, [](const QAction* a) { return a->isEnabled(); },
        [](QAction* a, const QVariant& v) { a->setEnabled(v.toBool()); });
    Publish<QAction>(
        t, "Checked", TPropKind::Enumeration, [](const QAction* a) { return a->isChecked(); },
        [](QAction* a, const QVariant& v) { a->setChecked(v.toBool()); });
    Publish<QAction>(
        t, "ImageIndex", TPropKind::Integer,
        [](const QAction* a) { return a->property("ImageIndex").toInt(); },
        [](QAction* a, const QVariant& v) { a->setProperty("ImageIndex", v.toInt()); });
}

// moc records the class name with its namespace, which is what the prefix matches.
bool IsOwnClass(const QMetaObject* meta)
{
    return QByteArray(meta->className()).startsWith("Tarquil::");
}

TPropKind KindOf(const QMetaProperty& property)
{
    // Tested before the enumeration, since Qt counts a flag type as an enumeration type too.
    if (property.isFlagType())
        return TPropKind::Set;
    if (property.isEnumType())
        return TPropKind::Enumeration;
    const QMetaType type = property.metaType();
    // Pointers to QObject classes have a type id per class, so the flag is tested instead of a
    // case below.
    if (type.flags() & QMetaType::PointerToQObject)
        return TPropKind::Object;
    switch (type.id()) {
    case QMetaType::Bool:
        return TPropKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TPropKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TPropKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TPropKind::Float;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TPropKind::String;
    case QMetaType::QChar:
        return TPropKind::Char;
    case QMetaType::QVariant:
        return TPropKind::Variant;
    default:
        return TPropKind::Other;
    }
}

TPublishedProperty FromMeta(const QMetaProperty& property)
{
    TPublishedProperty published;
    published.Name = QString::fromLatin1(property.name());
    published.Kind = KindOf(property);
    // The closures hold their own copy of the QMetaProperty, so they outlive the loop variable it
    // came from.
    published.Read = [property](const QObject* object) { return property.read(object); };
    if (property.isWritable())
        published.Write
            = [property](QObject* object, const QVariant& value) { return property.write(object, value); };
    return published;
}

} // namespace

void RegisterPublishedProperty(const QMetaObject& metaObject, TPublishedProperty property)
{
    // Table() has the standard entries in place before the first registration, so a replacement
    // made here is not overwritten later. Just the list of this exact class is searched: the same
    // name on a base class stays and is shadowed for the derived one.
    QList<TPublishedProperty>& list = Table()[&metaObject];
    for (TPublishedProperty& existing : list) {
        if (existing.Name.compare(property.Name, Qt::CaseInsensitive) == 0) {
            existing = std::move(property);
            return;
        }
    }
    list.append(std::move(property));
}

std::optional<TPublishedProperty> FindPublishedProperty(const QObject* object, const QString& name)
{
    if (!object || name.isEmpty())
        return std::nullopt;
    // For Caption on a plain QCheckBox, the standard entries have nothing at the QCheckBox level
    // and the climb ends at QAbstractButton. Since the class level counts first, a Q_PROPERTY of a
    // derived Tarquil class wins over an entry registered for its base.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const auto it = Table().constFind(meta);
        if (it != Table().constEnd())
            for (const TPublishedProperty& property : *it)
                if (property.Name.compare(name, Qt::CaseInsensitive) == 0)
                    return property;
        if (!IsOwnClass(meta))
            continue;
        // Starting at propertyOffset() leaves out inherited properties. With them, Enabled asked
        // of a Tarquil widget would match Qt's own enabled, letter case being ignored, and read
        // the effective state instead of the flag published for QWidget.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (QString::fromLatin1(property.name()).compare(name, Qt::CaseInsensitive) == 0)
                return FromMeta(property);
        }
    }
    return std::nullopt;
}

bool IsWindowedControl(const QObject* object)
{
    if (!object || !object->isWidgetType())
        return false;
    const QMetaObject* meta = object->metaObject();
    // indexOfClassInfo also searches the base classes, nearest first, so a derived class overrides
    // what it inherits. Any value but exactly false counts as windowed, even on a label.
    const int info = meta->indexOfClassInfo("Windowed");
    if (info >= 0)
        return QByteArray(meta->classInfo(info).value()) != "false";
    return !qobject_cast<const QLabel*>(object);
}

} // namespace Tarquil

#include "propertybridge.moc"
