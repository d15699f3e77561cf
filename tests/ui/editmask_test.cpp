#include "platform/rtl/formatsettings.h"
#include "platform/ui/editmask.h"
#include "qstringprint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

namespace Tarquil {
namespace {

// Types each character into the edit as the keyboard would.
void Type(QLineEdit& edit, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

TEST(EditMaskTest, MasksBehaveInAQtEditAsThePlatformsDid)
{
    struct TCase {
        const char* Name;
        const char* Mask;
        const char* Typed;
        const char* Shown; // the edit's display text
        const char* Text; // MaskedText
        bool Acceptable; // every required position filled
    };
    const std::vector<TCase> cases = {
        { "date mask of the settings, blank", "!9999/99/99;1;", "", "____/__/__", "    /  /  ", true },
        { "date mask typed", "!9999/99/99;1;", "20240105", "2024/01/05", "2024/01/05", true },
        { "letters refused in digit places", "!9999/99/99;1;", "2024ab0105", "2024/01/05", "2024/01/05",
            true },
        { "required digits, literals not saved", "000-00;0;*", "12", "12*-**", "12   ", false },
        { "required digits filled", "000-00;0;*", "12345", "123-45", "12345", true },
        { "upper case letters", ">LLL;1;_", "abc", "ABC", "ABC", true },
        { "escaped commands are literals", "\\A\\9-99;1;_", "12", "A9-12", "A9-12", true },
        { "our literals that are Qt commands", "NN-hb-99;1;_", "12", "NN-hb-12", "NN-hb-12", true },
        { "time separator", "99:99;1;_", "1230", "12:30", "12:30", true },
        { "underscore is a blank literal", "_99;1;_", "12", " 12", " 12", true },
        { "a blank of its own", "99;1;#", "1", "1#", "1 ", true },
        { "no case change, letters or digits", "<>aa;1;_", "aB", "aB", "aB", true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TQtEditMask mask = TranslateEditMask(QString::fromUtf8(c.Mask));
        ASSERT_FALSE(mask.IsEmpty());
        QLineEdit edit;
        edit.setInputMask(mask.InputMask);
        edit.setCursorPosition(0);
        Type(edit, QString::fromUtf8(c.Typed));
        EXPECT_EQ(edit.displayText(), QString::fromUtf8(c.Shown));
        EXPECT_EQ(MaskedText(mask, edit.displayText()), QString::fromUtf8(c.Text));
        EXPECT_EQ(edit.hasAcceptableInput(), c.Acceptable);
        EXPECT_EQ(IsBlankMaskText(mask, edit.displayText()), QString::fromUtf8(c.Typed).isEmpty());
    }
}

TEST(EditMaskTest, DateSeparatorOfTheSettings)
{
    FormatSettings().DateSeparator = u'-';
    const TQtEditMask mask = TranslateEditMask(QStringLiteral("!9999/99/99;1;"));
    ResetFormatSettings();
    QLineEdit edit;
    edit.setInputMask(mask.InputMask);
    EXPECT_EQ(edit.displayText(), QStringLiteral("____-__-__"));
}

TEST(EditMaskTest, MasksWithoutPositionsAreNone)
{
    // The settings' mask of a DATEFORMAT that was never given, case switches alone, nothing.
    for (const char* text : { "!;1;", ">", "", ";1;_", "!<>" }) {
        SCOPED_TRACE(text);
        const TQtEditMask mask = TranslateEditMask(QString::fromUtf8(text));
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_EQ(MaskedText(mask, QStringLiteral("as typed")), QStringLiteral("as typed"));
    }
}

} // namespace
} // namespace Tarquil
