/*
 * Checks the way from a dataset to a drawn chart: FillChartSeries puts the records' labels and
 * values into a TChartDescription, BuildChart makes a QChart of it, and RenderChart and
 * ChartPicture give an image and a JPEG. The cases on label texts give their points by hand and
 * look at what the laid-out chart draws. The last case uses a TDBChart, which has to follow its
 * dataset without being told. The fixture leaves the table closed, so a case that needs records
 * opens it first.
 */
#include "controls/dbchart.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "qstringprint.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// Four sales with two traps: the label "Bob" comes twice, and the second Bob has a null amount.
// The members are destroyed in reverse order, so the connection outlives the table and the source
// that depend on it.
class ChartTest : public testing::Test {
protected:
    void SetUp() override
    {
        FConnection = ConnectSqlite(QStringLiteral(":memory:"));
        FConnection->ExecDirect(
            "CREATE TABLE sales (id INTEGER PRIMARY KEY, customer VARCHAR(20), amount DOUBLE)");
        FConnection->ExecDirect("INSERT INTO sales VALUES (1, '王小明', 120.5), (2, 'Bob', 80), (3, 'Bob', "
                                "NULL), (4, 'Carol', 300)");
        FTable.SetConnection(FConnection.get());
        FTable.SetTableName("sales");
        FTable.SetIndexFieldNames("id");
        FSource.SetDataSet(&FTable);
    }

    // Names the fields only. Labels and Values stay empty until FillChartSeries or the test itself
    // fills them.
    static TChartSeries Series(TChartSeriesKind kind, const QString& title = {})
    {
        TChartSeries series;
        series.Kind = kind;
        series.Title = title;
        series.LabelField = "customer";
        series.ValueField = "amount";
        return series;
    }

    std::unique_ptr<TConnection> FConnection;
    TTable FTable;
    TDataSource FSource;
};

TEST_F(ChartTest, SeriesAreFilledFromTheCacheWithoutMovingTheCursor)
{
    FTable.Open();
    FTable.Next();
    int scrolls = 0;
    // Set after the cursor has moved to record 2, so that it counts only scrolls caused by the
    // filling.
    FTable.AfterScroll = [&](TDataSet*) { ++scrolls; };
    TChartDescription description;
    description.Series = { Series(TChartSeriesKind::Bar), Series(TChartSeriesKind::Pie) };
    // A field the table lacks is no error: the series still gets a value of 0 for each of the four
    // records.
    description.Series[1].ValueField = "missing";
    FillChartSeries(description, FTable);
    EXPECT_EQ(description.Series[0].Labels, QStringList({ "王小明", "Bob", "Bob", "Carol" }));
    // The null amount of record 3 reads as 0, which keeps the values in step with the labels.
    EXPECT_EQ(description.Series[0].Values, QList<double>({ 120.5, 80, 0, 300 }));
    EXPECT_EQ(description.Series[1].Values, QList<double>({ 0, 0, 0, 0 }));
    EXPECT_EQ(FTable.FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(scrolls, 0);

    // A filtered view gives only its records.
    FTable.SetFilter("amount > 100");
    FTable.SetFiltered(true);
    // The same description is filled again, and the old points must go: two labels are expected,
    // not six. Only 120.5 and 300 pass the filter.
    FillChartSeries(description, FTable);
    EXPECT_EQ(description.Series[0].Labels, QStringList({ "王小明", "Carol" }));
}

TEST_F(ChartTest, BarsAndPiesCarryTheirPointsLabelsAndLegend)
{
    FTable.Open();
    TChartDescription description;
    description.Title = "Sales";
    description.LegendAlignment = "bottom";
    description.Series = { Series(TChartSeriesKind::Bar, "Amount"), Series(TChartSeriesKind::Pie) };
    description.Series[0].ShowInLegend = true;
    description.Series[1].ExplodeBiggest = 20;
    description.Series[1].RotationAngle = 85;
    FillChartSeries(description, FTable);
    std::unique_ptr<QChart> chart = BuildChart(description);
    EXPECT_EQ(chart->title(), "Sales");
    EXPECT_EQ(chart->titleFont().pointSize(), 16);
    EXPECT_FALSE(chart->titleFont().bold());
    EXPECT_EQ(chart->legend()->alignment(), Qt::AlignBottom);
    EXPECT_TRUE(chart->legend()->isVisible());

    // The chart holds the pie first and the bars second, although the description lists them the
    // other way round.
    auto* bars = qobject_cast<QBarSeries*>(chart->series().value(1));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 1);
    EXPECT_EQ(bars->barSets()[0]->count(), 4);
    EXPECT_EQ(bars->barSets()[0]->label(), "Amount");
    EXPECT_TRUE(bars->isLabelsVisible());
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    // A repeated label keeps its own bar.
    ASSERT_EQ(axis->count(), 4);
    // The axis keeps its categories unique, so the second "Bob" may be told from the first by
    // characters that do not show. Spaces and zero-width spaces are stripped before comparing.
    EXPECT_EQ(axis->at(2).trimmed().remove(QChar(0x200B)), "Bob");

    auto* pie = qobject_cast<QPieSeries*>(chart->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 4);
    EXPECT_EQ(pie->pieStartAngle(), 85);
    EXPECT_EQ(pie->slices()[3]->label(), "Carol");
    EXPECT_TRUE(pie->slices()[3]->isExploded()); // the biggest
    EXPECT_FALSE(pie->slices()[0]->isExploded());
    // The legend is visible for the sake of the bars, so the pie's own markers have to be hidden
    // one by one.
    for (QLegendMarker* marker : chart->legend()->markers(pie))
        EXPECT_FALSE(marker->isVisible());

    // Without a series in the legend there is none; another alignment text keeps the right.
    description.Series[0].ShowInLegend = false;
    description.LegendAlignment = "middle";
    // Assigning destroys the first chart, so bars, axis and pie must not be used from here on.
    chart = BuildChart(description);
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_EQ(chart->legend()->alignment(), Qt::AlignRight);
}

