#include "OstrelMorvelCheckBox.h"

#include "ui_OstrelMorvelCheckBox.h"

#include <QMouseEvent>

namespace Varnesk {

namespace {
// Shown on the box while the text is held down, whatever the box's state.
const char KPressedStyleSheet[] =
    "QCheckBox::indicator:checked {image: url(:/common/controls/icons/ic_general_checkbox_pressed.png); }"
    "QCheckBox::indicator:unchecked {image: url(:/common/controls/icons/ic_general_checkbox_pressed.png); }";
constexpr int KSingleLineHeight = 32;
// Top margin of the text column when the text wraps.
constexpr int KMultiLineTopMargin = 4;
} // namespace

OstrelMorvelCheckBox::OstrelMorvelCheckBox(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_OstrelMorvelCheckBox)
{
    m_ui->setupUi(this);
    connect(m_ui->checkBox, &QCheckBox::stateChanged, this, &OstrelMorvelCheckBox::StateChanged);
    m_ui->checkText->installEventFilter(this);
}

OstrelMorvelCheckBox::~OstrelMorvelCheckBox()
{
    delete m_ui;
}

bool OstrelMorvelCheckBox::IsChecked() const
{
    return m_ui->checkBox->isChecked();
}

void OstrelMorvelCheckBox::SetChecked(bool checked)
{
    m_ui->checkBox->setChecked(checked);
}

QString OstrelMorvelCheckBox::GetText() const
{
    return m_ui->checkText->text();
}

void OstrelMorvelCheckBox::SetText(QString text)
{
    m_ui->checkText->setText(text);
}

void OstrelMorvelCheckBox::SetSingleLine()
{
    setMaximumHeight(KSingleLineHeight);
}

bool OstrelMorvelCheckBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui->checkText)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_ui->checkBox->setStyleSheet(KPressedStyleSheet);
        m_pressed = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inside = rect().contains(m_ui->checkText->mapTo(this, mouse->pos()));
        m_ui->checkBox->setStyleSheet(inside ? KPressedStyleSheet : "");
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (rect().contains(m_ui->checkText->mapTo(this, mouse->pos()))) {
            m_ui->checkBox->setStyleSheet("");
            m_ui->checkBox->toggle();
        }
        m_pressed = false;
        return true;
    }
    case QEvent::Resize: {
        // One line of text is centred on the box; wrapped text starts just below the top.
        auto* resize = static_cast<QResizeEvent*>(event);
        const int lineHeight = m_ui->checkText->fontMetrics().height();
        QMargins margins = m_ui->layoutText->contentsMargins();
        if (resize->size().height() < 2 * lineHeight)
            margins.setTop((m_ui->checkBox->height() - lineHeight + 1) / 2);
        else
            margins.setTop(KMultiLineTopMargin);
        m_ui->layoutText->setContentsMargins(margins);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Varnesk
