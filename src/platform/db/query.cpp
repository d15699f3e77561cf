/*
 * Runs an SQL text on the dataset's connection and works out, from the text alone, which table a
 * SELECT reads. RunSelect and ExecSQL both go through Execute, which sends the text as it stands
 * or binds FParams by position. Before an open, PrepareOpen passes on the name that SingleTableOf
 * finds in the token list of Tokenize; the name is empty unless the text has the shape of a plain
 * one-table SELECT.
 */
#include "query.h"

#include "connection.h"
#include "platform/rtl/exceptions.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace Tarquil {

void TQuery::SetSQL(const QString& text)
{
    // An open result belongs to the old text, so it is closed first. The field definitions are
    // dropped even when the new text equals the old one.
    if (Active())
        Close();
    FSQL = text;
    InvalidateFieldDefs();
}

void TQuery::SetParamCheck(bool value)
{
    CheckInactive();
    FParamCheck = value;
}

namespace {

QVariant ParamVariant(const Value& value)
{
    switch (value.Kind()) {
    case varEmpty:
    case varNull:
        // Empty and null both bind as a null of string type, which is not the same as an empty
        // string.
        return QVariant(QMetaType::fromType<QString>());
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return QVariant(qlonglong(value.AsInt64()));
    case varBoolean:
        return QVariant(value.AsBoolean() ? 1 : 0);
    case varSingle:
    case varDouble:
    case varFMTBcd:
        return QVariant(value.AsDouble());
    case varCurrency:
        // Currency is bound as its text, so it does not pass through a binary fraction here.
        return QVariant(value.AsString());
    default:
        return QVariant(value.AsString());
    }
}

} // namespace

void TQuery::Execute(QSqlQuery& query)
{
    TConnection* connection = RequireConnection();
    // FParams is ignored on this path, even when it holds values.
    if (!FParamCheck) {
        connection->Execute(query, FSQL);
        return;
    }
    // The values keep the order of FParams: the first "?" takes the first entry.
    QVariantList values;
    for (const Value& value : FParams)
        values << ParamVariant(value);
    connection->ExecutePrepared(query, FSQL, values);
}

void TQuery::RunSelect(QSqlQuery& query)
{
    Execute(query);
}

void TQuery::ExecSQL()
{
    TConnection* connection = RequireConnection();
    QSqlQuery query(connection->Database());
    // Qt wants this set before the statement runs.
    query.setForwardOnly(true);
    Execute(query);
    // When Execute throws, the count of the previous statement stays. Qt reports -1 when the
    // number cannot be determined.
    FRowsAffected = query.numRowsAffected();
}

void TQuery::PrepareOpen()
{
    SetUpdateTable(SingleTableOf(FSQL));
}

namespace {

// A small SQL tokenizer: words, quoted names and literals, and single punctuation characters.
struct TToken {
    enum Kind { Word, Quoted, Literal, Punct } Type;
    QString Text;
};

// Quoted tokens lose their quotes: 'a''b' becomes the Literal a'b. A dot is a token of its own, so
// db.t gives three tokens. Blanks and comments give none, and an unclosed quote or block comment
// runs to the end of the text.
std::vector<TToken> Tokenize(const QString& sql)
{
    std::vector<TToken> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString text;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // A doubled closing quote stands for one such character inside the text; a "]"
                    // closes at once.
                    if (i + 1 < n && sql[i + 1] == close && close != u']') {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (sql[i] == u'\\' && c == u'\'' && i + 1 < n) {
                    text += sql[i + 1];
                    i += 2;
                    continue;
                }
                text += sql[i++];
            }
            tokens.push_back({ c == u'\'' ? TToken::Literal : TToken::Quoted, text });
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@') {
            const qsizetype start = i;
            while (i < n
                && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'$' || sql[i] == u'#'
                    || sql[i] == u'@'))
                ++i;
            tokens.push_back({ TToken::Word, sql.mid(start, i - start) });
        } else {
            tokens.push_back({ TToken::Punct, QString(c) });
            ++i;
        }
    }
    return tokens;
}

// Quoted tokens never match, so a column written as "from" is not taken for the keyword.
bool IsWord(const TToken& token, const char* word)
{
    return token.Type == TToken::Word && token.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

// "SELECT a FROM db.t x WHERE a = 1" gives db.t: the name parts are joined, x is passed over as
// the alias, and WHERE is an accepted clause. "SELECT a FROM t1, t2" gives an empty name, because
// a comma follows the first table.
QString TQuery::SingleTableOf(const QString& sql)
{
    const std::vector<TToken> tokens = Tokenize(sql);
    if (tokens.empty() || !IsWord(tokens.front(), "SELECT"))
        return QString();
    int depth = 0;
    // Zero can stand for "not found yet", since token 0 is SELECT.
    size_t from = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (t.Type == TToken::Punct && t.Text == u"(")
            ++depth;
        else if (t.Type == TToken::Punct && t.Text == u")")
            --depth;
        // Only the outer level is judged: a subquery in parentheses may have a FROM or JOIN of its
        // own.
        if (depth != 0)
            continue;
        for (const char* word :
            { "UNION", "INTERSECT", "EXCEPT", "JOIN", "GROUP", "HAVING", "DISTINCT", "INTO" })
            if (IsWord(t, word))
                return QString();
        // One closing ";" is accepted; any token after it means a further statement.
        if (t.Type == TToken::Punct && t.Text == u";" && i + 1 < tokens.size())
            return QString();
        if (IsWord(t, "FROM") && from == 0)
            from = i;
    }
    if (from == 0 || from + 1 >= tokens.size())
        return QString();
    size_t i = from + 1;
    auto isName = [](const TToken& t) { return t.Type == TToken::Word || t.Type == TToken::Quoted; };
    // A derived table starts with "(" and ends the search here.
    if (!isName(tokens[i]))
        return QString();
    QString table = tokens[i].Text;
    ++i;
    while (i + 1 < tokens.size() && tokens[i].Type == TToken::Punct && tokens[i].Text == u"."
        && isName(tokens[i + 1])) {
        table += u'.' + tokens[i + 1].Text;
        i += 2;
    }
    // An optional alias, then the end or a clause that keeps one table.
    if (i < tokens.size() && IsWord(tokens[i], "AS"))
        ++i;
    if (i < tokens.size() && isName(tokens[i])) {
        bool clause = false;
        // WITH is listed so that it is not taken for an alias. The final list lacks it, so a table
        // followed by WITH still gives an empty name.
        for (const char* word : { "WHERE", "ORDER", "LIMIT", "FOR", "LOCK", "WITH", "OFFSET" })
            clause = clause || IsWord(tokens[i], word);
        if (!clause)
            ++i;
    }
    if (i >= tokens.size())
        return table;
    const TToken& next = tokens[i];
    if (next.Type == TToken::Punct && next.Text == u";")
        return table;
    for (const char* word : { "WHERE", "ORDER", "LIMIT", "FOR", "LOCK", "OFFSET" })
        if (IsWord(next, word))
            return table;
    return QString();
}

} // namespace Tarquil
