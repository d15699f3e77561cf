/*
 * Checks the naming and ownership rules of components, with a TDM as the owner. Candidate names
 * are tried on a fresh component beside one already named Orders. The ownership test follows the
 * owner's list from creation through deletion by hand to the owner's own end, where a QPointer
 * shows that the last component went too.
 */
#include "platform/db/component.h"
#include "platform/db/datamod.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

TEST(ComponentTest, NamesMustBeIdentifiersUniqueInTheOwner)
{
    TDM dm;
    auto* a = new TComponent(&dm);
    a->SetName(QStringLiteral("Orders"));
    struct Case {
        const char* Name;
        const char* Error; // nullptr: accepted
    };
    // Clashes ignore letter case, but the message repeats the name as typed, so orders and ORDERS
    // give different texts.
    const Case cases[] = {
        { "orders", "A component named orders already exists" },
        { "ORDERS", "A component named ORDERS already exists" },
        { "1st", "'1st' is not a valid component name" },
        { "my table", "'my table' is not a valid component name" },
        { "a.b", "'a.b' is not a valid component name" },
        { "中文", "'中文' is not a valid component name" },
        { "_x1", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponent* b = new TComponent(&dm);
        if (c.Error) {
            try {
                b->SetName(QString::fromUtf8(c.Name));
                FAIL() << "accepted";
            } catch (const EComponentError& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
            }
            EXPECT_TRUE(b->Name().isEmpty());
        } else {
            EXPECT_NO_THROW(b->SetName(QString::fromUtf8(c.Name)));
        }
        // Takes the component off the owner's list, so the next case again meets only Orders.
        delete b;
    }
    // A component may keep its own name in another letter case; other owners do not clash.
    EXPECT_NO_THROW(a->SetName(QStringLiteral("ORDERS")));
    // Declared before c, so c is destroyed first and leaves its owner; otherwise the owner would
    // delete a stack object.
    TDM other;
    TComponent c(&other);
    EXPECT_NO_THROW(c.SetName(QStringLiteral("orders")));
}

TEST(ComponentTest, OwnerListsFindsAndFreesItsComponents)
{
    QPointer<TComponent> second;
    {
        TDM dm;
        auto* first = new TComponent(&dm);
        first->SetName(QStringLiteral("First"));
        new QObject(&dm); // not a component: not listed
        second = new TComponent(&dm);
        second->SetName(QStringLiteral("Second"));
        EXPECT_EQ(dm.ComponentCount(), 2);
        EXPECT_EQ(dm.Components(0), first);
        EXPECT_EQ(dm.Components(1), second.data());
        EXPECT_EQ(dm.FindComponent(QStringLiteral("sECOND")), second.data());
        EXPECT_EQ(dm.FindComponent(QStringLiteral("third")), nullptr);
        EXPECT_EQ(second->Owner(), &dm);
        EXPECT_THROW(dm.Components(2), ERangeError);
        // Deleting by hand also removes the entry from the list, so the owner does not free it a
        // second time.
        delete first;
        EXPECT_EQ(dm.ComponentCount(), 1);
    }
    EXPECT_TRUE(second.isNull());
}

} // namespace
} // namespace Tarquil
