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
constexpr int KMaxSize = 16777215;
constexpr int KAnimationMs = 500;
constexpr int KCollapsedRotation = -90;
// Room kept below the header of a collapsed panel.
constexpr int KCollapsedExtraHeight = 16;
constexpr double KSquareRootOfTwo = 1.4142135623730951;
const char KTitleStyleSheet[] = "QLabel {   color: #444444;   font-size: %1pt;   font-family: MontserratBold;}";
// No margin: a grid keeps the spacing around its items outside itself (OstrelMorvelListView),
// and a style sheet margin would make its scroll area place the viewport elsewhere.
const char KContentStyleSheet[] = "QListView { border: 0px; }";
} // namespace

Accordion::Accordion(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_Accordion)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_ui->setupUi(this);
    m_ui->pushButtonCollapse->setShape(OstrelMorvelButton::BS_RoundWithouthBorder);
    m_ui->pushButtonCollapse->setGauge(OstrelMorvelButton::BG_Small);
    m_ui->scrollArea->installEventFilter(this);
    // The panel is exactly as high as its content and never scrolls: a click in the content
    // leaves the keyboard focus to the scrolling page around it, whose scroll area then
    // answers Page Up, Page Down and the arrow keys.
    m_ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    m_ui->labelTitle->setStyleSheet(
        QString(KTitleStyleSheet).arg(12 * FontUtils::GetLogicalScalingFactor(), 0, 'g'));
    // Titles may hold names that come from outside (a card's volume name): never markup.
    m_ui->labelTitle->setTextFormat(Qt::PlainText);
    RecalculateSize();

    const QPushButton* button = m_ui->pushButtonCollapse;
    m_iconPixmap = button->icon().pixmap(button->size(), QIcon::Normal, QIcon::Off);
    m_canvasSide = std::ceil(m_iconPixmap.width() * KSquareRootOfTwo);
    m_canvas = QPixmap(static_cast<int>(m_canvasSide), static_cast<int>(m_canvasSide));
    setIconRotation(0);

    // The button stays hidden and disabled, so a click on the title does nothing.
    connect(m_ui->labelTitle, &HeaderLabel::MouseClick, m_ui->pushButtonCollapse, &OstrelMorvelButton::click);
    m_ui->pushButtonCollapse->setEnabled(false);
    m_ui->pushButtonCollapse->hide();
}

Accordion::~Accordion()
{
    delete m_ui;
}

void Accordion::setContentWidget(QWidget* w)
{
    m_content = w;
    m_ui->scrollArea->setWidget(w);
    if (w) {
        w->installEventFilter(this);
        w->show();
        w->setStyleSheet(KContentStyleSheet);
    }
    RecalculateSize();
}

QWidget* Accordion::getContentWidget() const
{
    return m_content;
}

void Accordion::setHeaderTitle(QString title)
{
    m_ui->labelTitle->setText(title.toUpper());
}

QString Accordion::getHeaderTitle() const
{
    return m_ui->labelTitle->text();
}

void Accordion::SetHeaderVisible(bool visible)
{
    if (visible == m_headerVisible)
        return;
    m_headerVisible = visible;
    m_ui->header->setVisible(visible);
    RecalculateSize();
}

void Accordion::RecalculateSize()
{
    if (m_collapsed)
        return;
    setMinimumWidth(0);
    int height = m_ui->widgetLine->frameGeometry().height();
    if (m_headerVisible)
        height += m_ui->labelTitle->height();
    if (m_content)
        height += m_content->sizeHint().height();
    // Exactly as high as header and content: the page around it scrolls, not the accordion.
    setMinimumHeight(height);
    setMaximumSize(KMaxSize, height);
}

void Accordion::setCollapsed(bool collapsed)
{
    if (m_animating) {
        LOG_WARNING("Animation active");
        return;
    }
    m_collapsed = collapsed;
    setIconRotation(collapsed ? KCollapsedRotation : 0);
}

void Accordion::on_pushButtonCollapse_clicked()
{
    LOG_ACTION("Accordion: button Collapse clicked.");
    int targetHeight = 0;
    if (m_collapsed) {
        targetHeight = m_expandedHeight;
    } else {
        const int headerHeight = m_ui->header->layout()->geometry().height()
                                 + m_ui->widgetLine->frameGeometry().height();
        m_expandedHeight = headerHeight + (m_content ? m_content->sizeHint().height() : 0);
        targetHeight = headerHeight + KCollapsedExtraHeight;
    }
    m_collapsed = !m_collapsed;
    if (m_content)
        m_content->setEnabled(!m_collapsed);

    auto* group = new QParallelAnimationGroup(this);
    auto* sizeAnimation = new QPropertyAnimation(this, "CollapsingSize", group);
    sizeAnimation->setDuration(KAnimationMs);
    sizeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    sizeAnimation->setEndValue(QSize(m_content ? m_content->minimumWidth() : 0, targetHeight));
    auto* iconAnimation = new QPropertyAnimation(this, "IconRotation", group);
    iconAnimation->setDuration(KAnimationMs);
    iconAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    iconAnimation->setEndValue(m_collapsed ? KCollapsedRotation : 0);
    group->addAnimation(sizeAnimation);
    group->addAnimation(iconAnimation);

    m_animating = true;
    connect(group, &QParallelAnimationGroup::finished, this, &Accordion::animationFinished);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void Accordion::animationFinished()
{
    m_animating = false;
}

void Accordion::setCollapsingSize(QSize size)
{
    QWidget* parent = parentWidget();
    if (parent)
        parent->setUpdatesEnabled(false);
    setMinimumSize(0, size.height());
    setMaximumSize(KMaxSize, size.height());
    updateGeometry();
    if (parent)
        parent->updateGeometry();
    QScrollBar* scrollBar = m_ui->scrollArea->verticalScrollBar();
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
    m_iconRotation = rotation;
    if (m_canvas.isNull() || m_iconPixmap.isNull())
        return;
    m_canvas.fill(Qt::transparent);
    {
        QPainter painter(&m_canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(m_canvasSide / 2.0, m_canvasSide / 2.0);
        painter.rotate(rotation);
        painter.translate(-(m_iconPixmap.width() / 2), -(m_iconPixmap.height() / 2));
        painter.drawPixmap(0, 0, m_iconPixmap);
    }
    const int left = static_cast<int>((m_canvasSide - m_iconPixmap.width()) * 0.5);
    const int top = static_cast<int>((m_canvasSide - m_iconPixmap.height()) * 0.5);
    m_ui->pushButtonCollapse->setIcon(
        QIcon(m_canvas.copy(left, top, m_iconPixmap.width(), m_iconPixmap.height())));
}

int Accordion::getIconRotation() const
{
    return m_iconRotation;
}

QSize Accordion::sizeHint() const
{
    return minimumSize();
}

bool Accordion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->scrollArea || (m_content && watched == m_content)) {
        if (event->type() == QEvent::Resize && !m_animating && !m_collapsed)
            RecalculateSize();
        else if (event->type() == QEvent::Wheel && m_collapsed)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Varnesk
