#include "OstrelMorvelContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QProxyStyle>

namespace Varnesk {

namespace {

const char KIconFolder[] = ":/common/sidebar/icons/";

// Menus take their item icon size from PM_SmallIconSize; this style fixes it at 24 px.
class QMenuIconSizeProxyStyle : public QProxyStyle
{
public:
    explicit QMenuIconSizeProxyStyle(QStyle* style)
        : QProxyStyle(style)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override
    {
        if (metric == QStyle::PM_SmallIconSize)
            return _iconSize.width();
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    QSize _iconSize = QSize(24, 24);
};

} // namespace

OstrelMorvelContextMenu::OstrelMorvelContextMenu(QWidget* parent)
    : QMenu(parent)
{
    // Without a base style the proxy wraps its own instance of the application's style,
    // never the shared application style object (a proxy owns the style it wraps). The menu
    // is the proxy's parent, so the style lives exactly as long as the menu.
    auto* style = new QMenuIconSizeProxyStyle(nullptr);
    style->setParent(this);
    setStyle(style);
    setProperty("className", "OstrelMorvelContextMenu");
}

QAction* OstrelMorvelContextMenu::addAction(const QString& iconName, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setIcon(QIcon(QString(KIconFolder) + iconName));
    action->setIconVisibleInMenu(true);
    QMenu::addAction(action);
    return action;
}

} // namespace Varnesk
