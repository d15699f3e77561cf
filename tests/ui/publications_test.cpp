#include "platform/ui/color.h"
#include "platform/ui/propertybridge.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

QVariant Read(QObject* object, const char* name)
{
    const auto property = FindPublishedProperty(object, QString::fromLatin1(name));
    return property ? property->Read(object) : QVariant();
}

bool Write(QObject* object, const char* name, const QVariant& value)
{
    const auto property = FindPublishedProperty(object, QString::fromLatin1(name));
    return property && property->Write && property->Write(object, value);
}

TEST(Publications, VisibleAndEnabledAreTheWidgetsOwnFlags)
{
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* shown = new QLabel(panel);
    auto* hidden = new QLabel(panel);
    hidden->hide();
    // Before the window is shown, its controls count as visible; the window does not.
    EXPECT_EQ(Read(shown, "Visible").toInt(), 1);
    EXPECT_EQ(Read(hidden, "Visible").toInt(), 0);
    EXPECT_EQ(Read(&window, "Visible").toInt(), 0);
    panel->setEnabled(false);
    EXPECT_EQ(Read(shown, "Enabled").toInt(), 1);
    EXPECT_EQ(Read(panel, "Enabled").toInt(), 0);
    ASSERT_TRUE(Write(hidden, "Visible", 1));
    ASSERT_TRUE(Write(shown, "Enabled", 0));
    EXPECT_FALSE(hidden->isHidden());
    EXPECT_FALSE(shown->isEnabled());
    ASSERT_TRUE(Write(shown, "Left", 40));
    ASSERT_TRUE(Write(shown, "Height", 30));
    EXPECT_EQ(shown->geometry().left(), 40);
    EXPECT_EQ(shown->height(), 30);
}

TEST(Publications, LabelsTakeTheirCaptionColourAndAlignment)
{
    QLabel label(QStringLiteral("ab"));
    label.adjustSize();
    const int narrow = label.width();
    ASSERT_TRUE(Write(&label, "Caption", QStringLiteral("a far longer caption")));
    EXPECT_GT(label.width(), narrow);
    // 0x0080FF: red 255, green 128, blue 0.
    ASSERT_TRUE(Write(&label, "Color", 0x0080FF));
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_TRUE(label.autoFillBackground());
    EXPECT_EQ(Read(&label, "Color").toInt(), 0x0080FF);
    // A system colour (outside 0..0xFFFFFF) leaves the label's own.
    ASSERT_TRUE(Write(&label, "Color", int(0x8000000F)));
    EXPECT_EQ(Read(&label, "Color").toInt(), 0x0080FF);
    for (int alignment : { 1, 2, 0 }) {
        ASSERT_TRUE(Write(&label, "Alignment", alignment));
        EXPECT_EQ(Read(&label, "Alignment").toInt(), alignment);
    }
    // A label has no text, an edit no caption.
    EXPECT_FALSE(FindPublishedProperty(&label, QStringLiteral("Text")));
    QLineEdit edit;
    EXPECT_FALSE(FindPublishedProperty(&edit, QStringLiteral("Caption")));
}

TEST(Publications, FontIsAReadOnlyObjectOfTheWidgetsFont)
{
    QLabel label;
    QFont font(QStringLiteral("Sans"), 14);
    label.setFont(font);
    QPalette colours = label.palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label.setPalette(colours);
    auto* proxy = Read(&label, "Font").value<QObject*>();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(Read(&label, "Font").value<QObject*>(), proxy) << "one proxy per widget";
    EXPECT_EQ(Read(proxy, "Size").toInt(), 14);
    EXPECT_EQ(Read(proxy, "Name").toString(), label.font().family());
    EXPECT_EQ(Read(proxy, "Color").toInt(), 0xFF0000);
    EXPECT_FALSE(Write(proxy, "Size", 20));
    // It reads the font as it is when asked.
    font.setPointSize(9);
    label.setFont(font);
    EXPECT_EQ(Read(proxy, "Size").toInt(), 9);
    EXPECT_TRUE(proxy->objectName().isEmpty());
}

TEST(Publications, AModalResultEndsTheDialogAfterTheClickHandlers)
{
    QDialog dialog;
    auto* button = new QPushButton(QStringLiteral("Yes"), &dialog);
    bool visibleInHandler = false;
    QObject::connect(button, &QPushButton::clicked, [&] { visibleInHandler = dialog.isVisible(); });
    dialog.show();
    ASSERT_TRUE(Write(button, "ModalResult", 6));
    ASSERT_TRUE(Write(button, "ModalResult", 7)); // the last one counts, one close per click
    button->click();
    EXPECT_TRUE(visibleInHandler);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 7);
    EXPECT_EQ(Read(button, "ModalResult").toInt(), 7);
    // 0 leaves the dialog open.
    dialog.show();
    ASSERT_TRUE(Write(button, "ModalResult", 0));
    button->click();
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
