/*
 * Draws bar and pie charts with Qt Charts, live in a widget or off screen as an image.
 * FillChartSeries copies a dataset's records into the description, and BuildChart makes a whole
 * new QChart from it instead of updating an old one. Label widths depend on the laid-out plot, so
 * the labels are fitted in handlers of plotAreaChanged, which run again when the plot's size
 * changes. TDBChart repeats both steps when its data link reports a change; an edit of Description
 * shows after RefreshChart.
 */
#include "dbchart.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/guarded.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QValueAxis>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace Tarquil {

namespace {

constexpr int TitleSize = 16;

QFont PlainFont(QFont font)
{
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setPointSize(TitleSize);
    return font;
}

// A value that does not convert counts as 0, so that one bad record does not stop the chart.
double NumberOf(const Value& value)
{
    if (value.IsNull() || value.IsEmpty())
        return 0;
    try {
        return value.AsDouble();
    } catch (const Exception&) {
        return 0;
    }
}

// Category texts must differ on the axis: a repeated label gets invisible marks to stay apart.
QStringList DistinctCategories(const QStringList& labels)
{
    QStringList categories;
    for (QString label : labels) {
        // Repeats until the text is free: a third "A" gets two marks, since "A" with one is taken
        // by the second. One category comes out for each label, in the same order, so bar and
        // category positions still match.
        while (categories.contains(label))
            label += QChar(0x200B);
        categories << label;
    }
    return categories;
}

Qt::Alignment LegendAlignment(const QString& text)
{
    if (text == u"left")
        return Qt::AlignLeft;
    if (text == u"top")
        return Qt::AlignTop;
    if (text == u"bottom")
        return Qt::AlignBottom;
    return Qt::AlignRight;
}

// The foot text under the plot, kept centred at the chart's bottom edge.
void AddFoot(QChart& chart, const QString& text)
{
    // The chart is the parent and so owns the text; the handler below can use both for as long as
    // it is connected.
    auto* foot = new QGraphicsSimpleTextItem(text, &chart);
    foot->setFont(PlainFont(chart.titleFont()));
    foot->setBrush(chart.titleBrush());
    const int height = int(foot->boundingRect().height());
    QMargins margins = chart.margins();
    // Room for the text is taken from the plot and legend, which would otherwise lie under it.
    margins.setBottom(margins.bottom() + height);
    chart.setMargins(margins);
    auto place = [&chart, foot, height] {
        const QRectF bounds = chart.rect();
        // On a 400 x 250 chart a foot 100 wide and 25 high goes to x = 200 - 50 = 150, y = 250 -
        // 25 - 4 = 221.
        foot->setPos(bounds.center().x() - foot->boundingRect().width() / 2, bounds.bottom() - height - 4);
    };
    place();
    QObject::connect(&chart, &QChart::geometryChanged, &chart, place);
}

// The fewest decimals (up to 6) that write every tick of the axis exactly: "%.0f" for whole ticks,
// so that labels read "20000", never "20000.0" or "2e+04".
QString TickFormat(const QValueAxis& axis)
{
    // At least two ticks, so that the step below does not divide by zero.
    const int ticks = std::max(2, axis.tickCount());
    const double step = (axis.max() - axis.min()) / (ticks - 1);
    int decimals = 0;
    // An axis from 0 to 1 with 5 ticks has the step 0.25: scaled by 1 and by 10 it gives 0.25 and
    // 2.5, not whole, and by 100 it gives 25, so the format is "%.2f". If no count fits, the loop
    // ends at 6.
    for (; decimals < 6; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        bool whole = true;
        for (int i = 0; i < ticks && whole; ++i) {
            const double tick = (axis.min() + step * i) * scale;
            // The tolerance grows with the tick and forgives binary rounding, such as 0.1 * 3 not
            // being exactly 0.3.
            whole = std::abs(tick - std::round(tick)) <= 1e-6 * std::max(1.0, std::abs(tick));
        }
        if (whole)
            break;
    }
    return QStringLiteral("%.%1f").arg(decimals);
}

// A label as the rich text the chart draws, broken into lines no wider than `width` (at
// spaces, or between characters for a word that is wider alone) when it does not fit.
QString WrappedLabel(const QString& text, const QFontMetricsF& metrics, double width)
{
    // Where not even a few characters fit a line, the chart's own elision serves better.
    if (metrics.horizontalAdvance(text) <= width || width < 6 * metrics.averageCharWidth())
        return text.toHtmlEscaped();
    QStringList lines;
    QString line;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // Fills lines greedily. With room for six equal characters, "Ab Abcdefgh" becomes "Ab",
    // "Abcdef" and "gh"; the last piece stays open, so the next word may join it.
    for (const QString& word : words) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
        for (const QChar c : word) {
            // A low surrogate stays with the unit before it, so no character is split. A line
            // takes at least one character even if that is too wide, so the loop cannot push empty
            // lines.
            if (!line.isEmpty() && !c.isLowSurrogate() && metrics.horizontalAdvance(line + c) > width) {
                lines << line;
                line.clear();
            }
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    // Escaped after the split: the widths are those of the text as drawn, and no break can fall
    // inside an entity such as "&amp;".
    for (QString& part : lines)
        part = part.toHtmlEscaped();
    return QStringLiteral("<div align=\"center\">%1</div>").arg(lines.join(QStringLiteral("<br>")));
}

// Category labels wider than their share of the plot are wrapped to it, so that a name reads
// whole instead of cut short; done again whenever the plot's width changes.
void FitCategories(QChart& chart, QBarCategoryAxis& axis, const QStringList& categories)
{
    if (categories.isEmpty())
        return;
    // A plot 400 wide with 5 categories leaves 80 - 6 = 74 for each. Before the first layout the
    // result can be negative, and nothing is fitted.
    const double width = chart.plotArea().width() / categories.size() - 6;
    if (width <= 0)
        return;
    const QFontMetricsF metrics(axis.labelsFont());
    QStringList fitted;
    bool wrapped = false;
    // Starts from the original texts, not from the axis, so that a wider plot unwraps them and
    // markup is not escaped twice.
    for (const QString& category : categories) {
        fitted << WrappedLabel(category, metrics, width);
        wrapped |= fitted.back() != category.toHtmlEscaped();
    }
    // New categories can change the plot area and so call this function again; equal texts end
    // that round.
    if (fitted == axis.categories())
        return;
    // The axis must not shorten wrapped labels, which are markup by now; when none is wrapped its
    // own elision stays on.
    axis.setTruncateLabels(!wrapped);
    axis.setCategories(fitted);
}

// Slice labels wider than the room beside the pie, from the end of their arm to the plot's edge,
// are wrapped to it, as category labels are; the legend keeps each label on one line.
void FitSliceLabels(QChart& chart, QPieSeries& pie, const QStringList& labels)
{
    const QList<QPieSlice*> slices = pie.slices();
    // Slices and labels are paired by index, so differing counts cannot be matched.
    if (slices.isEmpty() || slices.size() != labels.size())
        return;
    const QRectF plot = chart.plotArea();
    // The pie fills pieSize of the largest circle in the plot: 300 x 200 at 0.6 gives a radius of
    // 100 * 0.6 = 60.
    const double radius = std::min(plot.width(), plot.height()) / 2 * pie.pieSize();
    bool changed = false;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        QPieSlice& slice = *slices[i];
        // Angles run clockwise from twelve o'clock.
        const double middle = qDegreesToRadians(slice.startAngle() + slice.angleSpan() / 2);
        // The x position where the label's arm ends. Because angles start at twelve o'clock, the
        // sine gives the horizontal part. In that 300-wide plot, a slice centred at 90 degrees
        // with an arm factor of 0.15 ends at 150 + 60 * 1.15 = 219, which leaves 300 - 219 - 12 =
        // 69 for the text.
        const double elbow
            = plot.center().x() + radius * (1 + slice.labelArmLengthFactor()) * std::sin(middle);
        // A positive sine means the right half, measured to the right edge; the left half is
        // measured to the left edge.
        const double width = (std::sin(middle) >= 0 ? plot.right() - elbow : elbow - plot.left()) - 12;
        const QString fitted = width > 0 ? WrappedLabel(labels[i], QFontMetricsF(slice.labelFont()), width)
                                         : labels[i].toHtmlEscaped();
        // Unchanged labels are not set again, so that a repeated call with the same plot does no
        // further work.
        if (slice.label() != fitted) {
            slice.setLabel(fitted);
            changed = true;
        }
    }
    if (!changed)
        return;
    // The legend takes its texts from the slices, so wrapped markup would show there; the plain
    // labels are put back.
    const QList<QLegendMarker*> markers = chart.legend()->markers(&pie);
    for (qsizetype i = 0; i < markers.size() && i < labels.size(); ++i)
        markers[i]->setLabel(labels[i].toHtmlEscaped());
}

} // namespace

