/*
 * Draws a side button's icon, title and progress bar, and turns mouse and check events into
 * dynamic properties on the two labels. Both SetState() overloads write to icon and title alike,
 * so the two change together. The icon's style sheet, built from the image names, then picks the
 * image by these properties.
 */
#include "SideMenuButtonContent.h"

#include "FontUtils.h"
#include "StyleProperty.h"
#include "ui_SideMenuButtonContent.h"

#include <QMouseEvent>

namespace Varnesk {

namespace {
constexpr int KTitlePointSize = 11;
} // namespace

SideMenuButtonContent::SideMenuButtonContent(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::SideMenuButtonContent)
{
    ui->setupUi(this);
    ui->textLabel->setFont(FontUtils::GetDefaultFont(Font::Bold, KTitlePointSize));
    setMouseTracking(true);
    // The QString wrapper matters: a bare literal would rather convert to bool and choose the
    // other SetState() overload, which sets a flag instead of the text.
    SetState("checked", QString("false"));
    ui->progressBar->hide();
    ui->progressBar->setRange(0, 100);
}

SideMenuButtonContent::~SideMenuButtonContent()
{
    delete ui;
}

void SideMenuButtonContent::SetChackedState(bool checked)
{
    SetState("checked", QString(checked ? "true" : "false"));
}

void SideMenuButtonContent::SetState(const QString& name, const QString& value)
{
    StyleProperty(ui->iconLabel).Set(name, value);
    StyleProperty(ui->textLabel).Set(name, value);
}

void SideMenuButtonContent::SetState(const QString& name, bool present)
{
    StyleProperty(ui->iconLabel).Set(name, present);
    StyleProperty(ui->textLabel).Set(name, present);
}

QString SideMenuButtonContent::GetTitle() const
{
    return ui->textLabel->text();
}

void SideMenuButtonContent::SetTitle(const QString& title)
{
    // Card buttons carry the card's volume name: shown as it is, never as markup.
    ui->textLabel->setTextFormat(Qt::PlainText);
    ui->textLabel->setText(title);
}

void SideMenuButtonContent::SetButtonStateImages(const QString& prefix, const QString& normal,
                                                 const QString& checked, const QString& hover,
                                                 const QString& pressed)
{
    // Prefix and name are joined as they are: ":/img/" and "a.png" give ":/img/a.png", so the
    // prefix must bring its own separator. The hover and pressed rules weigh the same, two
    // attributes each, so the pressed rule has to come last to win. The hover rule asks for
    // unchecked, so a checked button keeps its checked image under the pointer until it is
    // pressed.
    const QString css = "QLabel[checked=\"false\"] {border-style:solid; background-image: url(" + prefix + normal
                        + "); background-repeat: no-repeat; background-position: center center; }"
                          "QLabel[checked=\"true\"] {background-image: url("
                        + prefix + checked + "); }QLabel[checked=\"false\"][hover] {background-image: url(" + prefix
                        + hover + "); }QLabel[hover][pressed] {background-image: url(" + prefix + pressed + "); }";
    ui->iconLabel->setStyleSheet(css);
}

void SideMenuButtonContent::ShowProgressBar(bool show)
{
    ui->progressBar->setVisible(show);
}

void SideMenuButtonContent::SetProgressBarValue(int value)
{
    // QProgressBar ignores a value outside 0 to 100 and keeps the old one.
    ui->progressBar->setValue(value);
}

void SideMenuButtonContent::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    SetState("hover", true);
}

void SideMenuButtonContent::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    SetState("hover", false);
    SetState("pressed", false);
}

void SideMenuButtonContent::mousePressEvent(QMouseEvent* event)
{
    // Left unaccepted, so the press reaches the button, which clicks on the release.
    QWidget::mousePressEvent(event);
    SetState("pressed", true);
}

} // namespace Varnesk
