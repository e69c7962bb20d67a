#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

// The grey title bar of the program's dialogs: paints a centred title and moves its window
// while the left mouse button drags it. Main thread only.
class PopupHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PopupHeader(QWidget* parent = nullptr);

    // Painted as it is; the owning dialog writes it.
    QString title;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint _dragOffset;
    QWidget* _window = nullptr; // not owned
};
