// 100,000 rows of 10 mixed cells, a merged title and a header row written through the spreadsheet
// model to a file, beside libxlsxwriter's constant-memory mode writing the same cells: time, and
// the most heap each side holds.
#include "benchfigures.h"
#include "heapcount.h"
#include "platform/sheet/workbook.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace Tarquil {
namespace {

constexpr int Rows = 100000;
constexpr int Cols = 10;
constexpr int Variants = 1000;

// Each column's texts as the runtime hands them over, with their UTF-8 and, for numbers, the value.
struct TColumn {
    bool Number = false;
    std::vector<QString> Texts;
    std::vector<std::string> Utf8;
    std::vector<double> Values;
};

struct TData {
    std::vector<TColumn> Columns;
    std::vector<QString> Ids;
    std::vector<double> IdValues;
    const char* Heads[Cols]
        = { "No", "Customer", "City", "Qty", "Price", "Date", "Amount", "Note", "Paid", "Code" };

    TData()
    {
        const QString cities[] = { QStringLiteral("Taipei"), QStringLiteral("Kaohsiung"),
            QStringLiteral("Tainan"), QString::fromUtf8("台中") };
        Columns.resize(Cols - 1);
        for (int v = 0; v < Variants; ++v) {
            const QString texts[Cols - 1] = { QStringLiteral("Customer %1").arg(v * 7 % 317), cities[v % 4],
                QString::number(v % 97), QStringLiteral("%1.5").arg(v % 1000),
                QStringLiteral("2026/%1/%2").arg(v % 12 + 1).arg(v % 28 + 1),
                QString::number((v % 97) * (v % 1000)), QStringLiteral("note %1").arg(v),
                v % 2 ? QStringLiteral("Y") : QStringLiteral("N"),
                QStringLiteral("C-%1").arg(v, 4, 10, QChar(u'0')) };
            for (int c = 0; c < Cols - 1; ++c) {
                double value = 0;
                TColumn& column = Columns[size_t(c)];
                column.Number = TWorkbook::IsNumberText(texts[c], &value);
                column.Texts.push_back(texts[c]);
                column.Utf8.push_back(texts[c].toStdString());
                column.Values.push_back(value);
            }
        }
        for (int r = 0; r < Rows; ++r) {
            Ids.push_back(QString::number(r + 1));
            IdValues.push_back(r + 1);
        }
    }
};

const TData& Data()
{
    static const TData data;
    return data;
}

size_t ModelPeak = 0;
size_t ReferencePeak = 0;

void ComparePeaks();

// The first run of a side, outside the timed ones, counts its heap.
template <typename F> void MeasurePeak(size_t& peak, F write)
{
    if (peak > 0)
        return;
    Data();
    Bench::StartHeapCount();
    write();
    peak = Bench::StopHeapCount();
    ComparePeaks();
}

void ComparePeaks()
{
    if (ModelPeak > 0 && ReferencePeak > 0)
        Bench::SetFigure("sheet.peak_bytes_vs_libxlsxwriter", double(ModelPeak) / double(ReferencePeak));
}

void WriteModel(const QString& path)
{
    const TData& data = Data();
    TWorkbook book;
    book.SetCellValue(0, 0, QStringLiteral("Sales by day"));
    book.SetCellBold(0, 0, true);
    book.MergeRange(QStringLiteral("A1:J1"));
    for (int c = 0; c < Cols; ++c) {
        book.SetColumnWidth(c, 12);
        book.SetCellValue(1, c, QString::fromLatin1(data.Heads[c]));
        book.SetCellBold(1, c, true);
        book.SetCellHorizontalAlignment(1, c, THorzAlign::Center);
    }
    for (int r = 0; r < Rows; ++r) {
        const int row = r + 2;
        book.SetCellValue(row, 0, data.Ids[size_t(r)]);
        for (int c = 1; c < Cols; ++c)
            book.SetCellValue(row, c, data.Columns[size_t(c - 1)].Texts[size_t(r % Variants)]);
    }
    book.SaveAs(path);
}

void ModelWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.xlsx"));
    MeasurePeak(ModelPeak, [&] { WriteModel(path); });
    for (auto _ : state)
        WriteModel(path);
}
BENCHMARK(ModelWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

bool WriteReference(const std::string& path)
{
    const TData& data = Data();
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* head = workbook_add_format(workbook);
    format_set_bold(head);
    format_set_align(head, LXW_ALIGN_CENTER);
    worksheet_set_column(sheet, 0, Cols - 1, 12, nullptr);
    worksheet_merge_range(sheet, 0, 0, 0, Cols - 1, "Sales by day", bold);
    for (int c = 0; c < Cols; ++c)
        worksheet_write_string(sheet, 1, lxw_col_t(c), data.Heads[c], head);
    for (int r = 0; r < Rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 2);
        worksheet_write_number(sheet, row, 0, data.IdValues[size_t(r)], nullptr);
        for (int c = 1; c < Cols; ++c) {
            const TColumn& column = data.Columns[size_t(c - 1)];
            const size_t v = size_t(r % Variants);
            if (column.Number)
                worksheet_write_number(sheet, row, lxw_col_t(c), column.Values[v], nullptr);
            else
                worksheet_write_string(sheet, row, lxw_col_t(c), column.Utf8[v].c_str(), nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

void LibxlsxwriterWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("reference.xlsx")).toStdString();
    MeasurePeak(ReferencePeak, [&] { WriteReference(path); });
    for (auto _ : state)
        if (!WriteReference(path))
            state.SkipWithError("the reference workbook was not written");
}
BENCHMARK(LibxlsxwriterWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

const bool Registered
    = Bench::AddFigure("sheet.write100k_vs_libxlsxwriter", "ModelWrite", "LibxlsxwriterWrite", 1.2)
    && Bench::DeclareFigure("sheet.peak_bytes_vs_libxlsxwriter", "<=", 2);

} // namespace
} // namespace Tarquil
