#pragma once

#include "controls/mydbgrids.h"
#include "documentsfolderscope.h"
#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/print/printer.h"
#include "platform/xml/xmldocument.h"
#include "platform/xml/xmlnode.h"
#include "runtimefixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Tarquil::Test {

// A grid over `dataSet` with the records at `positions` selected, as a user leaves it; the dataset
// forgets the grid when it goes.
struct TSelectedGrid {
    TDataSource Source;
    TmyDBGrid Grid;
    TDataSet* DataSet;
    TSelectedGrid(TDataSet* dataSet, std::initializer_list<int> positions)
        : DataSet(dataSet)
    {
        Source.SetDataSet(dataSet);
        Grid.SetDataSource(&Source);
        dataSet->SetGrid(&Grid);
        for (const int position : positions)
            Grid.SelectedRows().Add(dataSet->BookmarkAt(position));
    }
    ~TSelectedGrid() { DataSet->SetGrid(nullptr); }
    TSelectedGrid(const TSelectedGrid&) = delete;
    TSelectedGrid& operator=(const TSelectedGrid&) = delete;
};

// Cards run whole in a runtime whose printer writes the PDF file Path("out.pdf") (the documents
// folder is the temporary one), with $(probe) calling Probe from inside a run.
class CardTest : public RuntimeTest {
protected:
    CardTest()
    {
        FOldPrinter = Printer();
        Printer() = TPrinter({}, -1);
        Printer().PdfFileName = FDir.filePath(QStringLiteral("out.pdf"));
        FZib->Evaluator()->AddFunction0Param(QStringLiteral("probe"), [this] {
            if (Probe)
                Probe();
            return Value(QString());
        });
    }
    ~CardTest() override
    {
        FZib.reset();
        Printer() = FOldPrinter;
    }

    // A card bound to the element `card` (written with its tag).
    TCard* Card(const QString& card)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(card);
        TCard* result = FZib->Deck()->Add(QStringLiteral("c%1").arg(FDocs.size()));
        result->AssignCardNode(FDocs.back()->DocumentElement());
        return result;
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // The demo's schema and data on the connection, and a card of the deck bound to the card `id` of
    // the demo document `file`; nullptr when the document has no such card.
    TCard* DemoCard(TConnection& connection, const QString& file, const QString& id)
    {
        const QString demo = QStringLiteral(TARQUIL_DEMO_DIR "/");
        QFile schema(demo + QStringLiteral("schema.sql"));
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
        for (const QString& statement : QString::fromUtf8(schema.readAll()).split(QLatin1Char(';')))
            if (!statement.trimmed().isEmpty())
                connection.ExecDirect(statement);
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromFile(demo + file);
        for (TXmlNode* element : FDocs.back()->DocumentElement()->ChildNodes())
            if (element->GetAttribute(QStringLiteral("id")) == id) {
                TCard* card = FZib->Deck()->Add(id);
                card->AssignCardNode(element);
                return card;
            }
        return nullptr;
    }

    QTemporaryDir FDir;
    TDocumentsFolderScope FDocuments { FDir.path() };
    TPrinter FOldPrinter;
    std::function<void()> Probe;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

} // namespace Tarquil::Test
