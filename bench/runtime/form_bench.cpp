// A form card of 200 labels and 100 table cells built and shown, beside the same labels made and
// placed on a panel of a dialog directly.
#include "benchfigures.h"
#include "platform/xml/xmldocument.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace Tarquil {
namespace {

// 20 * 10 = 200 labels and 10 * 10 = 100 table cells, 300 texts in all on both sides.
constexpr int Lines = 20, PerLine = 10, Rows = 10, Cols = 10;

QString LabelText(int line, int column)
{
    return QStringLiteral("Field %1-%2").arg(line).arg(column);
}

// Each label's text ends in a space, which BM_Widgets200 adds as well, so the label widths are
// measured on the same text. The texts hold only letters, digits, a space and a hyphen, so they
// need no XML escaping.
QString FormDocument()
{
    QString body;
    for (int line = 0; line < Lines; ++line) {
        for (int column = 0; column < PerLine; ++column)
            body += QStringLiteral("<label>%1 </label>").arg(LabelText(line, column));
        body += QStringLiteral("<br/>");
    }
    body += QStringLiteral("<table columns='%1'>").arg(Cols);
    for (int row = 0; row < Rows; ++row) {
        body += QStringLiteral("<tr>");
        for (int col = 0; col < Cols; ++col)
            body += QStringLiteral("<td>%1</td>").arg(LabelText(row, col));
        body += QStringLiteral("</tr>");
    }
    return QStringLiteral("<card id='f' title='Bench'>") + body + QStringLiteral("</table></card>");
}

void BM_FormCard200(benchmark::State& state)
{
    QTemporaryDir logs;
    qputenv("XDG_STATE_HOME", logs.path().toUtf8());
    TZib zib;
    TXmlDocument document;
    document.LoadFromString(FormDocument());
    TCard* card = zib.Deck()->Add(QStringLiteral("f"));
    card->AssignCardNode(document.DocumentElement());
    for (auto _ : state) {
        card->FMyStyle = QStringLiteral("XYZ");
        if (!card->Run(nullptr) || card->Form.NEO.isNull()) {
            state.SkipWithError("form not shown");
            break;
        }
        // findChildren searches the whole tree below the form, so labels inside nested panels
        // count. The number must be exactly 300: an extra label fails the run just as a missing
        // one does.
        if (card->Form.NEO->findChildren<QLabel*>().size() != Lines * PerLine + Rows * Cols) {
            state.SkipWithError("labels missing");
            break;
        }
        // The form is deleted within the loop, so the next Run has to build a new one and the time
        // covers destroying it as well.
        delete card->Form.NEO.data();
    }
}
BENCHMARK(BM_FormCard200)->Unit(benchmark::kMillisecond);

void BM_Widgets200(benchmark::State& state)
{
    const QFont font = QApplication::font();
    for (auto _ : state) {
        // The dialog owns the panel and the panel owns the labels, so the end of each pass frees
        // them all, within the measured time.
        auto dialog = std::make_unique<QDialog>();
        dialog->setWindowTitle(QStringLiteral("Bench"));
        auto* panel = new QWidget(dialog.get());
        const QFontMetrics metrics(font);
        int y = 0;
        int width = 0;
        // Places a label at the current y, which it reads by reference from the loops below, and
        // returns the width so that the caller can move x on.
        auto add = [&](const QString& text, int x) {
            auto* label = new QLabel(panel);
            label->setFont(font);
            label->setText(text);
            label->resize(metrics.horizontalAdvance(text), metrics.height());
            label->move(x, y);
            return label->width();
        };
        // y moves on in the loop header, by the text height plus 2. After 20 label lines and 10
        // table rows it is 30 * (height + 2), which becomes the panel's height.
        for (int line = 0; line < Lines; ++line, y += metrics.height() + 2) {
            int x = 0;
            for (int column = 0; column < PerLine; ++column)
                x += add(LabelText(line, column) + QLatin1Char(' '), x);
            width = std::max(width, x);
        }
        for (int row = 0; row < Rows; ++row, y += metrics.height() + 2) {
            int x = 0;
            for (int col = 0; col < Cols; ++col)
                x += add(LabelText(row, col), x) + 10;
        }
        // The panel sits 5 pixels in from the top left, and the extra 10 on the dialog's size
        // leaves the same margin on the other two sides.
        panel->setGeometry(5, 5, width, y);
        dialog->resize(width + 10, y + 10);
        dialog->show();
        benchmark::DoNotOptimize(dialog.get());
    }
}
BENCHMARK(BM_Widgets200)->Unit(benchmark::kMillisecond);

const bool FormFigure = Bench::AddFigure("runtime.form200_vs_widgets", "BM_FormCard200", "BM_Widgets200", 2);

} // namespace
} // namespace Tarquil
