#pragma once

#include <QString>
#include <QStringList>

namespace Tarquil {

// A modal dialog with one labelled input per prompt, through UiServices. True on "Connect": then
// values[i] holds the result of prompt i; false on "Cancel" or close, values unchanged.
// A prompt of two or more characters starting with a character below 32 is shown without it and
// masks its input with "*". A value holding ";" is offered as an editable drop-down of its tokens,
// and its result is the text followed by ";" and each other entry.
// EInvalidOperation, before anything is shown, when there are fewer values than prompts or no prompt.
bool InputQueryMulti(const QString& caption, const QStringList& prompts, QStringList& values);

} // namespace Tarquil
