/*
 * Compiles a filter text into a tree of nodes and tests cached records against it. TParser reads
 * tokens one ahead and builds the tree, converting constants to the field's type where it can, so
 * that evaluation compares cells directly. TFilterExpression owns the tree: Matches evaluates it
 * for one row, while Select narrows a list of rows, a column at a time where a node allows it.
 * Both use logic with an unknown state for nulls and must agree on the rows they accept. The
 * functions at the end write conditions in the same grammar.
 */
#include "filter.h"

#include "dataset.h"
#include "field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Tarquil {

namespace {

enum TOp : uint8_t { opEq, opNe, opLt, opGt, opLe, opGe };

// The operator for swapped operands: 5 < F is the same as F > 5. Equality and inequality read the
// same both ways.
TOp Flip(TOp op)
{
    switch (op) {
    case opLt:
        return opGt;
    case opGt:
        return opLt;
    case opLe:
        return opGe;
    case opGe:
        return opLe;
    default:
        return op;
    }
}

template <typename T> bool Holds(TOp op, const T& a, const T& b)
{
    switch (op) {
    case opEq:
        return a == b;
    case opNe:
        return a != b;
    case opLt:
        return a < b;
    case opGt:
        return a > b;
    case opLe:
        return a <= b;
    case opGe:
        return a >= b;
    }
    return false;
}

// Applies the operator to a three-way comparison result: with order -1, opLe asks whether -1 <= 0
// and holds.
bool HoldsOrder(TOp op, int order)
{
    return Holds(op, order, 0);
}

// % any run, _ any one character; the pattern's last % is the only backtracking point.
template <typename View> bool LikeMatch(View text, QStringView pattern, bool caseless)
{
    auto same = [caseless](QChar a, QChar b) {
        return a == b || (caseless && a.toCaseFolded() == b.toCaseFolded());
    };
    // starP is the last % seen, starT the text position where the part after it was last tried.
    // For "abcbd" and "a%bd", "b" matches at 1 but "c" is not "d", so the part after % is tried
    // again at 2, then at 3, where "bd" fits.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a % in the pattern is a wildcard even where the
        // text itself holds a %.
        if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == u'_' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Lets the last % take one more character and tries the rest of the pattern again from
            // there.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // A % left at the end matches an empty run, so "ab%" accepts "ab".
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

// Comparing with a null gives tUnknown, and NOT leaves it unknown. A row where F is null is
// therefore matched by neither F = 1 nor NOT F = 1.
enum TTruth : uint8_t { tFalse, tTrue, tUnknown };

} // namespace

// One condition or connective. And and Or use both children, Not only A. K decides which of the
// other members count, and some change their meaning with it.
struct TFilterExpression::TNode {
    enum Kind : uint8_t { And, Or, Not, CmpInt, CmpReal, CmpText, CmpGeneric, IsNull, Like, Constant } K;
    TOp Op = opEq;
    // NOT LIKE, IS NOT NULL; for CmpReal over an integer cell: the cell is currency raw.
    bool Negate = false;
    // CmpText: a prefix match; CmpReal: the cell is an integer (or currency) cell.
    bool Prefix = false;
    bool Caseless = false;
    int Column = -1; // the cache column of a data field; -1: read through the field
    TField* Field = nullptr;
    TField* Other = nullptr; // a field on the right side (generic comparisons)
    // CmpInt: the constant, for currency multiplied by 10000 and for Booleans 0 or 1. Constant: a
    // TTruth value.
    int64_t I = 0;
    double D = 0;
    // CmpText: the text to compare, without the final star for a prefix match. Like: the pattern.
    QString S;
    // The right side of a CmpGeneric node when Other is null.
    Value V;
    std::unique_ptr<TNode> A, B;
};

namespace {

struct TToken {
    enum Kind : uint8_t { End, Name, Text, Number, Op, Open, Close } K = End;
    QString S;
    int Pos = 0; // 1-based
};

// One side of a comparison: a field, the word NULL or a constant. IsText records that the constant
// was quoted, which decides whether it is converted and whether a final star counts.
struct TOperand {
    TField* Field = nullptr;
    Value Constant;
    bool IsText = false;
    bool IsNull = false;
    int Pos = 0;
};

// A recursive descent parser, binding OR loosest, then AND, then NOT. Each Parse method starts at
// the token in FToken and leaves there the first token it did not use.
class TParser {
public:
    TParser(TDataSet* dataSet, const QString& text, TFilterOptions options, std::vector<TField*>& fields)
        : FDataSet(dataSet)
        , FText(text)
        , FOptions(options)
        , FFields(fields)
    {
        // Fills FToken before a Parse method looks at it. A filter that starts with a malformed
        // token already throws here.
        Advance();
    }

