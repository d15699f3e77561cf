// The compiled form of a text: the actions its interpretation does, recorded once and run again
// without scanning or parsing. Names are bound to their records when the text is compiled; each
// compiled name checks that its record still means the same, and where it does not, the
// interpreter takes over from that name to the end of the text, in the grammar context recorded
// for it.

#include "expr/myexp_p.h"

namespace Tarquil {

namespace {

// "ds.FIELDS" followed by "[" reads its index itself.
bool ReadsFieldIndex(const QString& upper)
{
    const qsizetype dot = upper.indexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView prefix = QStringView(upper).left(dot);
    return QStringView(upper).mid(dot + 1) == u"FIELDS" && prefix != u"SESSION" && prefix != u"REQUEST"
        && prefix != u"PARAM";
}

bool IsNameAction(TExprAction action)
{
    switch (action) {
    case TExprAction::Push:
    case TExprAction::Variable:
    case TExprAction::Function:
    case TExprAction::Indexed:
    case TExprAction::Unlisted:
        return true;
    default:
        return false;
    }
}

} // namespace

// A name's op keeps the grammar context it stands in.
void TParser::TEvaluation::Record(const TExprOp& op)
{
    if (C->Discard > 0)
        return;
    auto& ops = C->Program.Ops;
    ops.push_back(op);
    if (IsNameAction(op.Action))
        ops.back().Frame = KeepFrames();
}

int TParser::TEvaluation::KeepFrames()
{
    int parent = -1;
    for (TExprCompiler::TPendingFrame& pending : C->Frames) {
        if (pending.Kept < 0) {
            pending.Frame.Parent = parent;
            C->Program.Frames.push_back(pending.Frame);
            pending.Kept = int(C->Program.Frames.size()) - 1;
        }
        parent = pending.Kept;
    }
    return parent;
}

// The grammar's decision for a name, taken from its record as it is now.
void TParser::TEvaluation::CompileIdentifier(const TExprTok& tok, int pos)
{
    TExprOp op { TExprAction::Unlisted };
    op.Tok = &tok;
    op.Pos = pos;
    op.Depth = FDepth;
    const int slot = P.FIdentIndex.Find(tok.Upper, P.eIdentList);
    if (slot < 0) {
        // The interpreter reads such a name at each evaluation; what it reads is not recorded.
        ++C->Discard;
        NextToken();
        if (FToken == tcLArray && ReadsFieldIndex(tok.Upper)) {
            NextToken();
            ParseExpr();
            NextToken();
        }
        --C->Discard;
        op.End = FPos;
        Record(op);
        return;
    }
    NextToken();
    const TStIdentRec* rec = P.eIdentList[size_t(slot)].get();
    op.Rec = rec;
    const int site = int(C->Program.Ops.size());
    switch (rec->Kind) {
    case ikFunction: {
        op.Action = TExprAction::Function;
        op.Count = rec->PCount;
        Record(op);
        ParseArgs(rec->PCount, site);
        TExprOp call { TExprAction::Call };
        call.Tok = &tok;
        call.Rec = rec;
        Record(call);
        return;
    }
    case ikVariable:
        op.Action = TExprAction::Variable;
        Record(op);
        return;
    default:
        break;
    }
    if (FToken == tcLArray && rec->Value.IsArray()) {
        op.Action = TExprAction::Indexed;
        Record(op);
        NextToken();
        Part<&TEvaluation::ParseExpr>(TExprFrameKind::Index, tcEnd, 0, 0, site);
        TExprOp index { TExprAction::Index };
        index.Tok = &tok;
        index.Rec = rec;
        Record(index);
        NextToken(); // the closing bracket, taken unchecked
        return;
    }
    op.Action = TExprAction::Push;
    op.CheckArray = FToken == tcLArray;
    Record(op);
}

void TParser::TEvaluation::Run(const TProgram& program)
{
    FProgram = &program;
    const quint64 epoch = program.Epoch;
    const TExprOp* ops = program.Ops.data();
    const size_t count = program.Ops.size();
    for (size_t i = 0; i < count; ++i) {
        const TExprOp& op = ops[i];
        if (op.Tree >= 0 && P.FIdentEpoch == epoch) {
            const TExprNode& tree = program.Nodes[size_t(op.Tree)];
            Value scratch;
            const Value& result = tree.Eval(tree, scratch);
            if (&result == &scratch)
                Push(std::move(scratch));
            else
                Push(result);
            i = size_t(op.TreeEnd) - 1;
            continue;
        }
        switch (op.Action) {
        case TExprAction::Push:
            if (P.FIdentEpoch != epoch || (op.CheckArray && op.Rec->Value.IsArray())) [[unlikely]] {
                Resume(op);
                return;
            }
            Push(op.Rec->Value);
            break;
        case TExprAction::Variable:
            if (P.FIdentEpoch != epoch) [[unlikely]] {
                Resume(op);
                return;
            }
            Push(op.Rec->VarAddr ? *op.Rec->VarAddr : Value());
            break;
        case TExprAction::Function:
            if (P.FIdentEpoch != epoch) [[unlikely]] {
                Resume(op);
                return;
            }
            if (op.Args >= 0) {
                CallDirect(program, op);
                i = size_t(op.TreeEnd) - 1;
            }
            break;
        case TExprAction::Indexed:
            if (P.FIdentEpoch != epoch || !op.Rec->Value.IsArray()) [[unlikely]] {
                Resume(op);
                return;
            }
            break;
        case TExprAction::Unlisted:
            // Read as the interpreter reads it; when it took more or less than it took when the
            // text was compiled, the interpreter goes on.
            FPos = op.Pos;
            FToken = tcIdentifier;
            FDepth = op.Depth;
            NextToken();
            IdentifierAfterName(*op.Tok);
            if (FHalted || FPos != op.End) {
                --FDepth;
                ResumeFrames(op.Frame);
                return;
            }
            break;
        default:
            Do(op);
            break;
        }
    }
    FToken = program.EndToken;
}

// A built-in whose arguments read only values and literals: they are passed from where they are
// computed, not through the stack. Values that code run by the built-in could change are passed
// as copies, as the stack would hold them.
void TParser::TEvaluation::CallDirect(const TProgram& program, const TExprOp& op)
{
    const TStIdentRec& rec = *op.Rec;
    Value own[4];
    const Value* args[4];
    for (int k = 0; k < rec.PCount; ++k) {
        const TExprArg& arg = program.Args[size_t(op.Args + k)];
        if (arg.Literal) {
            args[k] = arg.Literal;
            continue;
        }
        if (arg.Tree) {
            const Value& v = arg.Tree->Eval(*arg.Tree, own[k]);
            if (&v != &own[k])
                own[k] = v;
        } else {
            const TExprOp& leaf = *arg.Leaf;
            switch (leaf.Action) {
            case TExprAction::Push:
                own[k] = leaf.Rec->Value;
                break;
            case TExprAction::Variable:
                if (leaf.Rec->VarAddr)
                    own[k] = *leaf.Rec->VarAddr;
                break;
            case TExprAction::Number:
                own[k] = NumberLiteral(*leaf.Tok);
                break;
            default:
                own[k] = ColourLiteral(*leaf.Tok);
                break;
            }
        }
        args[k] = &own[k];
    }
    try {
        Value result;
        switch (rec.PCount) {
        case 1:
            result = rec.Func1Addr(*args[0]);
            break;
        case 2:
            result = rec.Func2Addr(*args[0], *args[1]);
            break;
        case 3:
            result = rec.Func3Addr(*args[0], *args[1], *args[2]);
            break;
        default:
            result = rec.Func4Addr(*args[0], *args[1], *args[2], *args[3]);
            break;
        }
        Push(std::move(result));
    } catch (const std::exception&) {
        SetError(QStringLiteral("Numeric error"));
    }
}

// A compiled name that no longer means what it meant: the interpreter reads it and the rest.
void TParser::TEvaluation::Resume(const TExprOp& op)
{
    if (P.FIdentEpoch == FProgram->Epoch)
        FProgram->Stale = true; // an array became a plain value or the other way round
    FPos = op.Pos + 1;
    const TExprTok& next = L.Tokens[size_t(FPos)];
    FToken = next.HasError ? tcEnd : next.Kind;
    FDepth = op.Depth;
    IdentifierAfterName(*op.Tok);
    --FDepth;
    ResumeFrames(op.Frame);
}

// What each enclosing rule does once its part has ended, innermost first.
void TParser::TEvaluation::ResumeFrames(int frame)
{
    const TProgram& program = *FProgram;
    for (; frame >= 0; frame = program.Frames[size_t(frame)].Parent) {
        const TExprFrame& f = program.Frames[size_t(frame)];
        switch (f.Kind) {
        case TExprFrameKind::TermNext:
            Binary(f.Token);
            [[fallthrough]];
        case TExprFrameKind::TermFirst:
            TermRest();
            break;
        case TExprFrameKind::SimpleFirst:
        case TExprFrameKind::SimpleNext:
            if (f.Kind == TExprFrameKind::SimpleNext)
                Binary(f.Token);
            else if (f.Count)
                Do(TExprOp { TExprAction::Negate });
            SimpleRest();
            break;
        case TExprFrameKind::ExprFirst:
            ExprRest();
            break;
        case TExprFrameKind::ExprNext:
            Binary(f.Token);
            break;
        case TExprFrameKind::FactorNot:
            Do(TExprOp { TExprAction::Not });
            --FDepth;
            break;
        case TExprFrameKind::FactorParen:
            NextToken();
            --FDepth;
            break;
        case TExprFrameKind::Argument:
            if (ArgsAfter(f.Count, f.B))
                ArgsFrom(f.Count + 1, f.B, -1);
            CallFunction(*program.Ops[size_t(f.Site)].Rec);
            --FDepth;
            break;
        case TExprFrameKind::Index: {
            const TExprOp& site = program.Ops[size_t(f.Site)];
            IndexElement(*site.Tok, site.Rec);
            NextToken();
            --FDepth;
            break;
        }
        case TExprFrameKind::Element: {
            int count = f.Count;
            if (BracketAfterElement(count)) {
                ++count;
                if (FToken == tcRArray || FToken == tcEnd)
                    BracketClose(false, count);
                else
                    BracketFrom(count);
            }
            --FDepth;
            break;
        }
        case TExprFrameKind::RangeHigh:
            Do(TExprOp { TExprAction::Range });
            BracketClose(true, f.Count);
            --FDepth;
            break;
        }
    }
}

const TParser::TProgram* TParser::Program(const TTokenList& list)
{
    TProgram* program = list.Compiled.get();
    if (program && program->Epoch == FIdentEpoch && !program->Stale) [[likely]]
        return program;
    if (!program) {
        // The first evaluation interprets: most texts met once are never met again.
        // Past the budget, texts are interpreted until the caches are cleared.
        if (!list.Evaluated || list.Last > TProgram::MaxTokens || FCompiledBytes > MaxCompiledBytes) {
            list.Evaluated = true;
            return nullptr;
        }
    } else if (!program->Stale) {
        // Names were added or removed: the same meanings keep the program, bound anew. A program
        // an evaluation may be running is not changed: a copy is bound (its trees are made anew
        // from its own ops).
        std::unique_ptr<TProgram> copy;
        TProgram* target = program;
        if (FActive > 0) {
            copy = std::make_unique<TProgram>(*program);
            target = copy.get();
        }
        if (Rebind(*target)) {
            if (copy) {
                FRetiredPrograms.push_back(std::move(list.Compiled));
                list.Compiled = std::move(copy);
            }
            return list.Compiled.get();
        }
    }
    auto compiled = std::make_unique<TProgram>();
    compiled->Epoch = FIdentEpoch;
    {
        TExprCompiler compiler { *compiled, 0, {} };
        TEvaluation ev(*this, list);
        ev.C = &compiler;
        ev.NextToken();
        ev.ParseExpr();
        compiled->EndToken = ev.FToken;
    }
    compiled->BuildTrees();
    FCompiledBytes += compiled->Bytes();
    if (list.Compiled && FActive > 0)
        FRetiredPrograms.push_back(std::move(list.Compiled));
    list.Compiled = std::move(compiled);
    return list.Compiled.get();
}

bool TParser::Rebind(TProgram& program) const
{
    for (TExprOp& op : program.Ops) {
        switch (op.Action) {
        case TExprAction::Push:
        case TExprAction::Variable:
        case TExprAction::Function:
        case TExprAction::Indexed:
        case TExprAction::Unlisted:
        case TExprAction::Call:
        case TExprAction::Index:
            break;
        default:
            continue;
        }
        const int slot = FIdentIndex.Find(op.Tok->Upper, eIdentList);
        const TStIdentRec* rec = slot >= 0 ? eIdentList[size_t(slot)].get() : nullptr;
        bool same = rec != nullptr;
        switch (op.Action) {
        case TExprAction::Unlisted:
            same = !rec;
            break;
        case TExprAction::Push:
        case TExprAction::Indexed:
            same = same && (rec->Kind == ikConstant || rec->Kind == ikArray);
            break;
        case TExprAction::Variable:
            same = same && rec->Kind == ikVariable;
            break;
        case TExprAction::Function:
            same = same && rec->Kind == ikFunction && rec->PCount == op.Count;
            break;
        default:
            break; // a call or an index: its name's op has been checked
        }
        if (!same)
            return false;
        op.Rec = rec;
    }
    program.Epoch = FIdentEpoch;
    program.BuildTrees();
    return true;
}

} // namespace Tarquil
