#pragma once

#include <QLabel>

namespace Varnesk {

// A message text; exists so that a window's style sheet can select such texts by type
// ("Varnesk--DefaultLabel").
class DefaultLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DefaultLabel(QWidget* parent = nullptr);
    explicit DefaultLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace Varnesk
