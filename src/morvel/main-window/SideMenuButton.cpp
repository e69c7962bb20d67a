/*
 * Wraps a content widget in a checkable push button and passes title, images and progress straight
 * on to it. The button's own toggled signal drives the content's checked look, so a click, a
 * button group and setChecked() all restyle it the same way.
 */
#include "SideMenuButton.h"

#include "SideMenuButtonContent.h"

#include <QHBoxLayout>

namespace Varnesk {

namespace {
constexpr int KButtonSize = 80;
} // namespace

SideMenuButton::SideMenuButton(QWidget* parent)
    : QPushButton(parent)
    , _content(new SideMenuButtonContent(this))
{
    auto* layout = new QHBoxLayout(this);
    // No margins, so the content covers the whole button and gets the mouse events first.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_content);

    setCheckable(true);
    setFlat(true);
    setStyleSheet("border: none;");
    setAttribute(Qt::WA_MouseTracking);
    // Sets both the minimum and the maximum size; MainWindow::AddCamera() overwrites both for card
    // buttons.
    setFixedSize(KButtonSize, KButtonSize);
    connect(this, &SideMenuButton::toggled, this, &SideMenuButton::OnToggled);
}

QString SideMenuButton::GetTitle() const
{
    return _content->GetTitle();
}

void SideMenuButton::SetTitle(const QString& title)
{
    _content->SetTitle(title);
}

void SideMenuButton::SetButtonStateImages(const QString& prefix, const QString& normal, const QString& checked,
                                          const QString& hover, const QString& pressed)
{
    _content->SetButtonStateImages(prefix, normal, checked, hover, pressed);
}

void SideMenuButton::ShowProgressBar(bool show)
{
    _content->ShowProgressBar(show);
}

void SideMenuButton::SetProgressBarValue(int value)
{
    _content->SetProgressBarValue(value);
}

void SideMenuButton::OnToggled(bool checked)
{
    _content->SetChackedState(checked);
}

} // namespace Varnesk