    std::unique_ptr<TFilterExpression::TNode> Parse()
    {
        auto node = ParseOr();
        // A complete condition must use up the text: in "A = 1 B = 2" the error points at B.
        if (FToken.K != TToken::End)
            Fail(FToken.Pos, QStringLiteral("unexpected '%1'").arg(FToken.S));
        return node;
    }

private:
    using TNode = TFilterExpression::TNode;
    TDataSet* FDataSet;
    // A reference, like FFields: the text and the field list must outlive the parser. It lives
    // only within the constructor of the expression.
    const QString& FText;
    TFilterOptions FOptions;
    std::vector<TField*>& FFields;
    // The first character not yet read; FToken lies before it.
    qsizetype FAt = 0;
    TToken FToken;
    int FDepth = 0;

    [[noreturn]] void Fail(int pos, const QString& what) const
    {
        throw EDatabaseError(QStringLiteral("Filter \"%1\": %2 at position %3").arg(FText, what).arg(pos));
    }

    // The point is included, so T.F is one name. Names with other characters, such as blanks, have
    // to be written in brackets or double quotes.
    static bool NameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'.' || c == u'@';
    }

    void Advance()
    {
        const qsizetype n = FText.size();
        while (FAt < n && FText[FAt].isSpace())
            ++FAt;
        FToken = TToken();
        // Taken after the blanks are skipped, so messages point at the token itself.
        FToken.Pos = int(FAt) + 1;
        if (FAt >= n)
            return;
        const QChar c = FText[FAt];
        if (c == u'\'') {
            QString text;
            ++FAt;
            for (;;) {
                if (FAt >= n)
                    Fail(FToken.Pos, QStringLiteral("unterminated text"));
                if (FText[FAt] == u'\'') {
                    // Two quotes in a row stand for one inside a text: 'it''s' reads as it's. A
                    // single quote ends the text.
                    if (FAt + 1 < n && FText[FAt + 1] == u'\'') {
                        text += u'\'';
                        FAt += 2;
                        continue;
                    }
                    ++FAt;
                    break;
                }
                text += FText[FAt++];
            }
            FToken.K = TToken::Text;
            FToken.S = text;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            // The name runs to the first closing character and is taken as written; there is no
            // way to escape that character.
            const qsizetype end = FText.indexOf(close, FAt + 1);
            if (end < 0)
                Fail(FToken.Pos, QStringLiteral("unterminated field name"));
            FToken.K = TToken::Name;
            FToken.S = FText.mid(FAt + 1, end - FAt - 1);
            FAt = end + 1;
        } else if (c.isDigit() || (c == u'.' && FAt + 1 < n && FText[FAt + 1].isDigit())) {
            // Numbers are tried before names because digits are name characters too: 1A starts a
            // number, while A1 is a name.
            const qsizetype start = FAt;
            while (FAt < n && FText[FAt].isDigit())
                ++FAt;
            if (FAt < n && FText[FAt] == u'.') {
                ++FAt;
                while (FAt < n && FText[FAt].isDigit())
                    ++FAt;
            }
            if (FAt < n && (FText[FAt] == u'e' || FText[FAt] == u'E')) {
                qsizetype e = FAt + 1;
                if (e < n && (FText[e] == u'+' || FText[e] == u'-'))
                    ++e;
                // The exponent belongs to the number only when a digit follows: "2e5" is one
                // token, while "2e" gives the number 2 and the name e.
                if (e < n && FText[e].isDigit()) {
                    FAt = e;
                    while (FAt < n && FText[FAt].isDigit())
                        ++FAt;
                }
            }
            FToken.K = TToken::Number;
            FToken.S = FText.mid(start, FAt - start);
        } else if (NameChar(c)) {
            const qsizetype start = FAt;
            while (FAt < n && NameChar(FText[FAt]))
                ++FAt;
            FToken.K = TToken::Name;
            FToken.S = FText.mid(start, FAt - start);
        } else if (c == u'(' || c == u')') {
            FToken.K = c == u'(' ? TToken::Open : TToken::Close;
            FToken.S = c;
            ++FAt;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            QString op = c;
            ++FAt;
            // An equals sign joins whatever operator character came first, so "==" is read as one
            // token and then refused by ParseCondition.
            if (FAt < n && (FText[FAt] == u'=' || (c == u'<' && FText[FAt] == u'>'))) {
                op += FText[FAt];
                ++FAt;
            }
            if (op == u"!")
                Fail(FToken.Pos, QStringLiteral("unexpected '!'"));
            FToken.K = TToken::Op;
            FToken.S = op;
        } else if (c == u'-' || c == u'+') {
            // A signed number.
            const qsizetype start = FAt++;
            // The sign must touch the number, so "- 5" is an error. There is no arithmetic in the
            // grammar, hence a sign has no other use.
            if (FAt >= n || !(FText[FAt].isDigit() || FText[FAt] == u'.'))
                Fail(FToken.Pos, QStringLiteral("unexpected '%1'").arg(c));
            Advance();
            if (FToken.K != TToken::Number)
                Fail(int(start) + 1, QStringLiteral("number expected"));
            // The nested call set the position to the first digit; messages should point at the
            // sign.
            FToken.Pos = int(start) + 1;
            if (c == u'-')
                FToken.S.prepend(u'-');
        } else {
            Fail(FToken.Pos, QStringLiteral("unexpected '%1'").arg(c));
        }
    }

