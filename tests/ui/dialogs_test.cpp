#include "platform/ui/scripteduiservices.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

TEST(ScriptedDialogs, FileDialogsRecordTitleAndFilter)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    ui.AnswerText("/tmp/a.jpg");
    ui.AnswerNo();
    QString open = "start.jpg";
    EXPECT_TRUE(Ui().OpenFileName(open, "Abrir imagen", "Pictures (*.jpg)"));
    EXPECT_EQ(open, "/tmp/a.jpg");
    QString save = "keep.jpg";
    EXPECT_FALSE(Ui().SaveFileName(save, "Guardar imagen", "JPEG (*.jpg)"));
    EXPECT_EQ(save, "keep.jpg") << "a cancelled dialog leaves the name";
    ASSERT_EQ(ui.Shown().size(), 2);
    EXPECT_EQ(ui.Shown()[0].Kind, "open");
    EXPECT_EQ(ui.Shown()[0].Caption, "Abrir imagen");
    EXPECT_EQ(ui.Shown()[0].Text, "Pictures (*.jpg)");
    EXPECT_EQ(ui.Shown()[0].Value, "start.jpg");
    EXPECT_EQ(ui.Shown()[1].Kind, "save");
    EXPECT_EQ(ui.Shown()[1].Caption, "Guardar imagen");
}

TEST(ScriptedDialogs, FindDialogReturnsTheScriptedChoice)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    ui.AnswerFind("NAME", "Har", TFindMode::fmAnyPart);
    TFindRequest request;
    request.Fields = QStringList({ "ID", "NAME", "CITY" });
    request.Field = "ID";
    request.Value = "1";
    ASSERT_TRUE(Ui().FindDialog(request));
    EXPECT_EQ(request.Field, "NAME");
    EXPECT_EQ(request.Value, "Har");
    EXPECT_EQ(request.Mode, TFindMode::fmAnyPart);
    EXPECT_EQ(ui.Shown()[0].Kind, "find");
    EXPECT_EQ(ui.Shown()[0].Text, "ID;NAME;CITY");
    EXPECT_EQ(ui.Shown()[0].Find.Field, "ID") << "what was offered is recorded";
    // Nothing scripted: Cancel, and the request is unchanged.
    EXPECT_FALSE(Ui().FindDialog(request));
    EXPECT_EQ(request.Value, "Har");
}

TEST(ScriptedDialogs, PrintDialogReturnsRangeAndCopies)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    ui.AnswerPrint(3, 5, 2);
    ui.AnswerPrint();
    TPrintRequest request;
    request.FromPage = 1;
    request.ToPage = 1;
    ASSERT_TRUE(Ui().PrintDialog(request));
    EXPECT_FALSE(request.AllPages);
    EXPECT_EQ(request.FromPage, 3);
    EXPECT_EQ(request.ToPage, 5);
    EXPECT_EQ(request.Copies, 2);
    ASSERT_TRUE(Ui().PrintDialog(request));
    EXPECT_TRUE(request.AllPages);
    EXPECT_EQ(request.Copies, 1);
    EXPECT_EQ(ui.Shown()[1].Kind, "print");
    EXPECT_EQ(ui.Shown()[1].Print.FromPage, 3) << "the second dialog was offered the first one's range";
    ui.AnswerNo();
    EXPECT_FALSE(Ui().PrintDialog(request));
}

} // namespace
