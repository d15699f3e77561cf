/*
 * Runs the text elements of a card on three devices and checks what each one produces: HTML on
 * PRV, workbook cells on XLS and labels on ZIB. TextTest passes a body straight to ParseBlock,
 * SheetTextTest runs a whole card so that a saved workbook can be read back, and FormTextTest
 * gives the card a panel and inspects the labels created on it. HTML, page counters and the row
 * colour count live in FZib and carry over from one call to the next. A test that needs a fresh
 * start therefore replaces FZib and clears FCard together.
 */
#include "documentsfolderscope.h"
#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"
#include "platform/xml/xmldocument.h"
#include "runtime/myzib.h"
#include "runtimefixture.h"
#include "xlsxreader.h"

#include <QLabel>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace Tarquil::Test {
namespace {

// Runs a card body on a device straight through ParseBlock.
class TextTest : public RuntimeTest {
protected:
    // Returns the whole HTML gathered so far, not just what this body added. A test that wants the
    // second body alone clears FZib->HTML before the call.
    QString Html(const QString& device, const QString& body)
    {
        FCard = Parse(device, body);
        return FZib->HTML;
    }
    // Wraps the body in a card element so that several top-level nodes still form one document. An
    // existing FCard is used again, which lets font, panel and page state carry from one body to
    // the next; without one a new card is made, and Html is what stores it.
    TCard* Parse(const QString& device, const QString& body)
    {
        // The documents stay in FDocs for the length of the test, so the nodes handed to a card
        // remain valid after Parse returns.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card>") + body + QStringLiteral("</card>"));
        EXPECT_TRUE(FDocs.back()->DocumentElement() != nullptr) << body.toStdString();
        TCard* card = FCard != nullptr ? FCard : NewCard(device);
        card->RunState.SetDevice(device);
        card->ParseBlock(FDocs.back()->DocumentElement());
        return card;
    }
    Value Var(const char* name) const { return FZib->Evaluator()->GetVar(QString::fromUtf8(name)); }

