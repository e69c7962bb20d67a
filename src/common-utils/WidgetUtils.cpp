/*
 * Finds the top of a widget's parent chain and fills labels with rich text.
 */
#include "WidgetUtils.h"

#include <QLabel>
#include <QWidget>

namespace Varnesk {

QWidget* WidgetUtils::GetTopWidget(QWidget* w)
{
    QObject* top = w;
    while (top && top->parent())
        top = top->parent();
    return qobject_cast<QWidget*>(top) ? static_cast<QWidget*>(top) : w;
}

void WidgetUtils::SetLabelText(QLabel* label, const QString& text, int lineHeightPercent)
{
    if (!label)
        return;
    QString body = text;
    body.replace("\n", "<br>");
    // The body goes in last, so a "%1" inside it is not replaced.
    label->setText(QString("<p style=\"line-height:%1%\">%2</p>").arg(lineHeightPercent).arg(body));
}

} // namespace Varnesk
