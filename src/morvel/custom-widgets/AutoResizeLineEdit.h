#pragma once

#include <QLineEdit>
#include <QSize>

namespace Varnesk {

// A plain line edit that fixes its width to its text (plus 18 px) on every text change,
// never below the minimum width given through setMinimumSize. Main thread only.
class AutoResizeLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit AutoResizeLineEdit(QWidget* parent = nullptr);

    // Remembers the size as the lower bound of the automatic width. Hides (does not
    // override) QWidget::setMinimumSize: call it through an AutoResizeLineEdit*.
    void setMinimumSize(const QSize& size);

private slots:
    void OnTextChanged();

private:
    // Invalid (-1, -1) until setMinimumSize is called.
    QSize _minimumSize;
};

} // namespace Varnesk
