#pragma once

namespace Tarquil {

// The kinds of standard control whose default size the forms rely on ("the control's own width").
enum class TControlKind {
    Edit, // single-line edit, date edit
    Button, // push button
    CheckBox,
    Memo,
    RadioGroup,
    SpeedButton,
    Panel,
    ComboBox, // lookup combo
    Picture, // picture field
    Grid,
    Navigator,
    Chart,
    PageControl,
};

struct TControlSize {
    int Width;
    int Height;
};

// The size a control of that kind has before a document sizes it, in pixels: the classic desktop
// defaults, so that documents laid out against them keep their proportions.
TControlSize DefaultControlSize(TControlKind kind);

// The thickness of a dialog frame (the vertical dialog-frame system metric); buttons of a card's
// button panel sit this far plus 5 pixels from the panel's top.
constexpr int DialogFrameHeight = 3;

} // namespace Tarquil
