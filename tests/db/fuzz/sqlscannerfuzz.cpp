/*
 * Feeds arbitrary bytes, read as UTF-8, to the SQL scanner under three dialects, with and without
 * backslash escapes, and aborts when a rule on spans or quotes is broken.
 */
#include "platform/db/sqlscanner.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace Tarquil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TSqlDialect dialect : { TSqlDialect::MySql, TSqlDialect::SQLite, TSqlDialect::MsSql }) {
        for (const bool backslashes : { false, true }) {
            // The spans follow each other without gaps or overlaps, and none is empty.
            TSqlScanner scanner(sql, dialect, backslashes);
            TSqlSpan kind;
            QStringView text;
            qsizetype at = 0;
            while (scanner.Next(kind, text)) {
                // Comparing addresses also requires each text to be a view into sql itself; an
                // equal copy would abort.
                if (text.isEmpty() || text.data() != sql.constData() + at)
                    abort();
                at += text.size();
            }
            if (at != sql.size())
                abort();
            // The middle is an arbitrary position; the answer must be null or a quote.
            const QChar quote = SqlLiteralQuoteAt(sql, sql.size() / 2, dialect, backslashes);
            if (!quote.isNull() && quote != u'\'' && quote != u'"')
                abort();
        }
        (void)ChangesCharacterSet(sql, dialect == TSqlDialect::MySql);
    }
    return 0;
}
