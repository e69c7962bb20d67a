#pragma once

#include <QString>

class QWidget;

namespace Varnesk {

// Switches a widget's look through a dynamic property that the application style
// sheet selects on. Created on the stack around each change; the widget is not owned.
class StyleProperty
{
public:
    explicit StyleProperty(QWidget* widget);

    // Text form: sets the property to value and re-polishes, unless it already holds it.
    void Set(const QString& name, const QString& value);
    // Presence form: sets the property to true or removes it, re-polishing on change only.
    void Set(const QString& name, bool on);

private:
    void Repolish();

    QWidget* _widget;
};

} // namespace Varnesk
