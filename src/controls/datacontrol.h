#pragma once

#include "platform/db/datalink.h"

#include <QObject>
#include <QString>

namespace Tarquil {

// The data source and field of a data-aware control, over its field link. A control publishes
// them with Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject) and
// Q_PROPERTY(QString DataField READ DataField WRITE SetDataField), through which the runtime binds.
class TDataControl {
public:
    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    virtual void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
    TField* Field() const { return FDataLink.Field(); }
    // The link's read-only: the control then never writes the field.
    bool ReadOnly() const { return FDataLink.ReadOnly(); }
    virtual void SetReadOnly(bool value) { FDataLink.SetReadOnly(value); }
    TFieldDataLink& DataLink() { return FDataLink; }

protected:
    TDataControl() = default;
    virtual ~TDataControl() = default;
    TDataControl(const TDataControl&) = delete;
    TDataControl& operator=(const TDataControl&) = delete;

    QObject* DataSourceObject() const { return DataSource(); }
    // An object that is no data source unbinds.
    void SetDataSourceObject(QObject* source) { SetDataSource(qobject_cast<TDataSource*>(source)); }

    TFieldDataLink FDataLink;
};

} // namespace Tarquil
