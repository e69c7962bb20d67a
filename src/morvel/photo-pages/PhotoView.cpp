/*
 * Fills the page once, in the constructor, with the decoded photo and its title; after that the
 * back button's signal, which carries the page itself, is what leaves it.
 */
#include "PhotoView.h"

#include "FontUtils.h"
#include "Logger.h"
#include "PhotoLoading.h"
#include "PhotoPreviewWidget.h"
#include "ui_PhotoView.h"

#include <QFileInfo>

namespace Varnesk {

namespace {

const char KTitleStyleSheet[] = "QLabel {\tcolor: #444444;\tfont-size: %1pt;\tfont-family: MontserratRegular;}";
constexpr int KTitlePointSize = 18;

} // namespace

PhotoView::PhotoView(const QString& path)
    : ContentView(false, nullptr)
    , ui(new Ui_PhotoPresenter)
{
    ui->setupUi(this);
    ui->fullScreenablePhotoPreview->GetPreview()->ShowPhoto(LoadPhotoForScreen(path));
    // The size is written with up to six significant digits: a scaling factor of 1.25 gives 18 x
    // 1.25 = "22.5pt".
    ui->labelFileName->setStyleSheet(
        QString(KTitleStyleSheet).arg(KTitlePointSize * FontUtils::GetLogicalScalingFactor(), 0, 'g', 6));
    // The name comes from the card: never read as markup.
    ui->labelFileName->setTextFormat(Qt::PlainText);
    // baseName() stops at the first dot, so "trip.day1.jpg" is shown as "TRIP".
    ui->labelFileName->setText(QFileInfo(path).baseName().toUpper());
}

PhotoView::~PhotoView()
{
    delete ui;
}

QString PhotoView::GetViewName()
{
    return "Photo";
}

bool PhotoView::IsWorkInProgress() const
{
    return false;
}

bool PhotoView::DeleteAfterPop() const
{
    return true;
}

void PhotoView::on_buttonBack_clicked()
{
    LOG_ACTION("PhotoView: button Back clicked.");
    emit Back(this);
}

} // namespace Varnesk
