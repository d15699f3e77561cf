#include "forms/MyPrgres.h"
#include "forms/myHtm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

TEST(THtmFormTest, HiddenHostWithPrintMargins)
{
    QWidget parent;
    auto* form = new THtmForm;
    form->setParent(&parent);
    parent.show();
    EXPECT_FALSE(form->isVisible());
    ASSERT_NE(form->Viewer, nullptr);
    for (double margin : { form->Viewer->PrintMarginLeft, form->Viewer->PrintMarginTop,
             form->Viewer->PrintMarginRight, form->Viewer->PrintMarginBottom })
        EXPECT_DOUBLE_EQ(margin, 0.7);
}

TEST(TMyDlgTest, CancelSetsStopAndKeepsTheDialogOpen)
{
    TMyDlg dialog;
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    dialog.SetStop(false);
    dialog.show();
    EXPECT_FALSE(dialog.Stop());
    dialog.CancelButton()->click();
    dialog.CancelButton()->click();
    EXPECT_TRUE(dialog.Stop());
    EXPECT_TRUE(dialog.isVisible());
    dialog.SetStop(false);
    EXPECT_FALSE(dialog.Stop());
}

TEST(TMyDlgTest, EscapeAndCloseBoxCountAsCancel)
{
    TMyDlg dialog;
    dialog.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.Stop());
    EXPECT_TRUE(dialog.isVisible());
    dialog.SetStop(false);
    dialog.close();
    EXPECT_TRUE(dialog.Stop());
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
} // namespace Tarquil
