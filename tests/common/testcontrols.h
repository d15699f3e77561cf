/*
 * Declares small widgets whose properties and class info can be read by name through Qt's
 * meta-object system. The edit and the label publish a data source and a field name, and the edit
 * adds properties of several other types. The setters only store their value: they load no data
 * and trigger no repaint. The last two classes carry nothing but a "Windowed" entry, which lets a
 * test set the class info against the base class.
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace Tarquil {

// A data-aware edit as the controls declare it.
class TTestDbEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(qint64 Big READ Big)
    Q_PROPERTY(double Ratio READ Ratio)
    Q_PROPERTY(QLabel* Partner READ Partner WRITE SetPartner)
public:
    QLabel* Partner() const { return FPartner; }
    void SetPartner(QLabel* partner) { FPartner = partner; }
    // The return type is a plain QObject, so a test can assign an object of any QObject class.
    QObject* DataSource() const { return FDataSource; }
    void SetDataSource(QObject* source) { FDataSource = source; }
    QString DataField() const { return FDataField; }
    void SetDataField(const QString& field) { FDataField = field; }
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat) { FFlat = flat; }
    // Big and Ratio are fixed and have no WRITE accessor, so setProperty() on them fails. They
    // offer a 64-bit integer and a floating-point type beside the int of Tag.
    qint64 Big() const { return 1; }
    double Ratio() const { return 0.5; }

private:
    // QPointer does not own the object and turns null when it is destroyed, so the getter then
    // returns null instead of a dangling pointer. FPartner works the same way.
    QPointer<QObject> FDataSource;
    QString FDataField;
    QString FHint;
    int FTag = 0;
    bool FFlat = false;
    QPointer<QLabel> FPartner;
};

// A data-aware label: publishes the two properties but is not windowed.
class TTestDbText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    // The names and types match those of TTestDbEdit although neither class derives from the
    // other, so code that goes by property name can handle both alike.
    QObject* DataSource() const { return FDataSource; }
    void SetDataSource(QObject* source) { FDataSource = source; }
    QString DataField() const { return FDataField; }
    void SetDataField(const QString& field) { FDataField = field; }

private:
    QPointer<QObject> FDataSource;
    QString FDataField;
};

// A painted control that reports itself as not windowed.
class TTestPainted : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
};

// A label-based control that is windowed after all.
class TTestWindowedLabel : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "true")
};

} // namespace Tarquil
