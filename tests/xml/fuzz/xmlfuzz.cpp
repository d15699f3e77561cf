#include "platform/xml/xmldocument.h"

#include <cstdint>
#include <cstdlib>

using namespace Tarquil;

namespace {

// Walks the tree through the public accessors, as the runtime does.
void Visit(const TXmlNode* node)
{
    for (const TXmlNode* child : node->ChildNodes()) {
        if (child->ParentNode() != node || child->Line() <= 0)
            abort();
        for (const TXmlAttribute& attribute : child->Attributes()) {
            if (child->GetAttribute(attribute.Name).isNull())
                abort();
        }
        (void)child->NodeValue();
        Visit(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TXmlDocument doc;
    try {
        doc.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const EXmlParseError&) {
        return 0;
    }
    Visit(doc.DocumentNode());
    (void)doc.DocumentElement()->Text();

    // What the document writes back must load again and write back the same.
    const QString markup = doc.Xml();
    TXmlDocument again;
    try {
        again.LoadFromString(markup);
    } catch (const EXmlParseError&) {
        abort();
    }
    if (again.Xml() != markup)
        abort();
    return 0;
}
