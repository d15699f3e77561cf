#pragma once

#include "runtime/attributes.h"

#include <vector>

namespace Tarquil {

class TCard;
class TXmlNode;

// How a block treats one of its children.
enum class TBlockChild {
    Content, // text, CDATA or a comment: a statement while the card runs
    Group, // "group": turns the output off or on again
    Page, // "page": starts a page, its children a block
    Layout, // "pagecontrol", "tabsheet", "table", "tr": run also while the output is off
    Statement, // any other element: run while the card runs
};

// A child of a block looked at once for the passes of a loop: what it is, its handler, and the
// attributes of a statement that keeps them matched from pass to pass.
struct TPreparedChild {
    TXmlNode* Node = nullptr;
    TBlockChild Kind = TBlockChild::Statement;
    void (TCard::*Handler)(TXmlNode* node) = nullptr; // nullptr: the element goes to ParseHTML
    bool SetVar = false;
    TPreparedAttributes Attributes;
};

using TPreparedBlock = std::vector<TPreparedChild>;

} // namespace Tarquil
