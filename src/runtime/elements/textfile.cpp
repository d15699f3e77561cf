#include "runtime/card.h"

// Fixed-position text import and export (`import`, `export`). They do nothing on the preview,
// print and spreadsheet devices; until they are built, other modes copy them into HTML output as
// markup (ParseHTML), and form mode ignores them.

namespace Tarquil {

namespace {

bool ReportDevice(TOutputMode mode)
{
    return mode == TOutputMode::Preview || mode == TOutputMode::Print || mode == TOutputMode::Sheet;
}

} // namespace

void TCard::_import(TXmlNode* node)
{
    if (!ReportDevice(RunState.Mode))
        ParseHTML(node);
}

void TCard::_export(TXmlNode* node)
{
    if (!ReportDevice(RunState.Mode))
        ParseHTML(node);
}

} // namespace Tarquil
