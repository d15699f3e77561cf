#pragma once

#include "controlfixture.h"
#include "platform/db/field.h"

#include <QEvent>

namespace Tarquil::Test {

// Five firms beside the customers and products of the control fixture, behind a table and a source
// ("Harbour Foods" third, "Harvest Mill" fourth, a kind of no option fourth and none fifth), with a
// fresh scripted UiServices each time. Public, so that the cases of a table can reach them.
class RecordControlTest : public ControlTest {
public:
    void SetUp() override;
    void TearDown() override;

    QString Name() const { return FFirms->FieldByName(QStringLiteral("name"))->AsString(); }

    using ControlTest::Count;
    using ControlTest::FConnection;
    using ControlTest::FForm;
    using ControlTest::FUi;
    using ControlTest::ShowForm;
    std::unique_ptr<TTable> FFirms;
    std::unique_ptr<TDataSource> FSource;
};

// A left mouse press or release in the middle of the widget.
void Mouse(QWidget* widget, QEvent::Type type);

} // namespace Tarquil::Test
