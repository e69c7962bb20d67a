#include "ContentPageTitle.h"

#include "ui_ContentPageTitle.h"

#include "FontUtils.h"

namespace Varnesk {

namespace {
constexpr int KTitlePoints = 18;
constexpr int KDescriptionPoints = 12;
} // namespace

ContentPageTitle::ContentPageTitle(QWidget* parent)
    : QWidget(parent)
    , _ui(new Ui_ContentPageTitle)
{
    _ui->setupUi(this);
    // Page titles may hold names that come from outside (a card's volume name): never markup.
    _ui->labelTitle->setTextFormat(Qt::PlainText);
    _ui->labelDescription->setTextFormat(Qt::PlainText);
    const QFont titleFont = FontUtils::GetDefaultFont(Font::Regular, KTitlePoints);
    const QFont descriptionFont = FontUtils::GetDefaultFont(Font::Light, KDescriptionPoints);
    _ui->labelTitle->setFont(titleFont);
    _ui->labelDescription->setFont(descriptionFont);
    // Brings the smaller text down to the title's baseline.
    _ui->labelDescription->setContentsMargins(
        0, titleFont.pointSize() - descriptionFont.pointSize() - 1, 0, 0);
}

ContentPageTitle::~ContentPageTitle()
{
    delete _ui;
}

void ContentPageTitle::SetTitle(const QString& title)
{
    _ui->labelTitle->setText(title);
}

void ContentPageTitle::SetDescription(const QString& description)
{
    _ui->labelDescription->setText(description);
}

} // namespace Varnesk
