#include "controls/dbchart.h"
#include "mediafixture.h"
#include "platform/db/dataset.h"
#include "platform/rtl/exceptions.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QLegend>
#include <QPieSeries>

namespace Tarquil::Test {
namespace {

const QString Sales = QStringLiteral("<dbtable name='s' tablename='sales' indexfieldnames='id'/>");

// Bars of the amounts by customer and a pie of the same amounts.
QString Chart(const QString& attributes, const QString& pieAttributes = QString())
{
    return QStringLiteral(
        "<dbchart %1><barseries xlabelsource='customer'><xvalue name='x'/>"
        "<yvalue name='金額' valuesource='amount'/></barseries>"
        "<pieseries xlabelsource='customer' %2><pievalues valuesource='amount'/></pieseries>"
        "</dbchart>")
        .arg(attributes, pieAttributes);
}

using ChartTest = MediaTest;

// Outside a form the chart becomes the next picture of the store, named by its number, drawn from
// the dataset the element names (which becomes the card's) without moving its cursor.
TEST_F(ChartTest, PictureJoinsTheStoreUnderItsNumber)
{
    FZib->Images()->Add(FilledPicture(8, 8, Qt::red));
    FZib->Images()->Add(FilledPicture(8, 8, Qt::green));
    TCard* card = Parse(Sales, QStringLiteral("PRV"));
    TDataSet* sales = card->GetTable(QStringLiteral("s"));
    ASSERT_NE(sales, nullptr);
    sales->Next();
    FZib->HTML.clear();
    ParseMore(card,
        QStringLiteral("<p>") + Chart(QStringLiteral("dataset='s' width='400' height='300'"))
            + QStringLiteral("</p>"));

    EXPECT_EQ(FZib->HTML, QStringLiteral("<p><img border=\"0\" src=\"zib::003.jpg\"/></p>"));
    ASSERT_EQ(FZib->Images()->Count(), 3);
    EXPECT_TRUE(FZib->Images()->Data(2).startsWith("\xFF\xD8"));
    const QImage picture = FZib->ViewerImage(QStringLiteral("zib::003.jpg"));
    EXPECT_EQ(picture.size(), QSize(400, 300));
    EXPECT_EQ(card->DataSet, sales);
    EXPECT_EQ(card->DS, QStringLiteral("s"));
    EXPECT_EQ(sales->RecNo(), 2);

    // A name no dataset has leaves the card's dataset as it was; the picture takes the default size.
    ParseMore(card, Chart(QStringLiteral("dataset='none'")));
    EXPECT_EQ(card->DataSet, sales);
    EXPECT_EQ(card->DS, QStringLiteral("none"));
    EXPECT_EQ(FZib->ViewerImage(QStringLiteral("zib::004.jpg")).size(), QSize(400, 250));

    for (const char* body : { "<dbchart width='wide'/>", "<dbchart height='1.5'/>",
             "<dbchart><pieseries explodebiggest='far'/></dbchart>" }) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ParseMore(card, QString::fromUtf8(body)), EConvertError);
    }
}

// The share of dark pixels in a band of the picture.
double Ink(const QImage& image, const QRect& band)
{
    int dark = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ++dark;
    return double(dark) / (band.width() * band.height());
}

// The legend shows where `legendaligment` puts it: under the chart for "bottom", at its right by
// default and for any other text.
TEST_F(ChartTest, LegendStandsWhereTheAlignmentSays)
{
    TCard* card = Parse(Sales, QStringLiteral("PRV"));
    const QString pie = QStringLiteral("<dbchart dataset='s' width='400' height='300' %1>"
                                       "<pieseries xlabelsource='customer' showinlegend='1'>"
                                       "<pievalues valuesource='amount'/></pieseries></dbchart>");
    const struct {
        const char* Attribute;
        bool Bottom;
    } rows[] = { { "", false }, { "legendaligment='bottom'", true }, { "legendaligment='middle'", false } };
    const QRect bottom(0, 240, 400, 60), right(300, 0, 100, 300);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Attribute);
        ParseMore(card, pie.arg(QString::fromUtf8(row.Attribute)));
        QImage image;
        FZib->Images()->GetJPEG(FZib->Images()->Count() - 1, image);
        EXPECT_EQ(Ink(image, bottom) > 0.005, row.Bottom);
        EXPECT_EQ(Ink(image, right) > 0.005, !row.Bottom);
    }
}

// On a form the chart is a control of its own line, its series filled from the current data
// source; the legend's alignment is not read there.
TEST_F(ChartTest, FormChartFollowsTheCurrentDataSource)
{
    bool seen = false;
    RunForm(Sales + QStringLiteral("<datasource name='ds' dataset='s'>Sales ")
            + Chart(QStringLiteral("id='c' width='300' height='200' legendaligment='bottom'"))
            + QStringLiteral("</datasource>"),
        [&](QDialog& form) {
            auto* chart = form.findChild<TDBChart*>(QStringLiteral("c"));
            ASSERT_NE(chart, nullptr);
            seen = true;
            QLabel* label = nullptr;
            for (QLabel* candidate : form.findChildren<QLabel*>())
                if (candidate->text().startsWith(QStringLiteral("Sales")))
                    label = candidate;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(chart->parentWidget(), label->parentWidget());
            EXPECT_GE(chart->y(), label->y() + label->height());
            EXPECT_EQ(chart->size(), QSize(300, 200));

            QChart* c = chart->chart();
            ASSERT_EQ(c->series().size(), 2);
            auto* pie = qobject_cast<QPieSeries*>(c->series().value(0));
            auto* bars = qobject_cast<QBarSeries*>(c->series().value(1));
            ASSERT_TRUE(pie && bars);
            ASSERT_EQ(bars->count(), 1);
            const QBarSet* set = bars->barSets().value(0);
            EXPECT_EQ(set->label(), QStringLiteral("金額"));
            ASSERT_EQ(set->count(), 3);
            EXPECT_EQ(set->at(0), 120.5);
            EXPECT_EQ(set->at(2), 300);
            auto* axis = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal).value(0));
            ASSERT_NE(axis, nullptr);
            EXPECT_EQ(axis->categories(), QStringList({ "王小明", "Bob", "Carol" }));
            ASSERT_EQ(pie->count(), 3);
            EXPECT_EQ(pie->slices().value(1)->label(), QStringLiteral("Bob"));
            EXPECT_EQ(pie->slices().value(1)->value(), 80);
            EXPECT_EQ(c->legend()->alignment(), Qt::AlignRight);
        });
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace Tarquil::Test