    // Does not own the card. It goes back to null whenever FZib is replaced, because Parse would
    // otherwise go on with the card made for the earlier runtime.
    TCard* FCard = nullptr;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

struct THtmlCase {
    const char* Name;
    const char* Body;
    const char* Html;
};

TEST_F(TextTest, HtmlTexts)
{
    // In the row colour case '#$(10+1)' becomes "#11" and goes to cell b, which has no colour,
    // while cell a keeps "#c". In the disabled case the first empty group switches writing off
    // before the table opens and the second switches it on again, so the table tag and the first
    // row are missing but the closing table tag is written. For align='LRCr' the th uses up no
    // letter: cell 1 takes L and gets no attribute, 2 takes R, 3 takes C, 4 meets the unknown r
    // and 5 has no letter left.
    const THtmlCase cases[] = {
        { "label keeps its leading blanks", "<label>  a $(1+1)</label>", "  a 2" },
        { "text node", "x<b>y</b>", "x<b>y</b>" },
        { "style, font, p, br and fieldset are copied",
            "<p align='right'><font color='#FF0000'>a</font><br/></p>",
            "<p align=\"right\"><font color=\"#FF0000\">a</font><br/></p>" },
        { "table attributes in order, align last",
            "<table border='1' align='center' class='k' yy='3' rows='0'><tr id='r'><td>a</td></tr></table>",
            "<table border=\"1\" class=\"k\" align=\"center\">\r\n<tr "
            "id=\"r\">\r\n<td>a</td>\r\n</tr>\r\n</table>\r\n" },
        { "columns: the bordered full-width style, no align",
            "<table columns='2' align='C'><tr><td>a</td></tr></table>",
            "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" "
            "width=\"100%\">\r\n"
            "<tr>\r\n<td align=\"center\">a</td>\r\n</tr>\r\n</table>\r\n" },
        { "align letters by td column; th takes none; lower case and past the end: none",
            "<table "
            "align='LRCr'><tr><th>h</th><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr></table>",
            "<table align=\"LRCr\">\r\n<tr>\r\n<th>h</th>\r\n<td>1</td>\r\n<td align=\"right\">2</td>\r\n"
            "<td align=\"center\">3</td>\r\n<td>4</td>\r\n<td>5</td>\r\n</tr>\r\n</table>\r\n" },
        { "cell attributes interpolated; bgcolor moves behind them",
            "<table><tr bgcolor='#$(10+1)'><td bgcolor='#c' title='$(2*3)'>a</td><td>b</td></tr></table>",
            "<table>\r\n<tr>\r\n<td title=\"6\" bgcolor=\"#c\">a</td>\r\n<td "
            "bgcolor=\"#11\">b</td>\r\n</tr>\r\n"
            "</table>\r\n" },
        { "the align of a table ends with it",
            "<table align='R'><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>",
            "<table align=\"R\">\r\n<tr>\r\n<td align=\"right\">a</td>\r\n</tr>\r\n</table>\r\n"
            "<table>\r\n<tr>\r\n<td>b</td>\r\n</tr>\r\n</table>\r\n" },
        { "a table begun disabled writes only what its enabled part writes",
            "<group/><table><tr><td>x</td></tr><group/><tr><td>y</td></tr></table>",
            "<tr>\r\n<td>y</td>\r\n</tr>\r\n</table>\r\n" },
        { "border is a number only where a sheet uses it", "<table border='none'/>",
            "<table border=\"none\">\r\n</table>\r\n" },
        { "page controls do nothing outside a form",
            "<pagecontrol><tabsheet caption='a'>x</tabsheet></pagecontrol>", "" },
    };
    for (const THtmlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Page counters, row colours and HTML would leak from case to case in a shared runtime, so
        // every case gets its own.
        FZib = std::make_unique<TZib>();
        FCard = nullptr;
        EXPECT_EQ(Html(QStringLiteral("PRV"), QString::fromUtf8(c.Body)), QString::fromUtf8(c.Html));
    }
}

// The colour count belongs to FZib->Table and not to one table element. Two coloured rows in the
// first table make the coloured row of the second table number three, odd, and the one in the
// third table number four, even.
TEST_F(TextTest, RowColoursAlternateAcrossTables)
{
    const QString row
        = QStringLiteral("<tr oddcolor='#o' evncolor='#e'><td>x</td><td bgcolor='#c'>y</td></tr>");
    Html(QStringLiteral("PRV"), QStringLiteral("<table>") + row + row + QStringLiteral("</table>"));
    // Empties the output but leaves the colour count at two, which is what the next table has to
    // continue from.
    FZib->HTML.clear();
    const QString html = Html(QStringLiteral("PRV"),
        QStringLiteral("<table>") + row
            + QStringLiteral("<tr bgcolor='#t'><td>z</td></tr><tr><td>w</td></tr></table>"));
    // The third coloured row of the run is odd again; a cell's own colour wins; a plain row keeps
    // the count and takes its own bgcolor or none.
    EXPECT_EQ(html,
        QStringLiteral(
            "<table>\r\n<tr>\r\n<td bgcolor=\"#o\">x</td>\r\n<td bgcolor=\"#c\">y</td>\r\n</tr>\r\n"
            "<tr>\r\n<td bgcolor=\"#t\">z</td>\r\n</tr>\r\n<tr>\r\n<td>w</td>\r\n</tr>\r\n</table>\r\n"));
    // Two rows from the first table and one from the second. The row with its own bgcolor and the
    // plain row did not move the count.
    EXPECT_EQ(FZib->Table.oddevn, 3);
    FZib->HTML.clear();
    EXPECT_EQ(Html(QStringLiteral("PRV"), QStringLiteral("<table>") + row + QStringLiteral("</table>")),
        QStringLiteral(
            "<table>\r\n<tr>\r\n<td bgcolor=\"#e\">x</td>\r\n<td bgcolor=\"#c\">y</td>\r\n</tr>\r\n"
            "</table>\r\n"));
}

TEST_F(TextTest, TableRowsPerPageBreakThePage)
{
    // ParseBlock is called without a run around it, so the test sets the starting page itself,
    // both in the page state and in the variable that the cells print.
    FZib->Page.FPageNumber = 1;
    FZib->Evaluator()->SetVar(QStringLiteral("PAGE"), Value(int32_t(1)));
    const QString html = Html(QStringLiteral("PRV"),
        QStringLiteral("<table rows='2'><tr><td>$LINE/$PAGE</td></tr><tr><td>$LINE/$PAGE</td></tr>"
                       "<tr><td>$LINE/$PAGE/$NEWPAGE</td></tr></table>"));
    EXPECT_EQ(html,
        QStringLiteral("<table>\r\n<tr>\r\n<td>1/1</td>\r\n</tr>\r\n<tr>\r\n<td>2/1</td>\r\n</tr>\r\n"
                       "<div style=\"page-break-after: always\"></div>\r\n"
                       "<tr>\r\n<td>1/2/0</td>\r\n</tr>\r\n</table>\r\n"));
    EXPECT_EQ(FZib->Page.FPageNumber, 2);
    EXPECT_EQ(FZib->Page.TableRowCount, 1);
    EXPECT_FALSE(FZib->Page.NP);

    // The report's rows per page count every table's rows; in form mode nothing is written.
    FZib = std::make_unique<TZib>();
    FCard = nullptr;
    // One row per page over two tables of one row each: the second table's row starts a new page,
    // so RowCount is back at 1. PAGE was not preset in this runtime, and that single break brings
    // it to 1.
    FZib->Page.RowsPerPage = 1;
    EXPECT_EQ(
        Html(QStringLiteral("ZIB"), QStringLiteral("<table><tr/></table><table><tr/></table>")), QString());
    EXPECT_EQ(FZib->Page.RowCount, 1);
    EXPECT_EQ(Var("PAGE").AsInteger(), 1);
    EXPECT_EQ(FZib->Page.FPages, 1);
}

TEST_F(TextTest, BadNumbersEndTheCard)
{
    for (const char* body :
        { "<table rows='two'/>", "<table columns='x'><tr/></table>", "<font color='#12'>a</font>" }) {
        SCOPED_TRACE(body);
        FZib = std::make_unique<TZib>();
        FCard = nullptr;
        // A font colour is copied as plain text on PRV, so the font body has to run on ZIB, where
        // the colour is converted and '#12' fails. The two table bodies fail on PRV already.
        EXPECT_THROW(Html(QString::fromUtf8(strstr(body, "font") ? "ZIB" : "PRV"), QString::fromUtf8(body)),
            EConvertError);
    }
}

// ---- Spreadsheet output into a real workbook ----

class SheetTextTest : public TextTest {
protected:
    // Gives the runtime a factory that writes into a real workbook. The callback notes the path of
    // the saved file in FSaved and reports success. The factory hangs on this FZib, so a test here
    // must not swap the runtime for a new one as HtmlTexts does.
    SheetTextTest()
    {
        FZib->SheetFactory = [this] {
            return std::make_unique<TSheetOutput>(std::make_unique<TWorkbook>(), [this](const QString& path) {
                FSaved = path;
                return true;
            });
        };
    }

