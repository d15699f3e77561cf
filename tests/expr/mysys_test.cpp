/*
 * Checks the lookup and text helpers one at a time: cutting tokens from a list, reading settings
 * and translations, joining the version text, and finding components, fields and properties by
 * name. Names are asked for in a letter case other than the stored one, and the tests fix which
 * match wins and what comes back without one. The settings, the message table and the list of
 * registered components are shared state that outlives a test, so the tests that fill them empty
 * them again before they end.
 */
#include "expr/mysys.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/componentregistry.h"
#include "testcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace Tarquil {


namespace {

// The query text only fills in the override: this data set is never opened here, and its fields
// are attached by hand.
class TSysTestDataSet : public TDataSet {
public:
    using TDataSet::TDataSet;

protected:
    QString SelectStatement() override { return QStringLiteral("select 1"); }
};

// One call of GetToken: Pos goes in, and NextPos must come out of the same variable. Positions
// count from 1, and -1 means nothing is left to read.
struct TokenCase {
    QString Text;
    QString Delimiter;
    int Pos;
    QString Token;
    int NextPos;
};

TEST(GetToken, WalksDelimitedLists)
{
    // In "a;b" the token from 1 is "a" and the next one starts at 3, behind the delimiter. A word
    // delimiter counts with a blank on each side: in "A and B" the text " and " fills positions 2
    // to 6, so "B" starts at 7. A start of 0 or -1 gives an empty token and leaves the position as
    // it was.
    const TokenCase cases[] = {
        { "", ";", 1, "", -1 },
        { "a;b", ";", 1, "a", 3 },
        { "a;b", ";", 3, "b", -1 },
        { "a;b", ";", -1, "", -1 },
        { "x;y", ";", 0, "", 0 },
        { "a;;b", ";", 3, "", 4 },
        { "a;", ";", 1, "a", 3 },
        { "a;", ";", 3, "", -1 },
        { "A and B", "and", 1, "A", 7 },
        { "A and B", "and", 7, "B", -1 },
        { "x AND y", "And", 1, "x", 7 },
        { "band and c", "and", 1, "band", 10 }, // only the padded delimiter counts
        { "aXb", "x", 1, "aXb", -1 }, // one character: letter case counts
        // Upper-casing "ß" or "ﬁ" would lengthen the text; positions stay those of the text.
        { QString::fromUtf8("straße AND x"), "and", 1, QString::fromUtf8("straße"), 12 },
        { QString::fromUtf8("ﬁle and y"), "AND", 1, QString::fromUtf8("ﬁle"), 9 },
        { QString::fromUtf8("ﬁle and y"), "AND", 9, "y", -1 },
    };
    for (const TokenCase& c : cases) {
        int pos = c.Pos;
        // No case expects this text, so a call that returns without setting the token fails even
        // where the expected token is empty.
        QString token = "stale";
        GetToken(c.Text, c.Delimiter, pos, token);
        EXPECT_EQ(token, c.Token) << c.Text.toStdString() << " from " << c.Pos;
        EXPECT_EQ(pos, c.NextPos) << c.Text.toStdString() << " from " << c.Pos;
    }
}

TEST(SettingsList, NamesIgnoreLetterCaseAndValuesStayExact)
{
    TStringList& settings = Settings();
    // A value is everything behind the first "=", so "image=a=b" yields "a=b".
    settings.SetText("DRIVER=MYDAC\r\nFontName=Ming Li\r\nimage=a=b\r\nfontname=second\r\nLANGUAGE=");
    EXPECT_EQ(settings.Values("driver"), "MYDAC");
    EXPECT_EQ(settings.Values("FONTNAME"), "Ming Li"); // the first line of a name wins
    EXPECT_EQ(settings.Values("IMAGE"), "a=b");
    EXPECT_EQ(settings.Values("missing"), "");
    // Values returns an empty text both for an empty value and for a missing name; the index shows
    // that the line is there.
    EXPECT_GE(settings.IndexOfName("language"), 0);
    settings.SetValues("ip", "http://srv/");
    EXPECT_EQ(settings.Values("IP"), "http://srv/");
    settings.Clear();

    EXPECT_EQ(Translate("Numeric error"), "Numeric error");
    // An entry has to match the whole message, in any letter case. "Numeric" is only the beginning
    // of one and comes back untranslated.
    MessageTable().Add("numeric ERROR=數值錯誤");
    EXPECT_EQ(Translate("Numeric error"), "數值錯誤");
    EXPECT_EQ(Translate("Numeric"), "Numeric");
    MessageTable().Clear();
}

TEST(Version, TextJoinsTheFourParts)
{
    // Starting from 9 rather than 0 makes a part that the call leaves unset show up as a
    // difference from the joined text.
    quint16 major = 9, minor = 9, release = 9, build = 9;
    GetFileVersion(major, minor, release, build);
    EXPECT_EQ(GetVersionText(), QString("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(GetVersionText()).hasMatch());
}

TEST(FindComponentByPath, SearchesTheRootOrTheNamedFormOrDataModule)
{
    TDM dm;
    dm.setObjectName("DM");
    auto* q1 = new TComponent(&dm);
    q1->SetName("q1");
    QWidget form;
    form.setObjectName("Form1");
    // The edit sits in a panel, not directly in the form, so finding it takes a search below the
    // direct children.
    auto* panel = new QWidget(&form);
    auto* formQ1 = new QLineEdit(panel);
    formQ1->setObjectName("Q1");
    RegisterApplicationComponent(&form);
    RegisterApplicationComponent(&dm);

    // A bare name is looked up under the given root alone. With a dot, the first part picks a
    // registered form or data module and the root no longer matters, so it may even be null.
    EXPECT_EQ(FindComponentByPath(&dm, "Q1"), q1);
    EXPECT_EQ(FindComponentByPath(&dm, "form1.q1"), formQ1);
    EXPECT_EQ(FindComponentByPath(nullptr, "FORM1.Q1"), formQ1);
    EXPECT_EQ(FindComponentByPath(&form, "dm.Q1"), q1);
    EXPECT_EQ(FindComponentByPath(&dm, "Form2.Q1"), nullptr);
    EXPECT_EQ(FindComponentByPath(&dm, "Form1.Q2"), nullptr);
    EXPECT_EQ(FindComponentByPath(&dm, "Q2"), nullptr);
    EXPECT_EQ(FindComponentByPath(&dm, ""), nullptr);
    UnregisterApplicationComponent(&form);
    UnregisterApplicationComponent(&dm);
}

TEST(FindFieldCI, MatchesTheDisplayName)
{
    TDM dm;
    TSysTestDataSet dataSet(&dm);
    EXPECT_EQ(FindFieldCI(&dataSet, "x"), nullptr);
    auto* amount = new TField(&dm, ftFloat);
    amount->SetFieldName("amt");
    amount->SetDisplayLabel("Amount");
    amount->SetDataSet(&dataSet);
    auto* name = new TField(&dm, ftString);
    name->SetFieldName("Name");
    name->SetDataSet(&dataSet);
    auto* second = new TField(&dm, ftString);
    second->SetFieldName("NAME2");
    second->SetDisplayLabel("name");
    second->SetDataSet(&dataSet);

    EXPECT_EQ(FindFieldCI(&dataSet, "AMOUNT"), amount);
    // Once a field has a display label, its field name no longer matches.
    EXPECT_EQ(FindFieldCI(&dataSet, "amt"), nullptr);
    EXPECT_EQ(FindFieldCI(&dataSet, "nAmE"), name); // the first in field order
    EXPECT_EQ(FindFieldCI(nullptr, "Name"), nullptr);
    EXPECT_FALSE(DataSetActive(&dataSet));
    EXPECT_FALSE(DataSetActive(nullptr));
}

TEST(DataSetActive, TellsAnOpenDataSet)
{
    TConnection connection("QSQLITE", TSqlDialect::SQLite);
    connection.Database().setDatabaseName(":memory:");
    connection.Open();
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL("select 1 as x");
    EXPECT_FALSE(DataSetActive(&query));
    query.Open();
    EXPECT_TRUE(DataSetActive(&query));
    query.Close();
    EXPECT_FALSE(DataSetActive(&query));
}

TEST(BindingSetters, BindOnlyWindowedDataAwareControls)
{
    TDataSource source;
    TTestDbEdit edit;
    TTestDbText label;
    QLineEdit plain;

    EXPECT_TRUE(SetControlDataSource(&edit, &source));
    EXPECT_EQ(edit.DataSource(), &source);
    EXPECT_TRUE(SetControlDataField(&edit, "Amount"));
    EXPECT_EQ(edit.DataField(), "Amount");
    // The label does have a DataField property, as the plain setter shows below, yet the control
    // setters refuse it and leave it unbound.
    EXPECT_FALSE(SetControlDataSource(&label, &source));
    EXPECT_FALSE(SetControlDataField(&label, "Amount"));
    EXPECT_EQ(label.DataSource(), nullptr);
    EXPECT_FALSE(SetControlDataSource(&plain, &source));
    EXPECT_FALSE(SetControlDataField(&plain, "Amount"));
    EXPECT_FALSE(SetControlDataSource(nullptr, &source));

    EXPECT_TRUE(SetStrPropByName(&edit, "hint", "go.wml"));
    EXPECT_EQ(edit.Hint(), "go.wml");
    EXPECT_TRUE(SetStrPropByName(&label, "DATAFIELD", "x")); // the plain setter asks no windowing
    EXPECT_FALSE(SetStrPropByName(&edit, "Tag", "5")); // not a text property
    EXPECT_FALSE(SetStrPropByName(&edit, "DataSource", "5"));
    EXPECT_FALSE(SetStrPropByName(&edit, "Missing", "5"));
    EXPECT_EQ(edit.Tag(), 0);
}

} // namespace
} // namespace Tarquil

