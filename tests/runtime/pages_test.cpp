/*
 * Runs small form documents through a card and inspects the Qt widgets they build: tab sheets in a
 * page control, text labels and table cells. The fixture parses each body, assigns it to a new
 * card of the runtime's deck and runs it, after which the tests search the window behind Form.NEO
 * by widget type, object name or label text. Windows and documents collect in the fixture, so a
 * test can build several forms.
 */
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <vector>

namespace Tarquil::Test {
namespace {

// Runs a form card as a modeless window and keeps the window until the test ends.
class PagesTest : public RuntimeTest {
protected:
    // This body runs before the members and the base fixture are destroyed, so the windows go
    // while their documents and the runtime still exist. A card that built no window holds null
    // here, and deleting null does nothing.
    ~PagesTest() override
    {
        for (TCard* card : FCards)
            delete card->Form.NEO.data();
    }
    TCard* Form(const QString& body)
    {
        // The document goes into FDocs, not a local, because the card is handed its root element
        // and the test goes on using the card after this method returns.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card id='f'>") + body + QStringLiteral("</card>"));
        TCard* card = FZib->Deck()->Add(QStringLiteral("f"));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        card->FMyStyle = QStringLiteral("XYZ");
        FCards.push_back(card);
        card->Run(nullptr);
        return card;
    }
    // Searches the whole widget tree, nested sheets included, for an exact match, blanks counted.
    // A miss records a failure but doesn't end the test, so null can come back to the caller.
    static QLabel* Label(QWidget* form, const QString& text)
    {
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }

    std::vector<TCard*> FCards;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

// Content written before the page control stays outside it, while content after its closing tag
// still lands on the last sheet.
TEST_F(PagesTest, SheetsTakeTheirControlsAndTheLastKeepsTheRest)
{
    TCard* card = Form(QStringLiteral("before<br/>"
                                      "<pagecontrol name='pc' activepageindex='2'>"
                                      "<tabsheet name='s1' caption='One'>first</tabsheet>"
                                      "<tabsheet caption='Two'>second</tabsheet>"
                                      "<tabsheet caption='$(1+2)'>third</tabsheet>"
                                      "</pagecontrol>after"));
    ASSERT_TRUE(card->Form.NEO);
    auto* pages = card->Form.NEO->findChild<QTabWidget*>(QStringLiteral("pc"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("One"));
    // Captions are expanded before use: $(1+2) must show as 3.
    EXPECT_EQ(pages->tabText(2), QStringLiteral("3"));
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("s1"));
    EXPECT_EQ(pages->currentIndex(), 2);
    QLabel* before = Label(card->Form.NEO, QStringLiteral("before"));
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(pages->isAncestorOf(before));
    // The pairs give label text and sheet index; "after" shares index 2 with "third" although the
    // document closes the page control before it.
    const std::pair<const char*, int> onSheets[]
        = { { "first", 0 }, { "second", 1 }, { "third", 2 }, { "after", 2 } };
    for (const auto& [text, sheet] : onSheets) {
        QLabel* label = Label(card->Form.NEO, QString::fromUtf8(text));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(pages->widget(sheet)->isAncestorOf(label)) << text;
    }
    EXPECT_TRUE(pages->widget(2)->isAncestorOf(card->Form.RecordPanel));
    // The page control fills the form's panel.
    EXPECT_EQ(pages->geometry(), pages->parentWidget()->rect());
}

// The index counts from 0. A missing attribute selects the first sheet, and so does one past the
// end, such as 7 with two sheets.
TEST_F(PagesTest, ActivePageIndex)
{
    const std::pair<const char*, int> cases[] = { { "", 0 }, { "activepageindex='0'", 0 },
        { "activepageindex='1'", 1 }, { "activepageindex='7'", 0 } };
    for (const auto& [attribute, active] : cases) {
        SCOPED_TRACE(attribute);
        TCard* card = Form(QStringLiteral("<pagecontrol %1><tabsheet caption='a'>a</tabsheet>"
                                          "<tabsheet caption='b'>b</tabsheet></pagecontrol>")
                               .arg(QString::fromUtf8(attribute)));
        ASSERT_TRUE(card->Form.NEO);
        auto* pages = card->Form.NEO->findChild<QTabWidget*>();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->currentIndex(), active);
    }
}

// The page control between the two group elements must build neither a tab widget nor its text.
// The tabsheet without a parent still yields its text and leaves a log entry.
TEST_F(PagesTest, DisabledOrOrphanedSheetsBuildNoPages)
{
    TCard* card
        = Form(QStringLiteral("<group/><pagecontrol><tabsheet caption='a'>hidden</tabsheet></pagecontrol>"
                              "<group/><tabsheet caption='b'>loose</tabsheet>"));
    ASSERT_TRUE(card->Form.NEO);
    EXPECT_EQ(card->Form.NEO->findChild<QTabWidget*>(), nullptr);
    // Exactly one label proves that "hidden" was not created at all, not merely left invisible.
    EXPECT_TRUE(card->Form.NEO->findChildren<QLabel*>().size() == 1);
    EXPECT_NE(Label(card->Form.NEO, QStringLiteral("loose")), nullptr);
    EXPECT_TRUE(LogText().contains(QStringLiteral("tabsheet outside a pagecontrol")));
}

TEST_F(PagesTest, TextAndTablesOnAForm)
{
    TCard* card = Form(QStringLiteral(
        "<fieldset>name <b>bold</b><br/>a<br/></fieldset>"
        "<table columns='2'><tr><td>x</td><td>yy</td></tr><tr><td>wide cell</td><td>z</td></tr>"
        "</table>"));
    ASSERT_TRUE(card->Form.NEO);
    QLabel* name = Label(card->Form.NEO, QStringLiteral("name "));
    QLabel* bold = Label(card->Form.NEO, QStringLiteral("bold"));
    QLabel* a = Label(card->Form.NEO, QStringLiteral("a"));
    ASSERT_TRUE(name && bold && a);
    EXPECT_TRUE(bold->font().bold());
    EXPECT_FALSE(a->font().bold());
    // The left edge of "bold" must equal the right edge of "name ", whose trailing blank is kept
    // in the label's text.
    EXPECT_EQ(bold->x(), name->x() + name->width()) << "a line's labels follow each other";
    // Labels starting the fieldset's lines end at its label column.
    EXPECT_EQ(a->x() + a->width(), name->x() + name->width());
    QLabel* x = Label(card->Form.NEO, QStringLiteral("x"));
    QLabel* yy = Label(card->Form.NEO, QStringLiteral("yy"));
    QLabel* wide = Label(card->Form.NEO, QStringLiteral("wide cell"));
    QLabel* z = Label(card->Form.NEO, QStringLiteral("z"));
    ASSERT_TRUE(x && yy && wide && z);
    EXPECT_EQ(x->x(), wide->x());
    EXPECT_EQ(yy->x(), z->x()) << "cells of a column share its left edge";
    // "wide cell" sets the column's width, so the second column starts beyond it even in the first
    // row, where "x" is narrower.
    EXPECT_GE(yy->x(), wide->x() + wide->width());
    EXPECT_EQ(yy->y(), x->y());
    EXPECT_GT(wide->y(), x->y());
    EXPECT_GE(x->y(), a->y() + a->height()) << "the table starts below the field set";
}

} // namespace
} // namespace Tarquil::Test
