#include "AutoResizeLineEdit.h"

#include <QFontMetrics>

namespace Varnesk {

namespace {
// Room for the frame and the cursor beside the text.
constexpr int KTextPadding = 18;
} // namespace

AutoResizeLineEdit::AutoResizeLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &AutoResizeLineEdit::textChanged, this, &AutoResizeLineEdit::OnTextChanged);
}

void AutoResizeLineEdit::setMinimumSize(const QSize& size)
{
    _minimumSize = size;
    QWidget::setMinimumSize(size.width(), size.height());
}

void AutoResizeLineEdit::OnTextChanged()
{
    const int width = QFontMetrics(font()).horizontalAdvance(text()) + KTextPadding;
    setFixedWidth(qMax(width, _minimumSize.width()));
}

} // namespace Varnesk
