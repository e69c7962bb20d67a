/*
 * Hands its arguments straight to QLabel and adds no behaviour of its own.
 */
#include "DefaultLabel.h"

namespace Varnesk {

DefaultLabel::DefaultLabel(QWidget* parent)
    : QLabel(parent)
{
}

DefaultLabel::DefaultLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

} // namespace Varnesk
