#include "platform/rtl/floattext.h"
#include "platform/ui/guarded.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>

// The frame's main menu. An item keeps its level in the property "ImageIndex" and its target in
// "Hint"; DoMenuClick reads both.

namespace Tarquil {

namespace {

QAction* NewItem(const QString& caption, int imageIndex, const QString& hint, QObject* owner)
{
    auto* item = new QAction(caption, owner);
    item->setProperty("ImageIndex", imageIndex);
    item->setProperty("Hint", hint);
    return item;
}

// Nested items open a submenu of their parent item, made when the first one arrives.
void AddToParent(QAction* parent, QAction* item, QWidget* owner)
{
    // Neither setMenu nor addAction takes ownership in Qt, so the submenu is given owner as its
    // parent and is deleted along with it.
    QMenu* menu = parent->menu();
    if (menu == nullptr) {
        menu = new QMenu(parent->text(), owner);
        parent->setMenu(menu);
    }
    menu->addAction(item);
}

} // namespace

void TCard::_mainmenu(TXmlNode* node)
{
    ReadLine(node);
    if (!FormMode())
        return;
    auto* frame = qobject_cast<QMainWindow*>(Form.NEO.data());
    if (frame == nullptr) {
        FZib->msg(QStringLiteral("mainmenu: only the application frame has a main menu"));
        return;
    }
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    frame->setMenuBar(bar);
    FZib->Frame.MainMenu = bar;
    Form.MenuItemArray.clear();
    Form.MenuItemLayer = 0;

    ParseBlock(node);

    // The help menu always comes last.
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->menuAction()->setProperty("ImageIndex", -1);
    static const char* const items[][2] = {
        { "Tarquil Help", "Help" },
        { "Tarquil Home Page", "Tarquil" },
        { "Check for updates", "Updates" },
    };
    const QPointer<TZib> zib(FZib);
    for (const auto& entry : items) {
        QAction* item = NewItem(QString::fromLatin1(entry[0]), 1, QString::fromLatin1(entry[1]), bar);
        QObject::connect(item, &QAction::triggered, item, [this, zib, item] {
            if (zib)
                guarded([&] { DoMenuClick(item); });
        });
        help->addAction(item);
    }
}

void TCard::_menuitem(TXmlNode* node)
{
    ReadLine(node);
    QMenuBar* bar = FZib->Frame.MainMenu;
    if (!FormMode() || bar == nullptr)
        return;
    if (Form.MenuItemLayer >= Form.MenuLevels) {
        FZib->msg(QStringLiteral("menuitem: menus nest at most %1 levels deep").arg(Form.MenuLevels));
        return;
    }
    QString name, caption, onclick;
    int level = 0;
    QString ignored;
    ReadAttributes(node,
        { TAttribute::Text("name", name), TAttribute::Text("caption", caption),
            TAttribute::Int("level", level), TAttribute::Int("imageindex", level),
            TAttribute::Text("onclick", onclick),
            // Evaluated, and of no effect.
            TAttribute::Text("hint", ignored), TAttribute::Text("href", ignored),
            TAttribute::Text("shortcut", ignored) });

    ++Form.MenuItemLayer;
    const auto leave = qScopeGuard([this] { --Form.MenuItemLayer; });
    QAction* item = NewItem(caption, level, QString(), bar);
    if (!name.isEmpty())
        item->setObjectName(name);
    while (Form.MenuItemArray.size() <= Form.MenuItemLayer)
        Form.MenuItemArray.append(nullptr);
    Form.MenuItemArray[Form.MenuItemLayer] = item;
    if (Form.MenuItemLayer == 1) {
        bar->addAction(item);
    } else {
        if (!onclick.isEmpty()) {
            item->setProperty("Hint", onclick);
            const QPointer<TZib> zib(FZib);
            QObject::connect(item, &QAction::triggered, item, [this, zib, item] {
                if (zib)
                    guarded([&] { DoMenuClick(item); });
            });
        }
        auto* parent = qobject_cast<QAction*>(Form.MenuItemArray[Form.MenuItemLayer - 1].data());
        if (parent != nullptr)
            AddToParent(parent, item, bar);
        else
            bar->addAction(item);
    }
    ParseBlock(node);
}

} // namespace Tarquil
