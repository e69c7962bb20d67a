#pragma once

#include <QLabel>

namespace Varnesk {

// A label that reports a completed left click: pressed and released inside it.
// Style sheets select it as "Varnesk--HeaderLabel".
class HeaderLabel : public QLabel
{
    Q_OBJECT
public:
    explicit HeaderLabel(QWidget* parent = nullptr);
    explicit HeaderLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void MouseClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A left press on the label is in progress.
    bool _pressed = false;
};

} // namespace Varnesk
