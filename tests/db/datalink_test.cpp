/*
 * Checks how a change in a dataset travels through a data source to the field links of controls,
 * and how an edit travels back. A probe stands in for a control: it records what it is told, keeps
 * the text it would show and supplies the typed text when a post asks for it. The last test
 * destroys link, source and dataset in different orders, because each of them refers to another
 * and has to let go in time.
 */
#include "platform/db/connection.h"
#include "platform/db/datalink.h"
#include "platform/db/datasource.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
namespace {

// A control's view of one field: what it shows and what it hears.
struct TProbe {
    TFieldDataLink Link;
    QString Shown;
    std::vector<std::string> Heard;
    QString Typed;

    // The callbacks are set before the link gets its source and field, so the notifications caused
    // by attaching are already heard. They capture this, so a probe has to stay at its address for
    // as long as the link lives.
    TProbe(TDataSource* source, const QString& field)
    {
        Link.OnDataChange = [this] {
            Shown = Link.Field() ? Link.Field()->AsString() : QString();
            Heard.push_back("data");
        };
        Link.OnEditingChange = [this] { Heard.push_back(Link.Editing() ? "editing" : "browsing"); };
        Link.OnActiveChange = [this] { Heard.push_back(Link.Active() ? "active" : "inactive"); };
        Link.OnUpdateData = [this] { Link.Field()->SetAsString(Typed); };
        Link.SetDataSource(source);
        Link.SetFieldName(field);
    }
};

class DataLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConnection = ConnectSqlite(QStringLiteral(":memory:"));
        FConnection->ExecDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20))"));
        FConnection->ExecDirect(QStringLiteral("INSERT INTO t VALUES (1, 'one'), (2, 'two')"));
        FTable.SetConnection(FConnection.get());
        FTable.SetTableName(QStringLiteral("t"));
        FSource.SetDataSet(&FTable);
    }
    // The data lives in memory and ends with the connection, which is declared first and therefore
    // destroyed after the table and the source that use it.
    std::unique_ptr<TConnection> FConnection;
    TTable FTable;
    TDataSource FSource;
};

TEST_F(DataLinkTest, LinkFollowsActivityRecordsAndEditing)
{
    TProbe probe(&FSource, QStringLiteral("name"));
    std::vector<TDataSetState> states;
    FSource.OnStateChange = [&](TDataSource* s) { states.push_back(s->State()); };
    EXPECT_FALSE(probe.Link.Active());
    FTable.Open();
    EXPECT_TRUE(probe.Link.Active());
    ASSERT_NE(probe.Link.Field(), nullptr);
    EXPECT_EQ(probe.Shown, QStringLiteral("one"));
    FTable.Next();
    EXPECT_EQ(probe.Shown, QStringLiteral("two"));

    // A control edits: Edit through the link, type, and the post collects the typed text.
    probe.Heard.clear();
    EXPECT_TRUE(probe.Link.Edit());
    EXPECT_TRUE(probe.Link.Editing());
    probe.Typed = QStringLiteral("deux");
    probe.Link.Modify();
    FTable.Post();
    EXPECT_FALSE(probe.Link.Modified());
    EXPECT_EQ(probe.Shown, QStringLiteral("deux"));
    EXPECT_EQ(probe.Heard.front(), "editing");
    // Opening gives dsBrowse, the edit dsEdit and the post dsBrowse again; the Next in between
    // changes no state and adds no entry.
    EXPECT_EQ(states, (std::vector<TDataSetState> { dsBrowse, dsEdit, dsBrowse }));

    // Reset drops the control's change.
    FTable.Edit();
    probe.Link.Modify();
    probe.Link.Reset();
    EXPECT_FALSE(probe.Link.Modified());
    FTable.Cancel();

    // With AutoEdit off, a control cannot start an edit through its link: Edit returns false and
    // the dataset stays in browse state.
    FSource.SetAutoEdit(false);
    EXPECT_FALSE(probe.Link.Edit());
    EXPECT_EQ(FTable.State(), dsBrowse);
    probe.Link.SetReadOnly(true);
    EXPECT_FALSE(probe.Link.CanModify());

    FTable.Close();
    EXPECT_FALSE(probe.Link.Active());
    EXPECT_EQ(probe.Link.Field(), nullptr);
}

TEST_F(DataLinkTest, DisabledControlsHearOneChangeAtTheEnd)
{
    FTable.Open();
    TProbe probe(&FSource, QStringLiteral("name"));
    int changes = 0;
    FSource.OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    // The calls are counted, so two disables need two enables. After the first enable nothing has
    // been reported, in spite of two moves; the second one reports a single change, and the probe
    // then shows the record reached by Last.
    FTable.DisableControls();
    FTable.DisableControls();
    FTable.Next();
    FTable.First();
    FTable.EnableControls();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(probe.Shown, QStringLiteral("one"));
    FTable.Last();
    FTable.EnableControls();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(probe.Shown, QStringLiteral("two"));
    EXPECT_FALSE(FTable.ControlsDisabled());
}

TEST_F(DataLinkTest, DisabledSourceAndFreedObjectsAreSafe)
{
    FTable.Open();
    auto probe = std::make_unique<TProbe>(&FSource, QStringLiteral("name"));
    FSource.SetEnabled(false);
    EXPECT_FALSE(probe->Link.Active());
    FSource.SetEnabled(true);
    EXPECT_TRUE(probe->Link.Active());
    probe.reset(); // a freed control leaves the source
    EXPECT_EQ(FSource.LinkCount(), 0);
    // Moves the dataset after the probe is gone; a link still registered would be called here
    // through a dangling pointer.
    FTable.Next();
    {
        auto* source = new TDataSource();
        source->SetDataSet(&FTable);
        TProbe other(source, QStringLiteral("name"));
        delete source; // the link loses its source
        EXPECT_FALSE(other.Link.Active());
        FTable.First();
    }
    auto* table = new TTable();
    table->SetConnection(FConnection.get());
    table->SetTableName(QStringLiteral("t"));
    TDataSource source;
    source.SetDataSet(table);
    TProbe last(&source, QStringLiteral("name"));
    table->Open();
    EXPECT_TRUE(last.Link.Active());
    // The dataset goes first while source and link are still alive. Both have to drop their
    // pointers, so that later questions give null and dsInactive.
    delete table; // the link hears it go
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_FALSE(last.Link.Active());
    EXPECT_EQ(last.Link.Field(), nullptr);
}

} // namespace
} // namespace Tarquil
