/*
 * Keeps a panel exactly as high as its header plus its content, and can fold it with an animation.
 * RecalculateSize derives the height from the content's size hint, and the event filter calls it
 * again whenever the scroll area or the content is resized. A click on the collapse button flips
 * _collapsed and animates two properties, height and icon angle, through setCollapsingSize and
 * setIconRotation. While _animating or _collapsed is set, the filter leaves the height alone, so
 * the animation's steps are not overwritten.
 */
#include "Accordion.h"

#include "ui_Accordion.h"

#include "FontUtils.h"
#include "Logger.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <cmath>

namespace Varnesk {

namespace {
// Qt's own upper limit for widget sizes; as a maximum width it means no limit.
constexpr int KMaxSize = 16777215;
constexpr int KAnimationMs = 500;
constexpr int KCollapsedRotation = -90;
// Room kept below the header of a collapsed panel.
constexpr int KCollapsedExtraHeight = 16;
// The diagonal of a square is its side times this, which is the room a square icon needs while it
// turns.
constexpr double KSquareRootOfTwo = 1.4142135623730951;
const char KTitleStyleSheet[] = "QLabel {   color: #444444;   font-size: %1pt;   font-family: MontserratBold;}";
// No margin: a grid keeps the spacing around its items outside itself (OstrelMorvelListView),
// and a style sheet margin would make its scroll area place the viewport elsewhere.
const char KContentStyleSheet[] = "QListView { border: 0px; }";
} // namespace

Accordion::Accordion(QWidget* parent)
    : QWidget(parent)
    , _ui(new Ui_Accordion)
{
    setAttribute(Qt::WA_NoSystemBackground);
    _ui->setupUi(this);
    _ui->pushButtonCollapse->setShape(OstrelMorvelButton::BS_RoundWithouthBorder);
    _ui->pushButtonCollapse->setGauge(OstrelMorvelButton::BG_Small);
    _ui->scrollArea->installEventFilter(this);
    // The panel is exactly as high as its content and never scrolls: a click in the content
    // leaves the keyboard focus to the scrolling page around it, whose scroll area then
    // answers Page Up, Page Down and the arrow keys.
    _ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    // The number is written with a decimal point in every locale, as a style sheet needs; a factor
    // of 1.5 gives 18pt.
    _ui->labelTitle->setStyleSheet(
        QString(KTitleStyleSheet).arg(12 * FontUtils::GetLogicalScalingFactor(), 0, 'g'));
    // Titles may hold names that come from outside (a card's volume name): never markup.
    _ui->labelTitle->setTextFormat(Qt::PlainText);
    RecalculateSize();

    const QPushButton* button = _ui->pushButtonCollapse;
    // Taken before setIconRotation first replaces the button's icon. Each turn then starts from
    // this upright picture, so repeated turning does not blur it. The canvas must exist before
    // that first call too, since setIconRotation draws nothing without it. An icon 20 px wide
    // gives 28.28, rounded up to a 29 px canvas.
    _iconPixmap = button->icon().pixmap(button->size(), QIcon::Normal, QIcon::Off);
    _canvasSide = std::ceil(_iconPixmap.width() * KSquareRootOfTwo);
    _canvas = QPixmap(static_cast<int>(_canvasSide), static_cast<int>(_canvasSide));
    setIconRotation(0);

    // The button stays hidden and disabled, so a click on the title does nothing.
    connect(_ui->labelTitle, &HeaderLabel::MouseClick, _ui->pushButtonCollapse, &OstrelMorvelButton::click);
    _ui->pushButtonCollapse->setEnabled(false);
    _ui->pushButtonCollapse->hide();
}

Accordion::~Accordion()
{
    delete _ui;
}

void Accordion::setContentWidget(QWidget* w)
{
    _content = w;
    _ui->scrollArea->setWidget(w);
    if (w) {
        // The content's own resizes must reach eventFilter, or the panel would keep its old height
        // when the content is laid out anew.
        w->installEventFilter(this);
        // A widget given to a scroll area that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
        w->setStyleSheet(KContentStyleSheet);
    }
    RecalculateSize();
}

QWidget* Accordion::getContentWidget() const
{
    return _content;
}

void Accordion::setHeaderTitle(QString title)
{
    _ui->labelTitle->setText(title.toUpper());
}

QString Accordion::getHeaderTitle() const
{
    return _ui->labelTitle->text();
}

void Accordion::SetHeaderVisible(bool visible)
{
    if (visible == _headerVisible)
        return;
    _headerVisible = visible;
    _ui->header->setVisible(visible);
    RecalculateSize();
}

void Accordion::RecalculateSize()
{
    // A collapsed panel keeps its small height even when rows are added to the content.
    if (_collapsed)
        return;
    setMinimumWidth(0);
    int height = _ui->widgetLine->frameGeometry().height();
    if (_headerVisible)
        height += _ui->labelTitle->height();
    if (_content)
        height += _content->sizeHint().height();
    // Exactly as high as header and content: the page around it scrolls, not the accordion.
    setMinimumHeight(height);
    // Equal minimum and maximum heights fix the height while the width stays free: a line of 1, a
    // title of 30 and content of 200 give 231.
    setMaximumSize(KMaxSize, height);
}

void Accordion::setCollapsed(bool collapsed)
{
    if (_animating) {
        LOG_WARNING("Animation active");
        return;
    }
    _collapsed = collapsed;
    setIconRotation(collapsed ? KCollapsedRotation : 0);
}

// Connected by its name when setupUi runs, so renaming the slot or the button would cut the link.
void Accordion::on_pushButtonCollapse_clicked()
{
    LOG_ACTION("Accordion: button Collapse clicked.");
    int targetHeight = 0;
    if (_collapsed) {
        targetHeight = _expandedHeight;
    } else {
        const int headerHeight = _ui->header->layout()->geometry().height()
                                 + _ui->widgetLine->frameGeometry().height();
        // Measured while the panel is still open. With a header of 31 and content of 200, 231 is
        // remembered and the panel shrinks to 31 + 16 = 47.
        _expandedHeight = headerHeight + (_content ? _content->sizeHint().height() : 0);
        targetHeight = headerHeight + KCollapsedExtraHeight;
    }
    // Flipped before the animation starts, so RecalculateSize already stands back during a
    // collapse.
    _collapsed = !_collapsed;
    if (_content)
        _content->setEnabled(!_collapsed);

    auto* group = new QParallelAnimationGroup(this);
    auto* sizeAnimation = new QPropertyAnimation(this, "CollapsingSize", group);
    sizeAnimation->setDuration(KAnimationMs);
    sizeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is set, so the animation begins at what getCollapsingSize returns, the
    // current minimum size. Only the height of the end value matters, as setCollapsingSize ignores
    // the width.
    sizeAnimation->setEndValue(QSize(_content ? _content->minimumWidth() : 0, targetHeight));
    auto* iconAnimation = new QPropertyAnimation(this, "IconRotation", group);
    iconAnimation->setDuration(KAnimationMs);
    iconAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    iconAnimation->setEndValue(_collapsed ? KCollapsedRotation : 0);
    group->addAnimation(sizeAnimation);
    group->addAnimation(iconAnimation);

    // Set before the start because the first steps already resize the scroll area, and the filter
    // would answer by restoring the full height.
    _animating = true;
    connect(group, &QParallelAnimationGroup::finished, this, &Accordion::animationFinished);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void Accordion::animationFinished()
{
    _animating = false;
}

void Accordion::setCollapsingSize(QSize size)
{
    QWidget* parent = parentWidget();
    // The parent's painting is held back until both limits and the layout have changed, which
    // avoids showing half-made steps.
    if (parent)
        parent->setUpdatesEnabled(false);
    setMinimumSize(0, size.height());
    setMaximumSize(KMaxSize, size.height());
    updateGeometry();
    if (parent)
        parent->updateGeometry();
    QScrollBar* scrollBar = _ui->scrollArea->verticalScrollBar();
    // Staying at the lower end makes the content appear to slide under the header as the height
    // shrinks.
    scrollBar->setValue(scrollBar->maximum());
    if (parent)
        parent->setUpdatesEnabled(true);
}

QSize Accordion::getCollapsingSize() const
{
    return minimumSize();
}

void Accordion::setIconRotation(int rotation)
{
    _iconRotation = rotation;
    if (_canvas.isNull() || _iconPixmap.isNull())
        return;
    // The canvas is reused, so the previous angle's picture has to be wiped first. The painter's
    // inner block ends it before the canvas is copied below.
    _canvas.fill(Qt::transparent);
    {
        QPainter painter(&_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Painter transforms apply to the picture in reverse order: its centre moves to the
        // origin, it turns there, then it moves to the canvas centre.
        painter.translate(_canvasSide / 2.0, _canvasSide / 2.0);
        painter.rotate(rotation);
        painter.translate(-(_iconPixmap.width() / 2), -(_iconPixmap.height() / 2));
        painter.drawPixmap(0, 0, _iconPixmap);
    }
    // Cuts the middle out at the icon's original size, so the button's icon does not grow: a 20 px
    // icon on a 29 px canvas is cut from 4.
    const int left = static_cast<int>((_canvasSide - _iconPixmap.width()) * 0.5);
    const int top = static_cast<int>((_canvasSide - _iconPixmap.height()) * 0.5);
    _ui->pushButtonCollapse->setIcon(
        QIcon(_canvas.copy(left, top, _iconPixmap.width(), _iconPixmap.height())));
}

int Accordion::getIconRotation() const
{
    return _iconRotation;
}

QSize Accordion::sizeHint() const
{
    // Layouts thus get the height fixed last, by RecalculateSize or by an animation step.
    return minimumSize();
}

bool Accordion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _ui->scrollArea || (_content && watched == _content)) {
        // A new width can change how high the content wants to be. When collapsed, the wheel is
        // swallowed so that the hidden content cannot scroll.
        if (event->type() == QEvent::Resize && !_animating && !_collapsed)
            RecalculateSize();
        else if (event->type() == QEvent::Wheel && _collapsed)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Varnesk