    // Runs an XLS card with the body and reads its workbook back.
    TReadWorkbook Run(const QString& body)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(
            QStringLiteral("<card id='s' type='XLS'>") + body + QStringLiteral("</card>"));
        TCard* card = FZib->Deck()->Add(QStringLiteral("s"));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        // FSaved is filled by the save callback while the card runs, so the workbook can be read
        // only after this call.
        card->Run(nullptr);
        TReadWorkbook book;
        QString error;
        EXPECT_TRUE(book.Read(FSaved, &error)) << error.toStdString();
        return book;
    }

    QTemporaryDir FDir;
    // Declared after FDir because its initializer needs the folder's path. Members are destroyed
    // in reverse order, so the scope ends before the folder is removed.
    TDocumentsFolderScope FDocuments { FDir.path() };
    QString FSaved;
};

TEST_F(SheetTextTest, SpansMergeAndLaterCellsSkipCoveredOnes)
{
    // Cell a covers A1 and B1, so b moves on to C1. Cell c covers A2 and A3, so the third row
    // starts at B3 with f. A colspan of 0 counts as one cell: g takes C3 without a merge and h
    // follows in D3, which makes D the widest column. The text after the table continues in row 4.
    const TReadWorkbook book = Run(QStringLiteral("<table border='1'>"
                                                  "<tr><td colspan='2'>a</td><td>b</td></tr>"
                                                  "<tr><td rowspan='2'>c</td><td>d</td><td>e</td></tr>"
                                                  "<tr><td>f</td><td colspan='0'>g</td><td>h</td></tr>"
                                                  "</table>after"));
    ASSERT_EQ(book.Sheets.size(), 1);
    const TReadSheet& s = book.Sheets[0];
    QStringList merges = s.Merges;
    // Sorted because the test checks which ranges are merged, not the order in which the workbook
    // lists them.
    merges.sort();
    EXPECT_EQ(merges, QStringList({ "A1:B1", "A2:A3" }));
    const std::pair<const char*, const char*> cells[] = { { "A1", "a" }, { "C1", "b" }, { "A2", "c" },
        { "B2", "d" }, { "C2", "e" }, { "B3", "f" }, { "C3", "g" }, { "D3", "h" }, { "A4", "after" } };
    for (const auto& [ref, text] : cells)
        EXPECT_EQ(s.Cells.value(QString::fromUtf8(ref)).Value, QString::fromUtf8(text)) << ref;
    // The border covers the table's rows and its widest column.
    for (const char* ref : { "A1", "B1", "D1", "A3", "D3" })
        EXPECT_TRUE(s.Cells.value(QString::fromUtf8(ref)).Border) << ref;
    EXPECT_FALSE(s.Cells.value(QStringLiteral("A4")).Border);
    EXPECT_FALSE(s.Cells.value(QStringLiteral("E1")).Border);
}

TEST_F(SheetTextTest, CellFormatsAndJoinedTexts)
{
    // Part of the text in the first cell is bold, yet a cell has one format, so the whole cell is
    // expected bold. The th asks for left and is centred all the same. In the third cell big
    // raises the size and small, coming last, sets it to one point below the label font.
    const TReadWorkbook book
        = Run(QStringLiteral("<table><tr>"
                             "<td width='70' height='30' align='right' valign='top'>Total: <b>5</b></td>"
                             "<th align='left'>head</th>"
                             "<td><big>x</big><small>y</small></td>"
                             "</tr></table>"
                             "a<br/>b"));
    const TReadSheet& s = book.Sheets[0];
    const TReadCell total = s.Cells.value(QStringLiteral("A1"));
    EXPECT_EQ(total.Value, QStringLiteral("Total: 5"));
    EXPECT_TRUE(total.Bold);
    EXPECT_EQ(total.Horizontal, QStringLiteral("right"));
    EXPECT_EQ(total.Vertical, QStringLiteral("top"));
    // A width of 70 makes 10 characters, and the stored width times 7 is 75: ten times 7 and 5
    // more. Rounding removes the fraction left by storing 75 / 7.
    EXPECT_EQ(qRound(s.ColumnWidths.value(1) * 7), 75) << "width 70 is 10 characters";
    EXPECT_EQ(s.RowHeights.value(1), 30);
    const TReadCell head = s.Cells.value(QStringLiteral("B1"));
    EXPECT_EQ(head.Horizontal, QStringLiteral("center")) << "a th is centred both ways";
    EXPECT_EQ(head.Vertical, QStringLiteral("center"));
    const TReadCell sized = s.Cells.value(QStringLiteral("C1"));
    EXPECT_EQ(sized.Value, QStringLiteral("xy"));
    EXPECT_EQ(sized.FontSize, FZib->Deck()->Card(0)->Form.FLabelFont.pointSize() - 1)
        << "the last size change wins";
    // Below the table the texts go on in the first column; br moves to the next row.
    EXPECT_EQ(s.Cells.value(QStringLiteral("A2")).Value, QStringLiteral("a"));
    EXPECT_EQ(s.Cells.value(QStringLiteral("A3")).Value, QStringLiteral("b"));
}

TEST_F(SheetTextTest, WideTablesUseRealColumnLetters)
{
    // The 28 cells hold 0 to 27. Z is the 26th column, so 27 must land in the 28th, AB, and the
    // border must stop before AC.
    QString cells;
    for (int i = 0; i < 28; ++i)
        cells += QStringLiteral("<td>%1</td>").arg(i);
    const TReadWorkbook book
        = Run(QStringLiteral("<table border='1'><tr>") + cells + QStringLiteral("</tr></table>"));
    const TReadSheet& s = book.Sheets[0];
    EXPECT_EQ(s.Cells.value(QStringLiteral("AB1")).Value, QStringLiteral("27"));
    EXPECT_TRUE(s.Cells.value(QStringLiteral("AB1")).Border);
    EXPECT_FALSE(s.Cells.value(QStringLiteral("AC1")).Border);
}

TEST_F(SheetTextTest, PageBreakStartsTheNextSheet)
{
    // The break turns into a new sheet, where rows count from 1 again: "two" is in A1 and the
    // merge is B1:C1, not B2:C2.
    const TReadWorkbook book = Run(QStringLiteral(
        "<table rows='1'><tr><td>one</td></tr><tr><td>two</td><td colspan='2'>x</td></tr></table>"));
    ASSERT_EQ(book.Sheets.size(), 2);
    EXPECT_EQ(book.Sheets[1].Name, QStringLiteral("Sheet2"));
    EXPECT_EQ(book.Sheets[0].Cells.value(QStringLiteral("A1")).Value, QStringLiteral("one"));
    EXPECT_EQ(book.Sheets[1].Cells.value(QStringLiteral("A1")).Value, QStringLiteral("two"));
    EXPECT_EQ(book.Sheets[1].Merges, QStringList({ "B1:C1" }));
    EXPECT_FALSE(book.Sheets[0].Cells.contains(QStringLiteral("A2")));
}

// An xlsx sheet has 16384 columns and 1048576 rows, so a span of 20000 columns or 2000000 rows
// cannot fit and ends the run with ESheetError. A border that is no number is a conversion failure
// instead, although the same kind of text is merely copied on PRV.
TEST_F(SheetTextTest, SpansPastTheSheetAndBadBordersAreRefused)
{
    for (const char* body : { "<table><tr><td colspan='20000'>a</td></tr></table>",
             "<table><tr><td rowspan='2000000'>a</td></tr></table>" }) {
        SCOPED_TRACE(body);
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(
            QStringLiteral("<card type='XLS'>%1</card>").arg(QString::fromUtf8(body)));
        TCard* card = FZib->Deck()->Add(QStringLiteral("s"));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        EXPECT_THROW(card->Run(nullptr), ESheetError);
    }
    FDocs.push_back(std::make_unique<TXmlDocument>());
    FDocs.back()->LoadFromString(
        QStringLiteral("<card type='XLS'><table border='thick'><tr><td>a</td></tr></table></card>"));
    TCard* card = FZib->Deck()->Add(QStringLiteral("b"));
    card->AssignCardNode(FDocs.back()->DocumentElement());
    EXPECT_THROW(card->Run(nullptr), EConvertError);
    // A bordered table without cells has nothing to border.
    const TReadWorkbook empty
        = Run(QStringLiteral("<table border='1'></table><table border='1'><tr/></table>"));
    ASSERT_EQ(empty.Sheets.size(), 1);
    EXPECT_TRUE(empty.Sheets[0].Cells.isEmpty());

    // A big span inside the sheet is one entry, not one per cell.
    FZib->Sheet.XY.Clear();
    // Covers the entire sheet with one range. NextFree is then expected to answer with the last
    // column it was given as its limit, not with a column beyond the sheet.
    FZib->Sheet.XY.Cover(TCellRange { 0, 0, SheetMaxRows - 1, SheetMaxColumns - 1 });
    EXPECT_EQ(FZib->Sheet.XY.SpanCount(), 1);
    EXPECT_EQ(FZib->Sheet.XY.NextFree(5, 0, SheetMaxColumns - 1), SheetMaxColumns - 1);
}

// ---- Form mode on a panel of our own ----

class FormTextTest : public TextTest {
protected:
    // Sets FCard beforehand so that Parse uses this card, whose labels go onto the test's own
    // panel. Parse on its own would make a card without that panel.
    FormTextTest()
    {
        FCard = NewCard(QStringLiteral("ZIB"));
        FCard->Form.RecordPanel = &FPanel;
    }
    // findChildren searches the whole tree, so labels nested in other widgets on the panel are
    // found too.
    QList<QLabel*> Labels() const { return FPanel.findChildren<QLabel*>(); }
    // Gives the first label with that text. A missing one is recorded as a failure and returned as
    // null, so callers assert the pointer before they use it.
    QLabel* Label(const QString& text) const
    {
        for (QLabel* label : Labels())
            if (label->text() == text)
                return label;
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }

