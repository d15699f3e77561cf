#pragma once

#include "expr/myexp.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QRegularExpression>

#include <memory>
#include <vector>

namespace Tarquil::Test {

// Runs a card body of a SUB card in which "[X]" appends X to the trace variable t.
class FlowTest : public RuntimeTest {
protected:
    static QString Expand(const QString& body)
    {
        QString text = body;
        static const QRegularExpression mark(QStringLiteral("\\[([A-Z])\\]"));
        text.replace(mark, QStringLiteral("<setvar name='t' value=\"t + '\\1'\"/>"));
        return QStringLiteral("<deck><card id='a' type='SUB'><setvar name='t' value=\"''\"/>") + text
            + QStringLiteral("</card></deck>");
    }
    QString Trace(const QString& body)
    {
        RunDocument(Expand(body));
        return Var(QStringLiteral("t")).AsString();
    }
    // A card of the runtime bound to a card element with the body, not yet run.
    TCard* CardOf(const QString& body)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        const QString deck = Expand(body);
        FDocs.back()->LoadFromString(deck.mid(6, deck.size() - 13));
        TCard* card = FZib->Deck()->Add(QStringLiteral("a"));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        return card;
    }
    Value Var(const QString& name) const { return FZib->Evaluator()->GetVar(name); }
    TCard* FirstCard() const { return FZib->Deck()->Card(0); }

    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

struct TTraceCase {
    const char* Title;
    const char* Body;
    const char* Trace;
};

inline void PrintTo(const TTraceCase& c, std::ostream* os)
{
    *os << c.Title;
}

} // namespace Tarquil::Test
