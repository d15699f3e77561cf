#include "platform/db/datasource.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

namespace Tarquil {

TDataSet* TCard::GetPrimaryDataSet() const
{
    const TDataSource* source = RunState.Sources[size_t(RunState.SL)].data();
    return source != nullptr ? source->DataSet() : nullptr;
}

TDataSource* TCard::BindingSource(TXmlNode* node, const QString& field)
{
    TDataSource* source = RunState.Sources[size_t(RunState.SL)].data();
    if (RunState.SL > 0 && source != nullptr)
        return source;
    ReportError(FZib->AtLine(
        QStringLiteral("%1 of field %2 stands outside every datasource").arg(node->NodeName(), field)));
    return nullptr;
}

} // namespace Tarquil
