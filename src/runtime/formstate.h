#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace Tarquil {

// The card's window and what its handlers build on it: panels, buttons, menu levels, the fonts of
// controls and labels, and the button markup of HTML output. The window outlives a run of a
// modeless card; the parts are set again when the form is built.
struct TFormState {
    // Menus nest at most 99 levels deep (slot 0 of MenuItemArray stays unused).
    static constexpr int MenuLevels = 99;

    // The card's window.
    QPointer<QWidget> NEO;
    // Parts of the card's form: controls go onto RecordPanel, buttons onto ButtonPanel.
    QPointer<QWidget> ScrollBox, RecordPanel, ButtonPanel, PageControl, TabSheet, ActiveBox;
    // The buttons of the form's button panel.
    QList<QPointer<QWidget>> FBtnList;
    // HTML text of the card's buttons in HTML output; "$DO" in attributes.
    QString BtnStr;
    // The card's "width" and "height" attributes (0: none).
    int frmWidth = 0, frmHeight = 0;
    // The open menu item (a QAction) of each nesting level while `mainmenu` builds, and the level.
    QList<QPointer<QObject>> MenuItemArray;
    int MenuItemLayer = 0;
    // Fonts of controls and of labels; the label font follows the text elements.
    QFont FFont, FLabelFont;
    // The label font's colour; invalid: the panel's text colour.
    QColor FLabelColor;
    // The colour of read-only controls; silver in form runs.
    QColor FReadOnlyColor;
    // Check-box click state of the input handler.
    int click = 0;
    bool is_click = false;

    // A new build: no scroll box, page control or tab sheet yet.
    void ClearParts()
    {
        ScrollBox = nullptr;
        PageControl = nullptr;
        TabSheet = nullptr;
    }
};

} // namespace Tarquil
