#pragma once

#include "controls/mydbgrids.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/ui/scripteduiservices.h"
#include "recordingstyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tarquil::Test {

// An SQLite database with order lines and the customers they name, a grid over the lines in a shown
// window (offscreen), and the scripted dialogs.
//   lines: id, item, qty, done (BOOLEAN), flag (VARCHAR), cust (customer id)
//   customers: id, cname
class GridTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on the database.
    void Exec(const QString& sql);
    // Opens `lines` again (after changing the rows with Exec).
    void Reopen();
    // A column on a field of `lines`, added to the grid's columns.
    TmyColumn* AddColumn(const QString& field, TmyColumnButtonStyle style = cbsAuto);
    // A lookup column on lines.cust listing the customers (id;cname).
    TmyColumn* AddLookupColumn();
    TField* Field(const QString& name) const { return FLines->FieldByName(name); }

    // The centre of a cell in the viewport's coordinates.
    QPoint CellCentre(int row, int col) const;
    void Click(int row, int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Press(
        QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    // A key to the widget that has the focus (the grid or its editor).
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
    // Types text into the grid (each character as a key press).
    void Type(const QString& text);
    void Settle();

    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    TDM FModule;
    TTable* FLines = nullptr;
    TTable* FCustomers = nullptr;
    TDataSource* FSource = nullptr;
    std::unique_ptr<QWidget> FWindow;
    TmyDBGrid* FGrid = nullptr;
    TScriptedUiServices FUi;
    std::unique_ptr<TUiServicesScope> FUiScope;
    QStringList FLog;
};

} // namespace Tarquil::Test
