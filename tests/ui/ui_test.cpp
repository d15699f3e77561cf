#include "platform/rtl/exceptions.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/guarded.h"
#include "platform/ui/propertybridge.h"
#include "platform/ui/scripteduiservices.h"
#include "testcontrols.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Tarquil;

namespace {

TEST(Guarded, SwallowsTheSilentAbortAndShowsEverythingElse)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    // Five of the calls below throw, but this one must leave no trace, so the log holds four
    // entries and its first belongs to the conversion error.
    guarded([] { Abort(); });
    guarded([] { throw EConvertError("'x' is not a valid integer value"); });
    guarded([] { throw std::runtime_error("plain"); });
    guarded([] { throw 42; });
    // The second argument is the result when the function throws: -1 here. On the next line
    // nothing throws, so the function's own 7 comes back and the fallback is ignored.
    EXPECT_EQ(guarded([]() -> int { throw EDatabaseError("gone"); }, -1), -1);
    EXPECT_EQ(guarded([] { return 7; }, -1), 7);
    ASSERT_EQ(ui.Shown().size(), 4);
    EXPECT_EQ(ui.Shown()[0].Kind, "error");
    EXPECT_EQ(ui.Shown()[0].Text, "'x' is not a valid integer value");
    EXPECT_EQ(ui.Shown()[1].Text, "plain");
    EXPECT_EQ(ui.Shown()[2].Text, "Unknown error");
    EXPECT_EQ(ui.Shown()[3].Text, "gone");
}

TEST(ScriptedUiServices, AnswersFromTheScriptAndRecordsWhatWasShown)
{
    TScriptedUiServices ui;
    {
        TUiServicesScope scope(ui);
        EXPECT_EQ(&Ui(), &ui);
        // The queue is Yes, No, "typed", No. ShowMessage takes nothing from it, the two Confirm
        // calls take the first two answers, and the two InputQuery calls take the rest.
        ui.AnswerYes();
        ui.AnswerNo();
        ui.AnswerText("typed");
        ui.AnswerNo();
        Ui().ShowMessage("hello");
        EXPECT_TRUE(Ui().Confirm("sure?"));
        EXPECT_FALSE(Ui().Confirm("really?"));
        QString value = "default";
        EXPECT_TRUE(Ui().InputQuery("Prompt", "name", value));
        EXPECT_EQ(value, "typed");
        // A No cancels the prompt: the call returns false and leaves the caller's text as it was.
        EXPECT_FALSE(Ui().InputQuery("Prompt", "again", value));
        EXPECT_EQ(value, "typed");
        EXPECT_FALSE(Ui().Confirm("unscripted")); // nothing left: No
        QString file = "start";
        // With the queue empty this counts as cancelled too, and the file name passed in stays
        // untouched.
        EXPECT_FALSE(Ui().OpenFileName(file));
        EXPECT_EQ(file, "start");
    }
    // The scope has ended, so Ui() no longer leads to the script, though its log can still be
    // read.
    EXPECT_NE(&Ui(), &ui);
    EXPECT_EQ(ui.AnswersLeft(), 0);
    // One message, two questions, two inputs, the unscripted question and the file prompt make
    // seven. Prompts are logged even when no answer was left for them.
    ASSERT_EQ(ui.Shown().size(), 7);
    EXPECT_EQ(ui.Shown()[0].Kind, "message");
    EXPECT_EQ(ui.Shown()[3].Kind, "input");
    EXPECT_EQ(ui.Shown()[3].Caption, "Prompt");
    EXPECT_EQ(ui.Shown()[3].Text, "name");
    // The log keeps the text the prompt started with, not the "typed" that replaced it.
    EXPECT_EQ(ui.Shown()[3].Value, "default");
    EXPECT_EQ(ui.Shown()[6].Kind, "open");
}

TEST(ScriptedUiServices, DrivesADialogThroughItsButtons)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    QDialog dialog;
    dialog.setWindowTitle("Card");
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // The script only clicks buttons, so the result of the dialog comes from these connections, as
    // it would for a user.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    bool wasVisible = false;
    // The handler runs while the dialog is open, which wasVisible proves. The captured locals must
    // live until ExecModal() has called it.
    ui.AnswerDialog([&](QDialog& d) {
        wasVisible = d.isVisible();
        cancel->click();
    });
    ui.AnswerDialog([&](QDialog&) { ok->click(); });
    ui.AnswerDialog([](QDialog&) {}); // left open: accepted
    // The four runs reuse one dialog and take the handlers in the order they were queued: cancel,
    // OK, the one that does nothing, then none.
    EXPECT_EQ(Ui().ExecModal(dialog), QDialog::Rejected);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(Ui().ExecModal(dialog), QDialog::Accepted);
    EXPECT_EQ(Ui().ExecModal(dialog), QDialog::Accepted);
    EXPECT_EQ(Ui().ExecModal(dialog), QDialog::Rejected); // no answer left
    EXPECT_EQ(ui.Shown()[0].Caption, "Card");
}

TEST(QtUiServices, ShowsRealMessageBoxes)
{
    TQtUiServices qt;
    QString seen;
    // Confirm() blocks in an event loop of its own, so the click has to be scheduled before the
    // call. The timer fires inside that loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(qt.Confirm("Delete the record?"));
    EXPECT_EQ(seen, "Delete the record?");
    // Closing the box without pressing a button must count as No.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(qt.Confirm("closed"));
}