QSize ChartSize(const TChartDescription& description)
{
    // Each dimension falls back alone: width 600 without a height gives 600 x 250.
    return QSize(
        description.Width > 0 ? description.Width : 400, description.Height > 0 ? description.Height : 250);
}

void FillChartSeries(TChartDescription& description, TDataSet& dataSet)
{
    const int count = dataSet.RecordCount();
    for (TChartSeries& series : description.Series) {
        series.Labels.clear();
        series.Values.clear();
        const TField* label = dataSet.FindField(series.LabelField);
        const TField* value = dataSet.FindField(series.ValueField);
        // Positions count the visible records, and RowAt turns each into the row that RowValue
        // reads. Each pass adds one label and one value, even for a missing field, so both lists
        // keep the same length.
        for (int position = 0; position < count; ++position) {
            const int row = dataSet.RowAt(position);
            series.Labels << (label ? dataSet.RowValue(row, label).AsString() : QString());
            series.Values << (value ? NumberOf(dataSet.RowValue(row, value)) : 0.0);
        }
    }
}

std::unique_ptr<QChart> BuildChart(const TChartDescription& description)
{
    auto chart = std::make_unique<QChart>();
    // The chart may be painted right after it is built, so it must show its final state at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    if (description.WhiteBackground) {
        chart->setBackgroundBrush(Qt::white);
        chart->setBackgroundRoundness(0);
        chart->setDropShadowEnabled(false);
    }
    // Set before the foot is added, which derives its font from this one.
    chart->setTitleFont(PlainFont(chart->titleFont()));
    chart->setTitle(description.Title);
    chart->legend()->setAlignment(LegendAlignment(description.LegendAlignment));

    // All bar series share this one Qt series, made at the first of them, and each becomes a bar
    // set in it. That puts them side by side; separate Qt series would not share the groups.
    QBarSeries* bars = nullptr;
    QStringList categories;
    bool legend = false;
    for (const TChartSeries& series : description.Series) {
        if (series.Kind == TChartSeriesKind::Bar) {
            if (!bars) {
                bars = new QBarSeries();
                bars->setLabelsVisible(true);
                bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
                // Values as written, without an exponent below 10^15; a sum's last-digit noise is
                // rounded away.
                bars->setLabelsPrecision(15);
                // Later bar series match these categories by position; their own labels are not
                // used.
                categories = DistinctCategories(series.Labels);
            }
            auto* set = new QBarSet(series.Title);
            set->setLabelColor(chart->titleBrush().color());
            for (double value : series.Values)
                *set << value;
            bars->append(set);
            continue;
        }
        auto* pie = new QPieSeries();
        pie->setPieSize(0.6); // room for the labels round it
        pie->setPieStartAngle(series.RotationAngle);
        // A full turn from the start angle: a rotation of 90 runs from 90 to 450.
        pie->setPieEndAngle(series.RotationAngle + 360);
        QPieSlice* biggest = nullptr;
        for (qsizetype i = 0; i < series.Values.size(); ++i) {
            // A negative value becomes an empty slice, since a share of a pie cannot be below
            // zero: 30, -5, 70 draws 30, 0, 70. The slice is still added, so that slice and label
            // indexes agree.
            QPieSlice* slice
                = pie->append(series.Labels.value(i).toHtmlEscaped(), std::max(0.0, series.Values[i]));
            slice->setLabelVisible(true);
            // On equal values the first slice stays the biggest.
            if (!biggest || slice->value() > biggest->value())
                biggest = slice;
        }
        if (biggest && series.ExplodeBiggest > 0) {
            biggest->setExploded(true);
            // The setting is in percent and Qt takes a fraction of the radius: 10 becomes 0.1.
            biggest->setExplodeDistanceFactor(series.ExplodeBiggest / 100.0);
        }
        // The chart owns the series from here on. Its legend markers exist only once it is added,
        // so their visibility is set further down.
        chart->addSeries(pie);
        QStringList labels;
        // One label for each value, empty where there is none, as FitSliceLabels needs equal
        // counts.
        for (qsizetype i = 0; i < series.Values.size(); ++i)
            labels << series.Labels.value(i);
        // The pie is the context object, so the connection ends with it and the captured pointers
        // are not used afterwards.
        QObject::connect(chart.get(), &QChart::plotAreaChanged, pie,
            [chart = chart.get(), pie, labels] { FitSliceLabels(*chart, *pie, labels); });
        for (QLegendMarker* marker : chart->legend()->markers(pie))
            marker->setVisible(series.ShowInLegend);
        legend |= series.ShowInLegend && !series.Values.isEmpty();
    }
    if (bars) {
        // Qt attaches an axis only to a series that is already in the chart, so the series goes in
        // first, then each axis, then the attachment.
        chart->addSeries(bars);
        auto* axisX = new QBarCategoryAxis();
        for (const QString& category : std::as_const(categories))
            axisX->append(category.toHtmlEscaped());
        chart->addAxis(axisX, Qt::AlignBottom);
        bars->attachAxis(axisX);
        QObject::connect(chart.get(), &QChart::plotAreaChanged, axisX,
            [chart = chart.get(), axisX, categories] { FitCategories(*chart, *axisX, categories); });
        auto* axisY = new QValueAxis();
        chart->addAxis(axisY, Qt::AlignLeft);
        bars->attachAxis(axisY);
        // Starting both at 0 keeps the zero line in the range, even when all values lie on one
        // side of it.
        double high = 0, low = 0;
        for (const QBarSet* set : bars->barSets())
            for (int i = 0; i < set->count(); ++i)
                high = std::max(high, set->at(i)), low = std::min(low, set->at(i));
        // Values up to 200 give 0 to 230. All zeros, or no values, give 0 to 1, since an empty
        // range cannot be drawn. Negative values down to -50 alone give -50 to 0.
        axisY->setRange(low, high > low ? high * 1.15 : low + 1); // room for the labels above the bars
        // This rounds the range and picks the tick count, both of which TickFormat reads, so the
        // format comes after it.
        axisY->applyNiceNumbers();
        axisY->setLabelFormat(TickFormat(*axisY));
        // Counts bar series only. The sets were added in this order, so the index finds the marker
        // of the same series when pies stand between them.
        int index = 0;
        for (const TChartSeries& series : description.Series) {
            if (series.Kind != TChartSeriesKind::Bar)
                continue;
            const QList<QLegendMarker*> markers = chart->legend()->markers(bars);
            if (index < markers.size())
                markers[index]->setVisible(series.ShowInLegend);
            legend |= series.ShowInLegend;
            ++index;
        }
    }
    chart->legend()->setVisible(legend);
    if (!description.Foot.isEmpty())
        AddFoot(*chart, description.Foot);
    return chart;
}

