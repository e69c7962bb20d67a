/*
 * Makes a check box and a separate text widget act as one control. The event filter on the text
 * turns a left press, move and release into the pressed look and a toggle of the box, and it
 * realigns the text on resize. The checked state lives in the box alone, and its change signal is
 * passed on as StateChanged.
 */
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
    , _ui(new Ui_OstrelMorvelCheckBox)
{
    _ui->setupUi(this);
    // Covers clicks on the box, clicks on the text and SetChecked alike; QCheckBox sends it only
    // when the state changes.
    connect(_ui->checkBox, &QCheckBox::stateChanged, this, &OstrelMorvelCheckBox::StateChanged);
    _ui->checkText->installEventFilter(this);
}

OstrelMorvelCheckBox::~OstrelMorvelCheckBox()
{
    delete _ui;
}

bool OstrelMorvelCheckBox::IsChecked() const
{
    return _ui->checkBox->isChecked();
}

void OstrelMorvelCheckBox::SetChecked(bool checked)
{
    _ui->checkBox->setChecked(checked);
}

QString OstrelMorvelCheckBox::GetText() const
{
    return _ui->checkText->text();
}

void OstrelMorvelCheckBox::SetText(QString text)
{
    _ui->checkText->setText(text);
}

void OstrelMorvelCheckBox::SetSingleLine()
{
    setMaximumHeight(KSingleLineHeight);
}

bool OstrelMorvelCheckBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _ui->checkText)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        _ui->checkBox->setStyleSheet(KPressedStyleSheet);
        _pressed = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!_pressed)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Mapped to the whole widget, so a drag from the text onto the box still counts as inside.
        const bool inside = rect().contains(_ui->checkText->mapTo(this, mouse->pos()));
        _ui->checkBox->setStyleSheet(inside ? KPressedStyleSheet : "");
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // _pressed is not asked here: the second press of a double click arrives as
        // MouseButtonDblClick, and its release toggles too.
        if (rect().contains(_ui->checkText->mapTo(this, mouse->pos()))) {
            // Reset before the toggle, so StateChanged listeners find the normal indicator.
            _ui->checkBox->setStyleSheet("");
            _ui->checkBox->toggle();
        }
        _pressed = false;
        return true;
    }
    case QEvent::Resize: {
        // One line of text is centred on the box; wrapped text starts just below the top.
        auto* resize = static_cast<QResizeEvent*>(event);
        const int lineHeight = _ui->checkText->fontMetrics().height();
        QMargins margins = _ui->layoutText->contentsMargins();
        // With a 24 px box and 16 px lines, a height below 32 is one line and gets a top margin of
        // (24 - 16 + 1) / 2 = 4.
        if (resize->size().height() < 2 * lineHeight)
            margins.setTop((_ui->checkBox->height() - lineHeight + 1) / 2);
        else
            margins.setTop(KMultiLineTopMargin);
        _ui->layoutText->setContentsMargins(margins);
        // Not consumed, as the text widget must still handle its own resize.
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Varnesk