    QWidget FPanel;
};

TEST_F(FormTextTest, LabelsTakeTheLabelFontOfTheirPlace)
{
    // A known base of 10 points makes the sizes below readable: big is 11 and small is 9. The
    // label font starts equal to the base font, so the comparison at the end shows that no style
    // was left behind.
    FCard->Form.FFont.setPointSize(10);
    FCard->Form.FLabelFont = FCard->Form.FFont;
    Parse(QStringLiteral("ZIB"),
        QStringLiteral("<label id='first' name='named'>  \t one</label>"
                       "<b>b1<b>b2</b>b3</b>"
                       "<i><u><s>ius</s></u></i><big>big</big><small>small</small>"
                       "<font size='14' color='#FF0000' name='Serif'>f1<font size='20'>f2</font>f3</font>"
                       "after<p align='right'>in p</p><fieldset>in fs</fieldset>"
                       "<table><tr><td>cell</td></tr></table>"));
    EXPECT_EQ(FZib->HTML, QString()) << "form mode writes no HTML";
    // The text is found as "one": in form mode the leading blanks and the tab go, whereas HTML
    // output keeps them. The name attribute, not the id, becomes the object name.
    QLabel* first = Label(QStringLiteral("one"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), QStringLiteral("named"));
    EXPECT_EQ(first->width(), TCard::TextWidth(FCard->Form.FLabelFont, QStringLiteral("one")));
    EXPECT_EQ(first->textFormat(), Qt::PlainText);

    struct TExpect {
        const char* Text;
        bool Bold, Italic, Underline, StrikeOut;
        int Size;
        bool Red;
    };
    // Closing an inner tag returns to the base font and not to the style of the outer tag, which
    // is why b3 is not bold and f3 is neither red nor 14 points. An inner tag does build on the
    // outer one while it is open: f2 names no colour and stays red.
    const TExpect expects[] = {
        { "b1", true, false, false, false, 10, false },
        { "b2", true, false, false, false, 10, false },
        { "b3", false, false, false, false, 10, false }, // the inner end took the bold away
        { "ius", false, true, true, true, 10, false },
        { "big", false, false, false, false, 11, false },
        { "small", false, false, false, false, 9, false },
        { "f1", false, false, false, false, 14, true },
        { "f2", false, false, false, false, 20, true },
        { "f3", false, false, false, false, 10, false }, // back to the base font inside the outer font
        { "after", false, false, false, false, 10, false },
        { "in p", false, false, false, false, 10, false },
        { "in fs", false, false, false, false, 10, false },
        { "cell", false, false, false, false, 10, false },
    };
    for (const TExpect& e : expects) {
        SCOPED_TRACE(e.Text);
        QLabel* label = Label(QString::fromUtf8(e.Text));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().bold(), e.Bold);
        EXPECT_EQ(label->font().italic(), e.Italic);
        EXPECT_EQ(label->font().underline(), e.Underline);
        EXPECT_EQ(label->font().strikeOut(), e.StrikeOut);
        EXPECT_EQ(label->font().pointSize(), e.Size);
        // Compares the test for red with the expected flag, so a label that should not be red
        // fails if the colour leaked into it.
        EXPECT_EQ(label->palette().color(QPalette::WindowText) == QColor(255, 0, 0), e.Red);
    }
    EXPECT_EQ(Label(QStringLiteral("f1"))->font().family(), QStringLiteral("Serif"));
    EXPECT_EQ(FCard->Form.FLabelFont, FCard->Form.FFont);
}

TEST_F(FormTextTest, StylesComeBackWhenTheChildrenFail)
{
    FCard->Form.FLabelFont = FCard->Form.FFont;
    // The bad rows value throws from inside three nested style tags. Each of them has to put back
    // its change while the exception passes, or later labels of this card would come out bold,
    // larger and green.
    EXPECT_THROW(Parse(QStringLiteral("ZIB"),
                     QStringLiteral("<font color='#00FF00'><b><big><table rows='x'/>"
                                    "</big></b></font>")),
        EConvertError);
    EXPECT_EQ(FCard->Form.FLabelFont, FCard->Form.FFont);
    // An invalid colour means that no label colour is set, the state before the font tag.
    EXPECT_FALSE(FCard->Form.FLabelColor.isValid());
}

} // namespace
} // namespace Tarquil::Test
