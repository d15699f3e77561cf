/*
 * Asks for several values in one modal dialog and writes them back once it is accepted.
 * InputQueryMulti checks its arguments, derives the sizes from the dialog font, builds one row per
 * prompt, runs the dialog through Ui().ExecModal and then reads the inputs. The data picks the
 * kind of input: a value with ";" gets a combo box, which ComboEntries fills and ComboResult reads
 * back, and other values get a line edit, masked if the prompt asks for it.
 */
#include "inputquerymulti.h"

#include "expr/mysys.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/uiservices.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace Tarquil {

namespace {

// Masked inputs echo "*".
class TMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

int MulDiv(int a, int b, int c)
{
    // a * b / c rounded to the nearest integer, halves up, for non-negative input: 50 * 7 / 4 =
    // 87.5 is computed as (700 + 4) / 8 = 88. The product is formed in 64 bits so that it does not
    // overflow int.
    return int((qint64(a) * b * 2 + c) / (qint64(c) * 2));
}

bool IsMasked(const QString& prompt)
{
    // A lone control character does not count as a mask mark, since Shown would have nothing left
    // to display.
    return prompt.size() >= 2 && prompt.at(0).unicode() < 32;
}

QString Shown(const QString& prompt)
{
    return IsMasked(prompt) ? prompt.mid(1) : prompt;
}

// Every non-empty token, then one empty entry.
QStringList ComboEntries(const QString& value, QString* first)
{
    QStringList entries;
    int pos = 1;
    *first = GetToken(value, QStringLiteral(";"), pos);
    if (!first->isEmpty())
        entries.append(*first);
    // Relies on GetToken to move pos on and to leave it at zero or below after the last token. The
    // first token is handed out even when empty, because it becomes the edit text, while the list
    // itself skips empty tokens.
    while (pos > 0) {
        const QString token = GetToken(value, QStringLiteral(";"), pos);
        if (!token.isEmpty())
            entries.append(token);
    }
    entries.append(QString());
    return entries;
}

QString ComboResult(const QComboBox& combo)
{
    // The current text moves to the front and entries equal to it are not repeated: with "a", "b",
    // "" and the text "b" the result is "b;a;". The empty entry leaves the final ";", so a
    // non-empty text is offered as a drop-down again next time.
    const QString text = combo.currentText();
    QString result = text;
    for (int i = 0; i < combo.count(); ++i) {
        if (combo.itemText(i) != text) {
            result += u';';
            result += combo.itemText(i);
        }
    }
    return result;
}

} // namespace

bool InputQueryMulti(const QString& caption, const QStringList& prompts, QStringList& values)
{
    // values is indexed once per prompt below; surplus values are left alone.
    if (values.size() < prompts.size())
        throw EInvalidOperation(QStringLiteral("Length of value array must be >= length of prompt array"));
    if (prompts.isEmpty())
        throw EInvalidOperation(QStringLiteral("Prompt array must not be empty"));

    TMaskStyle maskStyle; // outlives the dialog that uses it
    QDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const QFontMetrics metrics(dialog.font());
    // The average width of the 52 letters, at least 1. Together with the font height it scales
    // sizes given in dialog units, four to a character width and eight to its height.
    const int dux = qMax(1,
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
            / 52);
    const int duy = metrics.height();
    int maxPromptWidth = 0;
    for (const QString& prompt : prompts)
        maxPromptWidth = qMax(maxPromptWidth, metrics.horizontalAdvance(Shown(prompt)));
    maxPromptWidth += dux;
    // With dux 7 and maxPromptWidth 100 this is 280 * 7 / 4 = 490; the margin is 14, and the input
    // gets 490 - 114 - 14 = 362.
    const int clientWidth = MulDiv(maxPromptWidth + 180, dux, 4);
    const int margin = MulDiv(8, dux, 4);
    const int inputWidth = qMax(50, clientWidth - (margin + maxPromptWidth) - margin);

    auto* outer = new QVBoxLayout(&dialog);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(margin, MulDiv(8, duy, 8) + 15, margin, 13);
    outer->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(5 + 15);
    outer->addLayout(grid);

    // For each row exactly one of edits[i] and combos[i] is set, and the loop that reads the
    // results relies on it. The dialog owns the widgets.
    std::vector<QLineEdit*> edits(size_t(prompts.size()), nullptr);
    std::vector<QComboBox*> combos(size_t(prompts.size()), nullptr);
    for (int i = 0; i < prompts.size(); ++i) {
        auto* label = new QLabel(Shown(prompts[i]), &dialog);
        label->setWordWrap(true);
        label->setFixedWidth(maxPromptWidth);
        const QString& value = values[i];
        QWidget* input;
        if (value.contains(u';')) {
            auto* combo = new QComboBox(&dialog);
            combo->setEditable(true);
            // Enter must not add typed text to the list, because ComboResult returns the list
            // entries too.
            combo->setInsertPolicy(QComboBox::NoInsert);
            QString first;
            combo->addItems(ComboEntries(value, &first));
            combo->lineEdit()->setMaxLength(255);
            // addItems makes the first entry current, which is not the first token when that token
            // is empty.
            combo->setEditText(first);
            combos[size_t(i)] = combo;
            input = combo;
        } else {
            auto* edit = new QLineEdit(&dialog);
            // Never cut a longer value that is offered.
            edit->setMaxLength(qMax(255, int(value.size())));
            if (IsMasked(prompts[i])) {
                // The style only supplies the echo character; the Password echo mode is what makes
                // the edit use it.
                edit->setStyle(&maskStyle);
                edit->setEchoMode(QLineEdit::Password);
            }
            edit->setText(value);
            edit->selectAll();
            edits[size_t(i)] = edit;
            input = edit;
        }
        input->setFixedWidth(inputWidth);
        label->setBuddy(input);
        grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(input, i, 1);
    }

    outer->addSpacing(10 + 15);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(margin);
    buttons->addStretch();
    auto* connect = new QPushButton(QStringLiteral("Connect"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    for (QPushButton* button : { connect, cancel })
        button->setMinimumSize(MulDiv(50, dux, 4), MulDiv(14, duy, 8));
    // Enter in an input then acts as "Connect".
    connect->setDefault(true);
    QObject::connect(connect, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(connect);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    // Nothing has been written to values up to here, so this return leaves them as they were.
    if (Ui().ExecModal(dialog) != QDialog::Accepted)
        return false;
    for (int i = 0; i < prompts.size(); ++i)
        values[i] = edits[size_t(i)] ? edits[size_t(i)]->text() : ComboResult(*combos[size_t(i)]);
    return true;
}

} // namespace Tarquil
