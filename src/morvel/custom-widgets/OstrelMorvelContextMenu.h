#pragma once

#include <QMenu>
#include <QString>

class QAction;

namespace Varnesk {

// File names of the context-menu icons inside ":/common/sidebar/icons/". Every source file
// that includes this header has its own copy.
namespace ContextMenuIcon {
const QString KEject("ic_menu_eject.png");
const QString KFormat("ic_menu_remove.png");
const QString KAddToStory("ic_rightclickmenu_add.png");
const QString KDelete("ic_menu_remove.png");
const QString KKeyword("ic_menu_keyword.png");
const QString KLocation("ic_menu_location.png");
const QString KShowInFolder("ic_menu_folder.png");
const QString KShare("ic_rightclick_export.png");
const QString KExportGps("ic_rightclickmenu_gps.png");
} // namespace ContextMenuIcon

// The right-click menu of the program's lists and side buttons: item icons are drawn at
// 24 x 24 and the look comes from the application style sheet (className
// "OstrelMorvelContextMenu"). Main thread only.
class OstrelMorvelContextMenu : public QMenu
{
    Q_OBJECT
public:
    explicit OstrelMorvelContextMenu(QWidget* parent = nullptr);

    // Appends an action owned by the menu with the icon ":/common/sidebar/icons/" + iconName
    // (none when the file does not exist). It hides QMenu's overloads, which stay reachable
    // as QMenu::addAction (a text-only entry: menu->QMenu::addAction(text)). Bringing them
    // in with a using-declaration would let QMenu's functor template take a literal text.
    QAction* addAction(const QString& iconName, const QString& text);
};

} // namespace Varnesk