    // Keywords have no token kind of their own; they are names compared without regard to case.
    bool IsWord(const char* word) const
    {
        return FToken.K == TToken::Name && FToken.S.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Counts open parentheses and NOTs, which make the parser call itself. Past 200 the filter
    // gets an error instead of using up the stack. Each call is matched by a decrement once the
    // nested part is parsed.
    void Enter()
    {
        if (++FDepth > 200)
            Fail(FToken.Pos, QStringLiteral("nesting too deep"));
    }

    std::unique_ptr<TNode> Binary(TNode::Kind kind, std::unique_ptr<TNode> a, std::unique_ptr<TNode> b)
    {
        auto node = std::make_unique<TNode>();
        node->K = kind;
        node->A = std::move(a);
        node->B = std::move(b);
        return node;
    }

    // Joins from the left, so A OR B OR C is (A OR B) OR C. As each side is a whole AND chain, A
    // OR B AND C means A OR (B AND C).
    std::unique_ptr<TNode> ParseOr()
    {
        auto node = ParseAnd();
        while (IsWord("OR")) {
            Advance();
            node = Binary(TNode::Or, std::move(node), ParseAnd());
        }
        return node;
    }

    std::unique_ptr<TNode> ParseAnd()
    {
        auto node = ParseNot();
        while (IsWord("AND")) {
            Advance();
            node = Binary(TNode::And, std::move(node), ParseNot());
        }
        return node;
    }

    std::unique_ptr<TNode> ParseNot()
    {
        if (IsWord("NOT")) {
            Enter();
            Advance();
            // NOT covers only the next condition, so NOT A AND B means (NOT A) AND B. Calling
            // itself allows repeated NOTs.
            auto node = Binary(TNode::Not, ParseNot(), nullptr);
            --FDepth;
            return node;
        }
        return ParseCondition();
    }

    TOperand ParseOperand()
    {
        TOperand operand;
        operand.Pos = FToken.Pos;
        switch (FToken.K) {
        case TToken::Text:
            operand.Constant = Value(FToken.S);
            operand.IsText = true;
            break;
        case TToken::Number: {
            const QString& s = FToken.S;
            bool ok = false;
            // Whole numbers that fit in 64 bits stay exact integers. The rest become doubles: 5 is
            // an integer, but 5.0 and 1e3 are not. Compare picks the node kind by this difference.
            const qlonglong whole = s.toLongLong(&ok);
            if (ok) {
                operand.Constant = Value(int64_t(whole));
            } else {
                const double d = s.toDouble(&ok); // always with "." as the decimal point
                if (!ok || !std::isfinite(d))
                    Fail(operand.Pos, QStringLiteral("invalid number '%1'").arg(s));
                operand.Constant = Value(d);
            }
            break;
        }
        case TToken::Name:
            if (IsWord("NULL")) {
                operand.IsNull = true;
            } else if (IsWord("TRUE") || IsWord("FALSE")) {
                operand.Constant = Value(IsWord("TRUE"));
            } else {
                TField* field = FDataSet->FindField(FToken.S);
                if (!field)
                    Fail(operand.Pos, QStringLiteral("Field '%1' not found").arg(FToken.S));
                operand.Field = field;
                // A field is listed once, however often the filter names it.
                if (std::find(FFields.begin(), FFields.end(), field) == FFields.end())
                    FFields.push_back(field);
            }
            break;
        case TToken::End:
            Fail(operand.Pos, QStringLiteral("a value expected"));
        default:
            Fail(operand.Pos, QStringLiteral("unexpected '%1'").arg(FToken.S));
        }
        // The token is passed only now, because the cases above still read it.
        Advance();
        return operand;
    }

    std::unique_ptr<TNode> ParseCondition()
    {
        // A parenthesis encloses a condition, not an operand, so "(A) = 1" is not accepted.
        if (FToken.K == TToken::Open) {
            Enter();
            Advance();
            auto node = ParseOr();
            if (FToken.K != TToken::Close)
                Fail(FToken.Pos, QStringLiteral("')' expected"));
            Advance();
            --FDepth;
            return node;
        }
        const TOperand left = ParseOperand();
        if (IsWord("IS")) {
            Advance();
            bool negate = false;
            if (IsWord("NOT")) {
                negate = true;
                Advance();
            }
            if (!IsWord("NULL"))
                Fail(FToken.Pos, QStringLiteral("NULL expected"));
            Advance();
            return NullTest(left, negate);
        }
        bool notLike = false;
        // After an operand, NOT can only introduce LIKE; a NOT before the whole condition was
        // taken by ParseNot.
        if (IsWord("NOT")) {
            Advance();
            if (!IsWord("LIKE"))
                Fail(FToken.Pos, QStringLiteral("LIKE expected"));
            notLike = true;
        }
        if (IsWord("LIKE")) {
            Advance();
            const TOperand pattern = ParseOperand();
            if (!left.Field || pattern.Field || pattern.IsNull)
                Fail(left.Pos, QStringLiteral("LIKE needs a field and a text"));
            auto node = std::make_unique<TNode>();
            node->K = TNode::Like;
            node->Negate = notLike;
            node->Field = left.Field;
            node->Column = DataColumn(left.Field);
            node->S = pattern.Constant.AsString();
            node->Caseless = (FOptions & foCaseInsensitive) != 0;
            return node;
        }
        if (FToken.K != TToken::Op) {
            // A lone Boolean field or constant is a condition of its own.
            if (left.Field && left.Field->DataType() == ftBoolean) {
                // A lone field F is built as F = TRUE, so a null in it gives unknown just as the
                // written comparison does.
                TOperand yes;
                yes.Constant = Value(true);
                return Compare(left, opEq, yes);
            }
            if (!left.Field && left.Constant.Kind() == varBoolean) {
                auto node = std::make_unique<TNode>();
                node->K = TNode::Constant;
                node->I = left.Constant.AsBoolean() ? tTrue : tFalse;
                return node;
            }
            Fail(FToken.Pos,
                FToken.K == TToken::End ? QStringLiteral("a comparison expected")
                                        : QStringLiteral("unexpected '%1'").arg(FToken.S));
        }
        const QString opText = FToken.S;
        TOp op = opEq;
        if (opText == u"=")
            op = opEq;
        else if (opText == u"<>" || opText == u"!=")
            op = opNe;
        else if (opText == u"<")
            op = opLt;
        else if (opText == u">")
            op = opGt;
        else if (opText == u"<=")
            op = opLe;
        else if (opText == u">=")
            op = opGe;
        else
            Fail(FToken.Pos, QStringLiteral("unexpected '%1'").arg(opText));
        Advance();
        const TOperand right = ParseOperand();
        // "= NULL" and "<> NULL" read as the NULL tests.
        if ((left.IsNull || right.IsNull) && (op == opEq || op == opNe))
            return NullTest(left.IsNull ? right : left, op == opNe);
        // Only equality and inequality have a meaning as NULL tests; F < NULL is an error.
        if (left.IsNull || right.IsNull)
            Fail(right.Pos, QStringLiteral("NULL cannot be ordered"));
        // Brings the field to the left, as Compare looks for a field there and a constant on the
        // right: 5 < F becomes F > 5.
        if (!left.Field && right.Field)
            return Compare(right, Flip(op), left);
        return Compare(left, op, right);
    }

    // Only data fields have a column in the cache. For the others -1 sends evaluation to the
    // dataset's RowValue.
    static int DataColumn(TField* field) { return field->FieldKind() == fkData ? field->FieldNo() : -1; }

    std::unique_ptr<TNode> NullTest(const TOperand& operand, bool negate)
    {
        auto node = std::make_unique<TNode>();
        if (!operand.Field) {
            node->K = TNode::Constant;
            // Without a field the answer is known now: NULL IS NULL is true, 5 IS NULL is false,
            // and negate reverses both.
            node->I = (operand.IsNull != negate) ? tTrue : tFalse;
            return node;
        }
        node->K = TNode::IsNull;
        node->Negate = negate;
        node->Field = operand.Field;
        node->Column = DataColumn(operand.Field);
        return node;
    }

    // The constant converted to the field's type; the filter's error when it does not convert.
    Value Converted(TField* field, const TOperand& constant)
    {
        // A failed conversion is reported with the filter's text and the constant's position,
        // instead of the bare message.
        try {
            return field->Convert(constant.Constant);
        } catch (const Exception& error) {
            Fail(constant.Pos, error.Message());
        }
    }

    // Picks the most direct node the operand types allow. The node starts out as a complete
    // CmpGeneric, so each early return below that leaves K alone still gives a working comparison.
    std::unique_ptr<TNode> Compare(const TOperand& left, TOp op, const TOperand& right)
    {
        auto node = std::make_unique<TNode>();
        node->Op = op;
        node->Field = left.Field;
        node->Other = right.Field;
        node->V = right.Constant;
        node->Caseless = (FOptions & foCaseInsensitive) != 0;
        node->K = TNode::CmpGeneric;
        if (!left.Field) {
            // Two constants: decided now.
            try {
                node->K = TNode::Constant;
                node->I = HoldsOrder(op, ValueCompare(left.Constant, right.Constant)) ? tTrue : tFalse;
            } catch (const Exception& error) {
                Fail(left.Pos, error.Message());
            }
            return node;
        }
        const int column = DataColumn(left.Field);
        // Two fields, or a field without a cache column, have no fixed constant to set against a
        // cell and stay generic.
        if (right.Field || column < 0)
            return node;
        node->Column = column;
        const TFieldType type = left.Field->DataType();
        const Value& constant = right.Constant;
        const bool number = !right.IsText && constant.Kind() != varBoolean;
        if (IsTextType(type)) {
            node->K = TNode::CmpText;
            node->S = constant.AsString();
            // A quoted constant with a final star asks for a prefix: F = 'ab*' keeps "ab" in S and
            // accepts "abc". It works for = and <> only, and foNoPartialCompare makes the star an
            // ordinary character.
            if ((op == opEq || op == opNe) && !(FOptions & foNoPartialCompare) && right.IsText
                && node->S.endsWith(u'*')) {
                node->S.chop(1);
                node->Prefix = true;
            }
            return node;
        }
        if (IsIntegerType(type)) {
            if (number && constant.Kind() == varInt64) {
                node->K = TNode::CmpInt;
                // A whole number skips Convert and its range check, so F < 100000 on an ftSmallint
                // field is a valid filter rather than an error.
                node->I = constant.RawInt();
            } else if (number) {
                // Converting 2.5 to an integer would round it to 2 and make F = 2.5 match 2. The
                // cell is compared as a double instead.
                node->K = TNode::CmpReal;
                node->D = constant.AsDouble();
                node->Prefix = true; // the cell is an integer
            } else {
                node->K = TNode::CmpInt;
                // Quoted text such as '12' goes through the field's own conversion once, at parse
                // time, not once per row.
                node->I = Converted(left.Field, right).AsInt64();
            }
            return node;
        }
        switch (type) {
        case ftCurrency:
        case ftBCD: {
            const Value v = number ? constant : Converted(left.Field, right);
            const double d = v.AsDouble();
            // A currency's raw integer is the amount times 10000, so 12.5 is 125000. From 9.2e14
            // on, the raw value would near the 64-bit limit of about 9.22e18, and the comparison
            // is made in doubles.
            if (std::fabs(d) >= 9.2e14) {
                node->K = TNode::CmpReal;
                node->D = d;
                node->Prefix = true;
                node->Negate = true; // the cell is currency raw
            } else {
                node->K = TNode::CmpInt;
                node->I = v.AsCurrency().Raw;
            }
            return node;
        }
        case ftBoolean:
            node->K = TNode::CmpInt;
            node->I = Converted(left.Field, right).AsBoolean() ? 1 : 0;
            return node;
        case ftFloat:
        case ftFMTBcd:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            node->K = TNode::CmpReal;
            // Date cells are compared as doubles too. A quoted date is converted by the field's
            // type, while a plain number is used as it stands.
            node->D = number ? constant.AsDouble() : Converted(left.Field, right).AsDouble();
            return node;
        default:
            return node;
        }
    }
};

TTruth Eval(const TFilterExpression::TNode& n, TDataSet* dataSet, const TRecordCache& cache, int row);

} // namespace

TFilterExpression::TFilterExpression(TDataSet* dataSet, const QString& text, TFilterOptions options)
    : FDataSet(dataSet)
    , FText(text)
{
    TParser parser(dataSet, text, options, FFields);
    // Blank text gives a tree that accepts all rows. With this, FRoot is set whenever construction
    // succeeds, and Matches and Select rely on that.
    if (text.trimmed().isEmpty()) {
        FRoot = std::make_unique<TNode>();
        FRoot->K = TNode::Constant;
        FRoot->I = tTrue;
        return;
    }
    FRoot = parser.Parse();
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Matches(int row) const
{
    // Only a definite yes counts; a row whose result is unknown is left out.
    return Eval(*FRoot, FDataSet, FDataSet->FCache, row) == tTrue;
}

namespace {

TTruth Truth(bool value)
{
    return value ? tTrue : tFalse;
}

// Evaluates one node for one cached row. Field comparisons and LIKE give tUnknown for a null, and
// the connectives carry it upwards.
TTruth Eval(const TFilterExpression::TNode& n, TDataSet* dataSet, const TRecordCache& cache, int row)
{
    using TNode = TFilterExpression::TNode;
    switch (n.K) {
    case TNode::And: {
        const TTruth a = Eval(*n.A, dataSet, cache, row);
        // False settles an AND without looking at the right side. Unknown does not, because
        // unknown AND false is still false.
        if (a == tFalse)
            return tFalse;
        const TTruth b = Eval(*n.B, dataSet, cache, row);
        return b == tFalse ? tFalse : (a == tTrue && b == tTrue ? tTrue : tUnknown);
    }
    case TNode::Or: {
        const TTruth a = Eval(*n.A, dataSet, cache, row);
        // True settles an OR, while unknown must go on: unknown OR true is true.
        if (a == tTrue)
            return tTrue;
        const TTruth b = Eval(*n.B, dataSet, cache, row);
        return b == tTrue ? tTrue : (a == tFalse && b == tFalse ? tFalse : tUnknown);
    }
    case TNode::Not: {
        const TTruth a = Eval(*n.A, dataSet, cache, row);
        return a == tUnknown ? tUnknown : Truth(a == tFalse);
    }
    case TNode::Constant:
        return TTruth(n.I);
    case TNode::CmpInt:
        if (cache.IsNull(n.Column, row))
            return tUnknown;
        return Truth(Holds(n.Op, cache.Int(n.Column, row), n.I));
    case TNode::CmpReal: {
        if (cache.IsNull(n.Column, row))
            return tUnknown;
        double cell = 0;
        // Negate marks a currency cell here, whose raw 125000 has to become 12.5 before it meets
        // the constant.
        if (n.Prefix) // an integer (or currency raw) cell against a fractional constant
            cell = n.Negate ? double(cache.Int(n.Column, row)) / 10000.0 : double(cache.Int(n.Column, row));
        else
            cell = cache.Real(n.Column, row);
        return Truth(Holds(n.Op, cell, n.D));
    }
    case TNode::CmpText: {
        if (cache.IsNull(n.Column, row))
            return tUnknown;
        const TCellText cell = cache.Text(n.Column, row);
        const Qt::CaseSensitivity cs = n.Caseless ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // The parser sets Prefix only for = and <>, so comparing the match with "is the operator
        // =" answers both.
        if (n.Prefix)
            return Truth(cell.StartsWith(n.S, cs) == (n.Op == opEq));
        if (!n.Caseless && (n.Op == opEq || n.Op == opNe))
            return Truth((cell == QStringView(n.S)) == (n.Op == opEq));
        return Truth(HoldsOrder(n.Op, cell.Compare(n.S, cs)));
    }
    case TNode::IsNull: {
        bool isNull = false;
        if (n.Column >= 0) {
            isNull = cache.IsNull(n.Column, row);
        } else {
            const Value v = dataSet->RowValue(row, n.Field);
            isNull = v.IsNull() || v.IsEmpty();
        }
        // A null test gives true or false, never unknown, since a null is exactly what it asks
        // about.
        return Truth(isNull != n.Negate);
    }
    case TNode::Like: {
        if (n.Column >= 0 && IsTextType(n.Field->DataType())) {
            if (cache.IsNull(n.Column, row))
                return tUnknown;
            // Visit passes the cell's text as a view, and LikeMatch is a template so that it can
            // take the view's type as it is.
            const bool match = cache.Text(n.Column, row).Visit([&](auto cell) {
                return LikeMatch(cell, QStringView(n.S), n.Caseless);
            });
            return Truth(match != n.Negate);
        }
        const Value v = dataSet->RowValue(row, n.Field);
        if (v.IsNull() || v.IsEmpty())
            return tUnknown;
        // The temporary string lives to the end of this statement; a view of it stored in a
        // variable would dangle.
        return Truth(LikeMatch(QStringView(v.AsString()), n.S, n.Caseless) != n.Negate);
    }
    case TNode::CmpGeneric: {
        const Value left = dataSet->RowValue(row, n.Field);
        const Value right = n.Other ? dataSet->RowValue(row, n.Other) : n.V;
        if (left.IsNull() || left.IsEmpty() || right.IsNull() || right.IsEmpty())
            return tUnknown;
        try {
            // Two texts are compared here rather than in ValueCompare, so that the case option
            // takes effect.
            if (left.IsText() && right.IsText())
                return Truth(HoldsOrder(n.Op,
                    QStringView(left.RawText())
                        .compare(right.RawText(), n.Caseless ? Qt::CaseInsensitive : Qt::CaseSensitive)));
            return Truth(HoldsOrder(n.Op, ValueCompare(left, right)));
        } catch (const Exception&) {
            return tUnknown; // values that do not compare match nothing
        }
    }
    }
    return tUnknown;
}

} // namespace

namespace {

// Keeps the rows for which `keep` holds, in order.
template <typename Keep> void Compact(std::vector<int>& rows, Keep keep)
{
    // Works in place: the write position never passes the read position, so no unread row is
    // overwritten.
    size_t kept = 0;
    for (const int row : rows)
        if (keep(row))
            rows[kept++] = row;
    rows.resize(kept);
}

// Gives the same answers as Holds, but with the operator fixed at compile time, so the loops over
// rows do not choose it again for each cell.
template <TOp Op, typename T> inline bool HoldsOp(const T& a, const T& b)
{
    if constexpr (Op == opEq)
        return a == b;
    else if constexpr (Op == opNe)
        return a != b;
    else if constexpr (Op == opLt)
        return a < b;
    else if constexpr (Op == opGt)
        return a > b;
    else if constexpr (Op == opLe)
        return a <= b;
    else
        return a >= b;
}

template <TOp Op>
void KeepInts(std::vector<int>& rows, const TRecordCache& cache, int column, int64_t constant)
{
    // Null cells are dropped for all operators, including <>, in line with the unknown result in
    // Eval.
    Compact(rows,
        [&](int row) { return !cache.IsNull(column, row) && HoldsOp<Op>(cache.Int(column, row), constant); });
}

template <TOp Op>
void KeepReals(std::vector<int>& rows, const TRecordCache& cache, int column, double constant)
{
    Compact(rows, [&](int row) {
        return !cache.IsNull(column, row) && HoldsOp<Op>(cache.Real(column, row), constant);
    });
}

// Chooses the operator once and runs a loop compiled for it. The arguments are passed on as
// lvalues, so Run changes the caller's row list itself.
template <template <TOp> class F, typename... A> void ByOp(TOp op, A&&... args)
{
    switch (op) {
    case opEq:
        F<opEq>::Run(args...);
        break;
    case opNe:
        F<opNe>::Run(args...);
        break;
    case opLt:
        F<opLt>::Run(args...);
        break;
    case opGt:
        F<opGt>::Run(args...);
        break;
    case opLe:
        F<opLe>::Run(args...);
        break;
    case opGe:
        F<opGe>::Run(args...);
        break;
    }
}

// Wraps KeepInts in a type because a function template cannot be passed as a template argument to
// ByOp.
template <TOp Op> struct TKeepInts {
    static void Run(std::vector<int>& rows, const TRecordCache& cache, int column, int64_t constant)
    {
        KeepInts<Op>(rows, cache, column, constant);
    }
};

template <TOp Op> struct TKeepReals {
    static void Run(std::vector<int>& rows, const TRecordCache& cache, int column, double constant)
    {
        KeepReals<Op>(rows, cache, column, constant);
    }
};

// Narrows `rows` to those where the node is true, a column at a time where the node allows it.
void SelectNode(
    const TFilterExpression::TNode& n, TDataSet* dataSet, const TRecordCache& cache, std::vector<int>& rows)
{
    using TNode = TFilterExpression::TNode;
    switch (n.K) {
    case TNode::And:
        // The right side sees only rows the left side kept. Dropping unknown rows along with false
        // ones is right here, as both sides must be true.
        SelectNode(*n.A, dataSet, cache, rows);
        SelectNode(*n.B, dataSet, cache, rows);
        return;
    case TNode::Or: {
        // The right side is tried only on rows the left refused. With rows 1 2 3 4, A true for 2
        // and B for 3, left is 2, rest goes from 1 3 4 to 3, and the merge gives 2 3. The set
        // operations need ascending rows, which Compact preserves; the two lists share no row, so
        // none appears twice.
        std::vector<int> left = rows;
        SelectNode(*n.A, dataSet, cache, left);
        std::vector<int> rest;
        // left is a subset of rows, so the subtraction cannot wrap around.
        rest.reserve(rows.size() - left.size());
        std::set_difference(rows.begin(), rows.end(), left.begin(), left.end(), std::back_inserter(rest));
        SelectNode(*n.B, dataSet, cache, rest);
        rows.clear();
        std::merge(left.begin(), left.end(), rest.begin(), rest.end(), std::back_inserter(rows));
        return;
    }
    case TNode::CmpInt:
        ByOp<TKeepInts>(n.Op, rows, cache, n.Column, n.I);
        return;
    case TNode::CmpReal:
        // Prefix marks integer and currency cells, which cache.Real would not read properly; those
        // are left to Eval.
        if (!n.Prefix) {
            ByOp<TKeepReals>(n.Op, rows, cache, n.Column, n.D);
            return;
        }
        break;
    case TNode::CmpText:
        if (!n.Prefix && !n.Caseless && (n.Op == opEq || n.Op == opNe)) {
            const QStringView text(n.S);
            const bool equal = n.Op == opEq;
            Compact(rows, [&](int row) {
                if (cache.IsNull(n.Column, row))
                    return false;
                return (cache.Text(n.Column, row) == text) == equal;
            });
            return;
        }
        break;
    default:
        break;
    }
    // Takes the remaining kinds row by row. NOT belongs here too: removing the rows its child
    // selects would wrongly keep those where the child is unknown.
    Compact(rows, [&](int row) { return Eval(n, dataSet, cache, row) == tTrue; });
}

} // namespace

// Narrows the list in place. The rows must be cache rows in ascending order without duplicates, as
// the handling of OR depends on it.
void TFilterExpression::Select(std::vector<int>& rows) const
{
    SelectNode(*FRoot, FDataSet, FDataSet->FCache, rows);
}

// Expects low and high as finished filter literals, such as those FilterLiteral returns, and puts
// them into the text unchanged. 1 and 5 give "F >= 1 and F <= 5"; equal literals give a single
// equality.
QString RangeCondition(const QString& fieldName, const QString& low, const QString& high)
{
    // A name that starts with a digit would be read as a number, and one with blanks would break
    // apart, so such names go into brackets.
    bool plain = !fieldName.isEmpty() && !fieldName.front().isDigit();
    for (QChar c : fieldName)
        plain = plain && (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@');
    const QString name = plain ? fieldName : u'[' + fieldName + u']';
    if (low == high)
        return QStringLiteral("%1 = %2").arg(name, low);
    return QStringLiteral("%1 >= %2 and %1 <= %3").arg(name, low, high);
}

QString FilterLiteral(const Value& value)
{
    // Quotes inside the text are doubled, the form the tokenizer turns back into one: it's becomes
    // 'it''s'. An empty text gives two quotes, not NULL.
    if (value.IsText()) {
        QString text = value.RawText();
        return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
    }
    if (value.IsNull() || value.IsEmpty())
        return QStringLiteral("NULL");
    return value.AsString();
}

// The parentheses keep an OR inside a part from mixing with its neighbours: "A = 1 or B = 2" and
// "C = 3" give "(A = 1 or B = 2) and (C = 3)". Blank parts are skipped; if none remain, the empty
// result is a filter that accepts all rows.
QString JoinFilters(const QStringList& parts)
{
    QStringList terms;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            terms << u'(' + part.trimmed() + u')';
    return terms.join(QStringLiteral(" and "));
}

} // namespace Tarquil
