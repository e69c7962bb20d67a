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
    , m_ui(new Ui_ContentPageTitle)
{
    m_ui->setupUi(this);
    // Page titles may hold names that come from outside (a card's volume name): never markup.
    m_ui->labelTitle->setTextFormat(Qt::PlainText);
    m_ui->labelDescription->setTextFormat(Qt::PlainText);
    const QFont titleFont = FontUtils::GetDefaultFont(Font::Regular, KTitlePoints);
    const QFont descriptionFont = FontUtils::GetDefaultFont(Font::Light, KDescriptionPoints);
    m_ui->labelTitle->setFont(titleFont);
    m_ui->labelDescription->setFont(descriptionFont);
    // Brings the smaller text down to the title's baseline.
    m_ui->labelDescription->setContentsMargins(
        0, titleFont.pointSize() - descriptionFont.pointSize() - 1, 0, 0);
}

ContentPageTitle::~ContentPageTitle()
{
    delete m_ui;
}

void ContentPageTitle::SetTitle(const QString& title)
{
    m_ui->labelTitle->setText(title);
}

void ContentPageTitle::SetDescription(const QString& description)
{
    m_ui->labelDescription->setText(description);
}

} // namespace Varnesk
