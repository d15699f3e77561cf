#pragma once

#include "platform/rtl/stringlist.h"

#include <QString>

#include <optional>

namespace Tarquil {

// The section index of an HTML template: `TPS` the template text, `TPL` its Name=Value lines of
// section names and 1-based positions in `TPS`, from ".prefix=1" (the start) to ".suffix=" (the
// end without trailing white space).
struct TTemplateIndex {
    TStringList TPL;
    QString TPS;

    // Indexes the markers of `text` afresh; `TPS` is left as it is.
    void Index(const QString& text);
    // The raw text of a section (".prefix", ".suffix", name + ".prefix", name + ".suffix", or a
    // plain name); none when the index does not name it.
    std::optional<QString> Find(const QString& name) const;
};

} // namespace Tarquil