TEST(PropertyBridge, FindsPublishedPropertiesWithoutLetterCase)
{
    TTestDbEdit edit;
    const QList<QPair<const char*, TPropKind>> kinds = {
        { "datasource", TPropKind::Object },
        { "DATAFIELD", TPropKind::String },
        { "tag", TPropKind::Integer },
        { "Flat", TPropKind::Enumeration },
        { "big", TPropKind::Int64 },
        { "RATIO", TPropKind::Float },
    };
    for (const auto& [name, kind] : kinds) {
        const auto property = FindPublishedProperty(&edit, name);
        ASSERT_TRUE(property) << name;
        EXPECT_EQ(property->Kind, kind) << name;
    }
    EXPECT_FALSE(FindPublishedProperty(&edit, "Big")->Write); // read-only
    const auto tag = FindPublishedProperty(&edit, "TAG");
    ASSERT_TRUE(tag->Write(&edit, 12));
    EXPECT_EQ(tag->Read(&edit).toInt(), 12);
    // An object property takes only objects of its class.
    const auto partner = FindPublishedProperty(&edit, "partner");
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->Kind, TPropKind::Object);
    QLabel label;
    QObject other;
    EXPECT_TRUE(partner->Write(&edit, QVariant::fromValue<QObject*>(&label)));
    EXPECT_EQ(edit.Partner(), &label);
    EXPECT_FALSE(partner->Write(&edit, QVariant::fromValue<QObject*>(&other)));
    EXPECT_EQ(edit.Partner(), &label);
    // Qt's own properties are not published unless registered.
    EXPECT_FALSE(FindPublishedProperty(&edit, "toolTip"));
    EXPECT_FALSE(FindPublishedProperty(&edit, "maxLength"));
    EXPECT_FALSE(FindPublishedProperty(&edit, ""));
    EXPECT_FALSE(FindPublishedProperty(nullptr, "Tag"));
}

TEST(PropertyBridge, RegisteredPropertiesReachDerivedClasses)
{
    // The entry is tied to QLabel's meta-object, so TTestDbText finds it by inheritance and
    // QLineEdit does not. Both functions use the cast result unchecked and so depend on being
    // called with a QLabel. Nothing in this test takes the registration back.
    RegisterPublishedProperty(QLabel::staticMetaObject,
        { "Caption", TPropKind::String,
            [](const QObject* o) { return QVariant(qobject_cast<const QLabel*>(o)->text()); },
            [](QObject* o, const QVariant& v) {
                qobject_cast<QLabel*>(o)->setText(v.toString());
                return true;
            } });
    TTestDbText label;
    const auto caption = FindPublishedProperty(&label, "caption");
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->Write(&label, QString("Amount")));
    EXPECT_EQ(label.text(), "Amount");
    // A registered entry adds to the properties a class declares itself; it does not hide them.
    EXPECT_TRUE(FindPublishedProperty(&label, "DataField"));
    QLineEdit plain;
    EXPECT_FALSE(FindPublishedProperty(&plain, "Caption"));
}

TEST(PropertyBridge, WindowedControls)
{
    QObject object;
    QLineEdit edit;
    QLabel label;
    TTestDbText dbText;
    TTestPainted painted;
    TTestWindowedLabel windowedLabel;
    // Null and objects that are not widgets are never windowed. A line edit is and a label is not,
    // unless the "Windowed" class info says otherwise: it turns the painted widget off and the
    // last label on.
    EXPECT_FALSE(IsWindowedControl(nullptr));
    EXPECT_FALSE(IsWindowedControl(&object));
    EXPECT_TRUE(IsWindowedControl(&edit));
    EXPECT_FALSE(IsWindowedControl(&label));
    EXPECT_FALSE(IsWindowedControl(&dbText));
    EXPECT_FALSE(IsWindowedControl(&painted));
    EXPECT_TRUE(IsWindowedControl(&windowedLabel));
}

TEST(ComponentRegistry, FindsFormsAndTheirComponentsByName)
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName("Form1");
    // Left without a name on purpose: the search for Edit1 has to pass through it to the widgets
    // below.
    auto* panel = new QWidget(form.get());
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("Edit1");
    auto* child = new QWidget(form.get()); // another registered form inside this one
    child->setObjectName("Child");
    auto* hidden = new QLineEdit(child);
    hidden->setObjectName("Hidden");
    QObject dm;
    dm.setObjectName("DM");
    RegisterApplicationComponent(form.get());
    RegisterApplicationComponent(child);
    RegisterApplicationComponent(&dm);
    RegisterApplicationComponent(&dm); // once only

    EXPECT_EQ(FindApplicationComponent("form1"), form.get());
    EXPECT_EQ(FindApplicationComponent("dm"), &dm);
    EXPECT_EQ(FindApplicationComponent(""), nullptr);
    EXPECT_EQ(FindOwnedComponent(form.get(), "EDIT1"), edit);
    EXPECT_EQ(FindOwnedComponent(form.get(), "child"), child);
    // The search finds Child itself but does not go inside it, because Child is registered in its
    // own right. Hidden is therefore reached only by starting from Child.
    EXPECT_EQ(FindOwnedComponent(form.get(), "Hidden"), nullptr);
    EXPECT_EQ(FindOwnedComponent(child, "hidden"), hidden);
    EXPECT_EQ(FindOwnedComponent(form.get(), ""), nullptr);

    // Deleting the form deletes Child with it, as Qt parents do, and both must drop out of the
    // registry without being unregistered.
    form.reset();
    EXPECT_EQ(FindApplicationComponent("Form1"), nullptr);
    EXPECT_EQ(FindApplicationComponent("Child"), nullptr);
    // One call is enough although DM was registered twice, which shows that the second
    // registration added nothing.
    UnregisterApplicationComponent(&dm);
    EXPECT_EQ(FindApplicationComponent("DM"), nullptr);
}

} // namespace
