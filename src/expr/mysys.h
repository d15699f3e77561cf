#pragma once

// Runtime services shared by the evaluator and the document runtime: the settings list, the
// message table, the list splitter, the program's version, lookups of components and fields by
// name, the binding setters of data-aware controls, and the transfers.

#include "platform/net/transfer.h"
#include "platform/rtl/stringlist.h"

#include <QObject>
#include <QString>

namespace Tarquil {

class TDataSet;
class TField;

// Name=Value lines of the settings file and the values start-up derives; names ignore letter case.
TStringList& Settings();
// Maps an evaluator message to the text shown; empty unless something fills it.
TStringList& MessageTable();
// The message's entry in MessageTable (letter case ignored), else the message itself.
QString Translate(const QString& message);

// The next token of a delimited list from 1-based `pos`. A one-character delimiter matches with
// letter case; a longer one is padded with a blank on each side and matches without letter case
// ("x AND y" split by "and"). Afterwards `pos` is the first position after the delimiter, or -1 at
// the end of the list; a `pos` below 1 returns "" and stays as it is.
QString GetToken(const QString& text, const QString& delimiter, int& pos);
void GetToken(const QString& text, const QString& delimiter, int& pos, QString& token);

// The program's version parts, and them joined as major.minor.release.build.
void GetFileVersion(quint16& major, quint16& minor, quint16& release, quint16& build);
QString GetVersionText();

// "Owner.Name": Name among the components of the application form or data module Owner;
// "Name": among the components of `root`. Letter case ignored; nullptr when missing.
QObject* FindComponentByPath(QObject* root, const QString& path);
// The first field whose display name equals `name`, letter case ignored; nullptr when none.
TField* FindFieldCI(TDataSet* dataSet, const QString& name);

// Sets a published text property; true when it exists and was set.
bool SetStrPropByName(QObject* object, const QString& property, const QString& value);
// For windowed controls only: the published object property "DataSource" / text property
// "DataField". True when set.
bool SetControlDataSource(QObject* control, QObject* dataSource);
bool SetControlDataField(QObject* control, const QString& fieldName);
// True when the dataset exists and is open.
bool DataSetActive(const TDataSet* dataSet);

} // namespace Tarquil
