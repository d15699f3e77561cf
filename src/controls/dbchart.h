#pragma once

#include "JPEGImageList.h"
#include "controlbase.h"
#include "platform/db/datalink.h"

#include <QChartView>
#include <QStringList>

#include <memory>
#include <vector>

class QChart;

namespace Tarquil {

class TDataSet;
class TDataSource;

enum class TChartSeriesKind { Bar, Pie };

// One series of a chart: the fields its points come from and how they show.
struct TChartSeries {
    TChartSeriesKind Kind = TChartSeriesKind::Bar;
    // A bar series' name (its value list's name); the legend shows it.
    QString Title;
    QString LabelField;
    QString ValueField;
    bool ShowInLegend = false;
    // Pie: how far the biggest slice stands out, in percent of the radius (0: not at all).
    int ExplodeBiggest = 0;
    // Pie: where the first slice starts, in degrees clockwise from twelve o'clock.
    int RotationAngle = 0;
    // The points: one label and one value each (FillChartSeries reads them from a dataset).
    QStringList Labels;
    QList<double> Values;
};

// A chart's settings. All bar series share one category axis (the first bar series' labels),
// side by side; a pie series draws its own slices.
struct TChartDescription {
    // The chart's size when above 0; a picture without one is 400 x 250.
    int Width = 0;
    int Height = 0;
    // Kept only: the charts are drawn flat.
    bool View3D = false;
    // Title and foot, in a plain font of size 16.
    QString Title;
    QString Foot;
    // "left", "right", "top" or "bottom"; any other text keeps the default, right.
    QString LegendAlignment;
    bool WhiteBackground = false;
    std::vector<TChartSeries> Series;
};

// Fills every series' labels and values from the dataset's visible records, read from its cache:
// the cursor does not move and no scroll event is raised. A null or non-numeric value counts as 0;
// a field the dataset does not have gives empty labels or zero values.
void FillChartSeries(TChartDescription& description, TDataSet& dataSet);

// The description's size, 400 x 250 where it gives none.
QSize ChartSize(const TChartDescription& description);

// The chart of the description, as Qt Charts draws it.
std::unique_ptr<QChart> BuildChart(const TChartDescription& description);

// The chart drawn off screen, at the description's size, on white.
QImage RenderChart(const TChartDescription& description);
// The same compressed as a JPEG of quality 100, for the image store.
TJPEGImage ChartPicture(const TChartDescription& description);

// The chart of a card's form: the description's series over the records of a data source's dataset,
// refilled (from the cache, without moving the cursor) whenever the dataset is opened, refreshed
// or its records change.
class TDBChart : public QChartView, public TControlHint {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TDBChart(QWidget* parent = nullptr);
    ~TDBChart() override;

    TChartDescription Description;
    TDataSource* DataSource() const { return FLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    // Builds the chart again from Description and the dataset's records.
    void RefreshChart();

private:
    class TChartDataLink : public TDataLink {
    public:
        explicit TChartDataLink(TDBChart& chart)
            : FChart(chart)
        {
        }
        void ActiveChanged() override { FChart.RefreshChart(); }
        void DataSetChanged() override { FChart.RefreshChart(); }
        void DataSetScrolled(int) override { }
        void RecordChanged(TField*) override { }

    private:
        TDBChart& FChart;
    };
    TChartDataLink FLink;

    QObject* DataSourceObject() const;
    void SetDataSourceObject(QObject* source);
};

} // namespace Tarquil
