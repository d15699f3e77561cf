/*
 * Checks which data source BindingSource gives a bound element: nullptr and one shown message
 * while the card has no current source, then the source that RunState.Sources and RunState.SL
 * select.
 */
#include "platform/db/datasource.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

namespace Tarquil::Test {
namespace {

class BindTest : public RuntimeTest { };

TEST_F(BindTest, ABoundElementOutsideEveryDataSourceIsReportedOnceAndSkipped)
{
    TXmlDocument document;
    document.LoadFromString(QStringLiteral("<wml>\n<input name='a' field='NAME' yy='2'/></wml>"));
    TXmlNode* input = document.DocumentElement()->FirstChild();
    TCard* card = NewCard(QStringLiteral("ZIB"));
    FZib->SetCurrentLine(2);
    EXPECT_EQ(card->BindingSource(input, QStringLiteral("NAME")), nullptr);
    EXPECT_EQ(card->GetPrimaryDataSet(), nullptr);
    EXPECT_FALSE(card->RunState.IsExit) << "the card goes on";
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, "input of field NAME stands outside every datasource (line 2)");

    // Inside a data source the element binds to it, with nothing reported.
    TDataSource source;
    card->RunState.Sources[1] = &source;
    // SL picks the entry of Sources that counts as current, so the slot has to be filled with the
    // same index.
    card->RunState.SL = 1;
    EXPECT_EQ(card->BindingSource(input, QStringLiteral("NAME")), &source);
    EXPECT_EQ(card->GetPrimaryDataSet(), nullptr) << "a data source without a dataset";
    EXPECT_EQ(FUi.Shown().size(), 1);
    // The source is a local of this test while the card belongs to the fixture and outlives it, so
    // the card must let go of the pointer here.
    card->RunState.Sources[1] = nullptr;
    card->RunState.SL = 0;
}

} // namespace
} // namespace Tarquil::Test
