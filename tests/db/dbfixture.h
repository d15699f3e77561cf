#pragma once

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarquil::Test {

enum class Backend { SQLite, MariaDb };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// A fresh table `items` (under a name of its own per process) on each back end, with a second,
// independent connection for reading back what the dataset wrote.
class DbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on the dataset's connection.
    void Exec(const QString& sql);
    // The first column of the first row, read through the second connection (invalid when no row).
    QVariant Scalar(const QString& sql);
    // Replaces the table name placeholder "items" by this test's table.
    QString Sql(const QString& sql) const;
    bool IsMariaDb() const { return GetParam() == Backend::MariaDb; }
    // The connection settings of the back end (MariaDB) for new connections.
    TConnectionSettings Settings() const { return FSettings; }

    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TConnection> FOther;
    QString FTable;
    QTemporaryDir FDir;
    TConnectionSettings FSettings;
};

// Every dataset event, in order, as "BeforeInsert", "AfterScroll", ...
struct TEventLog {
    std::vector<std::string> Events;
    void Attach(TDataSet* dataSet);
    std::string Joined() const;
};

} // namespace Tarquil::Test