QImage RenderChart(const TChartDescription& description)
{
    const QSize size = ChartSize(description);
    std::unique_ptr<QChart> chart = BuildChart(description);
    QGraphicsScene scene;
    // The scene takes ownership here, while the unique_ptr still holds the chart; removeItem below
    // must run before the scene ends, or the chart would be freed twice.
    scene.addItem(chart.get());
    chart->resize(size);
    // No event loop runs in between, so the layout is forced now; otherwise the plot area, and the
    // labels fitted to it, would not match the new size.
    if (chart->layout())
        chart->layout()->activate();
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the chart's background need not cover them all.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Source and target are the same rectangle, so one scene unit is one pixel.
        scene.render(&painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
    }
    scene.removeItem(chart.get());
    return image;
}

TJPEGImage ChartPicture(const TChartDescription& description)
{
    TJPEGImage picture;
    picture.CompressionQuality = 100;
    picture.Assign(RenderChart(description));
    return picture;
}

TDBChart::TDBChart(QWidget* parent)
    : QChartView(parent)
    , FLink(*this)
{
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // Replaces the view's default chart with one built from the still empty Description.
    RefreshChart();
}

TDBChart::~TDBChart() = default;

QObject* TDBChart::DataSourceObject() const
{
    return DataSource();
}

void TDBChart::SetDataSourceObject(QObject* source)
{
    SetDataSource(qobject_cast<TDataSource*>(source));
}

void TDBChart::SetDataSource(TDataSource* source)
{
    FLink.SetDataSource(source);
    RefreshChart();
}

void TDBChart::RefreshChart()
{
    // Without an open dataset the points are emptied but the series and their settings stay, ready
    // for the next opening.
    TDataSet* dataSet = FLink.Active() ? FLink.DataSet() : nullptr;
    if (dataSet)
        FillChartSeries(Description, *dataSet);
    else
        for (TChartSeries& series : Description.Series)
            series.Labels.clear(), series.Values.clear();
    // The view lets go of the chart it showed without freeing it.
    std::unique_ptr<QChart> old(chart());
    // The view owns the new chart. The old one is freed at the end of the function, after the view
    // has stopped showing it.
    setChart(BuildChart(Description).release());
    // A dimension that is not given keeps the widget's present one.
    if (Description.Width > 0 || Description.Height > 0)
        resize(Description.Width > 0 ? Description.Width : width(),
            Description.Height > 0 ? Description.Height : height());
}

} // namespace Tarquil
