/*
 * Looks up the fixed default size for each kind of control.
 */
#include "controlsizes.h"

namespace Tarquil {

TControlSize DefaultControlSize(TControlKind kind)
{
    // Without a default label, compilers can warn when a new enumerator has no case here.
    switch (kind) {
    case TControlKind::Edit:
        return { 121, 21 };
    case TControlKind::Button:
        return { 75, 25 };
    case TControlKind::CheckBox:
        return { 97, 17 };
    case TControlKind::Memo:
        return { 185, 89 };
    case TControlKind::RadioGroup:
        return { 185, 105 };
    case TControlKind::SpeedButton:
        return { 23, 22 };
    case TControlKind::Panel:
        return { 185, 41 };
    case TControlKind::ComboBox:
        return { 145, 21 };
    case TControlKind::Picture:
        return { 105, 105 };
    case TControlKind::Grid:
        return { 320, 120 };
    case TControlKind::Navigator:
        return { 241, 25 };
    case TControlKind::Chart:
        return { 400, 250 };
    case TControlKind::PageControl:
        return { 289, 193 };
    }
    // Reached just by a value that matches no case, such as an integer cast to the enum; it yields
    // a zero size.
    return { 0, 0 };
}

} // namespace Tarquil
