#include "expr/myexp.h"
#include "inputfixture.h"
#include "platform/db/field.h"

namespace Tarquil::Test {
namespace {

class PermissionTest : public FormDataTest { };

// The fields of inputs inside a permission block are editable above its level; after the block only
// user level 1 edits.
TEST_P(PermissionTest, InputsInAndAfterTheBlockFollowTheUserLevel)
{
    struct TCase {
        int State;
        bool InsideReadOnly, AfterReadOnly;
    };
    const TCase cases[] = {
        { 7, false, true }, // a document opened from a menu entry of level 7
        { -1, true, true }, // the start-up document
        { 1, true, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        FZib = std::make_unique<TZib>();
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("LOCAL");
        FZib->FState = c.State;
        bool inside = false, after = false;
        ASSERT_TRUE(RunForm(QStringLiteral("<dbtable name='c' tablename='client'/>"
                                           "<datasource name='ds' dataset='c'>"
                                           "<permission level='5'><input name='a' field='city'/></permission>"
                                           "<input name='b' field='name'/></datasource>"),
            [&](QDialog&) {
                inside = DataSet(QStringLiteral("c"))->FieldByName(QStringLiteral("city"))->ReadOnly();
                after = DataSet(QStringLiteral("c"))->FieldByName(QStringLiteral("name"))->ReadOnly();
            }));
        EXPECT_EQ(inside, c.InsideReadOnly);
        EXPECT_EQ(after, c.AfterReadOnly);
    }
}

INSTANTIATE_TEST_SUITE_P(SQLite, PermissionTest, ::testing::Values(TBackend::SQLite), BackendTitle);

} // namespace
} // namespace Tarquil::Test