// The texts a chart draws once laid out at the given size.
QStringList DrawnTexts(const TChartDescription& description)
{
    // Gives the texts in the order the scene lists its items, so callers ask whether a text is
    // among them and not where.
    std::unique_ptr<QChart> chart = BuildChart(description);
    QGraphicsScene scene;
    scene.addItem(chart.get());
    chart->resize(QSizeF(description.Width, description.Height));
    // No event loop runs here, so the layout is carried out at once; before that the labels would
    // not have their final texts and places.
    chart->layout()->activate();
    QStringList texts;
    for (QGraphicsItem* item : scene.items()) {
        if (!item->isVisible())
            continue;
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            texts << text->toPlainText();
        else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            texts << simple->text();
    }
    // The scene owns what is added to it and is destroyed before the chart's pointer. Without this
    // line the chart would be deleted twice.
    scene.removeItem(chart.get());
    return texts;
}

// Axis and bar labels read as plain numbers: no exponent, no tail of digits a sum of money leaves.
TEST_F(ChartTest, NumbersReadAsPlainNumbers)
{
    struct TCase {
        const char* Title;
        QList<double> Values;
        QStringList Expected; // among the texts drawn
        bool Whole; // no text with a decimal point
    };
    // The expected texts include axis numbers that are not among the values, such as 20000 and
    // 5000 for the money sums. The value 15400.000000000002 must read as "15400".
    const TCase cases[] = {
        { "money sums", { 15400.000000000002, 6000, 0 }, { "15400", "6000", "0", "20000", "5000" }, true },
        { "millions", { 1234567, 2500000 }, { "1234567", "2500000", "3000000" }, true },
        { "fractions", { 0.25, 0.7 }, { "0.25", "0.7", "0.8", "0.2" }, false },
    };
    // Matches a number like "1.5e+06"; the category names "c0" and "c1" do not match, as they have
    // no digit before the letter.
    const QRegularExpression exponent(QStringLiteral("\\d[eE][+-]?\\d"));
    // Four or more decimals count as a tail: "0.25" passes, "15400.000000000002" does not.
    const QRegularExpression tail(QStringLiteral("\\.\\d{4,}"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TChartDescription description;
        description.Width = 520;
        description.Height = 280;
        TChartSeries series = Series(TChartSeriesKind::Bar, "Amount");
        for (qsizetype i = 0; i < c.Values.size(); ++i)
            series.Labels << QStringLiteral("c%1").arg(i);
        series.Values = c.Values;
        description.Series = { series };
        const QStringList texts = DrawnTexts(description);
        for (const QString& expected : c.Expected)
            EXPECT_TRUE(texts.contains(expected))
                << expected.toStdString() << " in " << texts.join(u'|').toStdString();
        for (const QString& text : texts) {
            EXPECT_FALSE(exponent.match(text).hasMatch()) << text.toStdString();
            EXPECT_FALSE(tail.match(text).hasMatch()) << text.toStdString();
            EXPECT_FALSE(c.Whole && text.contains(u'.')) << text.toStdString();
        }
    }
}

// A category wider than its share of the plot is wrapped there and reads whole; one that fits
// stays as given.
TEST_F(ChartTest, LongCategoriesReadWhole)
{
    // The Chinese names have no spaces to wrap at, and "<b>" and "a<b" would be lost or altered if
    // a label were taken as markup.
    const QStringList names { "台北貿易股份有限公司", "高雄茶行", "Harbour Foods Ltd. & Sons", "<b>", "a<b" };
    TChartDescription description;
    description.Width = 520;
    description.Height = 280;
    TChartSeries series = Series(TChartSeriesKind::Bar, "Amount");
    series.ShowInLegend = true;
    series.Labels = names;
    series.Values = { 15400, 6000, 0, 1, 2 };
    description.Series = { series };
    QStringList texts = DrawnTexts(description);
    // Wrapping adds line breaks, so white space and line separators are removed from the drawn
    // texts, and spaces from the names. "Harbour Foods Ltd. & Sons" is compared as
    // "HarbourFoodsLtd.&Sons". The list's contains wants a whole entry, so a name cut short fails.
    for (QString& text : texts)
        text.remove(QRegularExpression(QStringLiteral("[\\s\\x{2028}]")));
    for (const QString& name : names)
        EXPECT_TRUE(texts.contains(QString(name).remove(u' ')))
            << name.toStdString() << " in " << texts.join(u'|').toStdString();
    // A shortened label would end in three dots or in the single ellipsis character, and both are
    // ruled out.
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
            << text.toStdString();
    std::unique_ptr<QChart> chart = BuildChart(description);
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    // Compared without any stripping: a name that fits must reach the axis with nothing added.
    EXPECT_EQ(axis->at(1), "高雄茶行");

    // The labels round a pie likewise (without a legend, which would show them too).
    series.Kind = TChartSeriesKind::Pie;
    series.ShowInLegend = false;
    series.Labels = QStringList { "烏龍茶 Oolong tea", "高山茶 Mountain tea", "紅茶 Black tea", "<b>" };
    series.Values = { 30, 10, 45, 4 };
    description.Series = { series };
    description.Width = 340;
    texts = DrawnTexts(description);
    for (QString& text : texts)
        text.remove(QRegularExpression(QStringLiteral("[\\s\\x{2028}]")));
    for (const QString& name : series.Labels)
        EXPECT_TRUE(texts.contains(QString(name).remove(u' ')))
            << name.toStdString() << " in " << texts.join(u'|').toStdString();
}

TEST_F(ChartTest, APictureOfTheGivenSizeAsAJpeg)
{
    FTable.Open();
    TChartDescription description;
    description.Width = 400;
    description.Height = 300;
    description.WhiteBackground = true;
    description.Title = "Sales";
    description.Foot = "2024";
    description.Series = { Series(TChartSeriesKind::Bar) };
    FillChartSeries(description, FTable);
    const TJPEGImage picture = ChartPicture(description);
    // The three bytes with which a JPEG file starts.
    ASSERT_TRUE(picture.Data().startsWith("\xFF\xD8\xFF"));
    const QImage image = picture.ToImage();
    EXPECT_EQ(image.size(), QSize(400, 300));
    // White around, something drawn in the middle: the bars.
    EXPECT_GE(qGray(image.pixel(2, 2)), 250);
    // Counted on the image before compression. Saturation above 100 leaves out white, gray and
    // black, so background and black text do not count; 2000 is under 2 percent of the 120000
    // pixels.
    const QImage drawn = RenderChart(description);
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            coloured += drawn.pixelColor(x, y).hsvSaturation() > 100 ? 1 : 0;
    EXPECT_GT(coloured, 2000);
    // Where TARQUIL_LOOK_DIR names a folder, the bars and a pie are kept there to be looked at.
    const QString folder = qEnvironmentVariable("TARQUIL_LOOK_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(drawn.save(folder + "/chart-bars.png"));
        // A copy, so the size check after this block still works on the bar description.
        TChartDescription pie = description;
        pie.Series = { Series(TChartSeriesKind::Pie) };
        pie.Series[0].ShowInLegend = true;
        pie.Series[0].ExplodeBiggest = 15;
        pie.Series[0].RotationAngle = 85;
        pie.LegendAlignment = "bottom";
        FillChartSeries(pie, FTable);
        EXPECT_TRUE(RenderChart(pie).save(folder + "/chart-pie.png"));
    }
    // A size of 0 by 0 falls back to 400 by 250.
    description.Width = description.Height = 0;
    EXPECT_EQ(RenderChart(description).size(), QSize(400, 250));
}

TEST_F(ChartTest, TheFormsChartFollowsItsDataset)
{
    TDBChart chart;
    chart.Description.Series = { Series(TChartSeriesKind::Bar) };
    chart.SetDataSource(&FSource);
    // Looks the series up anew on each call, as the chart may have replaced it since. No bar
    // series, or one without a set, counts as 0 points.
    auto points = [&] {
        auto* bars = qobject_cast<QBarSeries*>(chart.chart()->series().value(0));
        return bars && bars->count() ? bars->barSets()[0]->count() : 0;
    };
    // The table is still closed: binding the source alone must give no points and no failure.
    EXPECT_EQ(points(), 0);
    FTable.Open();
    EXPECT_EQ(points(), 4);
    FTable.Append();
    FTable.FieldByName("id")->SetAsInteger(5);
    FTable.FieldByName("customer")->SetAsString("Dora");
    FTable.FieldByName("amount")->SetAsFloat(50);
    // Posting is enough to refresh the chart: the fifth record appears, and last, as the table is
    // ordered by id.
    FTable.Post();
    EXPECT_EQ(points(), 5);
    EXPECT_EQ(chart.Description.Series[0].Labels.last(), "Dora");
    FTable.Close();
    EXPECT_EQ(points(), 0);
}

} // namespace
} // namespace Tarquil
