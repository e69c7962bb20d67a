#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>

class Ui_Accordion;

namespace Varnesk {

// A titled panel holding one content widget (usually a thumbnail list). It is exactly as
// high as its header and its content want, so several accordions stack in a scrolling page;
// owners connect their model's rowsInserted/rowsRemoved to RecalculateSize. It also carries
// an animated collapse whose button stays hidden. Main thread only.
class Accordion : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString HeaderTitle READ getHeaderTitle WRITE setHeaderTitle)
    Q_PROPERTY(QSize CollapsingSize READ getCollapsingSize WRITE setCollapsingSize)
    Q_PROPERTY(int IconRotation READ getIconRotation WRITE setIconRotation)

public:
    explicit Accordion(QWidget* parent = nullptr);
    ~Accordion() override;

    // The scroll area takes w (and deletes the previous content).
    void setContentWidget(QWidget* w);
    QWidget* getContentWidget() const;

    // The title is shown in upper case; the getter returns what is shown.
    void setHeaderTitle(QString title);
    QString getHeaderTitle() const;

    void SetHeaderVisible(bool visible);

    // Stores the state and turns the icon; changes no size. Refused while animating.
    void setCollapsed(bool collapsed);

    // One step of the collapse animation: fixes the height at size's height.
    void setCollapsingSize(QSize size);
    QSize getCollapsingSize() const;

    // Draws the collapse icon turned by rotation degrees (0 expanded, -90 collapsed).
    void setIconRotation(int rotation);
    int getIconRotation() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // The owners connect their model's rowsInserted/rowsRemoved to it.
    void RecalculateSize();

private slots:
    void on_pushButtonCollapse_clicked();
    void animationFinished();

private:
    Ui_Accordion* _ui;
    // Owned by the scroll area once set.
    QWidget* _content = nullptr;
    bool _collapsed = false;
    // The height to return to when expanding, remembered when collapsing.
    int _expandedHeight = 0;
    bool _animating = false;
    // Degrees at which the collapse icon is drawn.
    int _iconRotation = 0;
    // The collapse button's icon at the button's size, taken once.
    QPixmap _iconPixmap;
    // Square on which the turned icon is drawn; its side fits the icon at any angle.
    QPixmap _canvas;
    double _canvasSide = 0.0;
    bool _headerVisible = true;
};

} // namespace Varnesk
