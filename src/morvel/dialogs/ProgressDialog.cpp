/*
 * Displays the progress of a job that its owner drives through the setters; the dialog itself
 * neither runs nor stops any work. The visible buttons are the state: ResetState and
 * SetFinishedState switch them, and IsRunningState and IsFinishedState read them back. That state
 * decides whether Escape or a window manager's close emits Canceled or closes the dialog. SetRange
 * has to come before SetValue, which clips to the maximum and derives the percentage line from it.
 */
#include "ProgressDialog.h"

#include "DialogCardLook.h"
#include "FontUtils.h"
#include "Logger.h"
#include "MorvelUtils.h"
#include "ui_ProgressDialog.h"

#include <QCloseEvent>
#include <QImage>
#include <QPixmap>
#include <QTimer>

namespace Varnesk {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent)
    , _form(new Ui_ProgressDialog)
{
    // setupUi also connects on_btOK_clicked and on_btOpenInFinder_clicked by their names, so
    // renaming a slot or its button breaks the link without a compile error.
    _form->setupUi(this);

    ApplyDialogCardLook(this);

    // Cancel only tells the owner; the owner decides when the dialog goes.
    connect(_form->btCancel, &OstrelMorvelButton::clicked, this, &ProgressDialog::Canceled);

    const QString size = QString::number(16 * FontUtils::GetLogicalScalingFactor(), 'g');
    _form->body->setStyleSheet(QString("QLabel {   color: #444444;   font-size: %1pt;   font-family: "
                                        "MontserratRegular;}QWidget {   background-color: white;}")
                                    .arg(size));
    _form->completedLabel->setStyleSheet(
        QString("QLabel {   color: #444444;   font-size: %1pt;   font-family: MontserratLight;}").arg(size));

    ResetState();
    _form->btOpenInFinder->setText(MorvelUtils::GetShowFileInGraphicalShellString());
    _form->btCancel->setType(OstrelMorvelButton::BT_Secondary);
    _form->btOpenInFinder->setType(OstrelMorvelButton::BT_Secondary);
    _form->btOK->setType(OstrelMorvelButton::BT_Primary);
}

ProgressDialog::~ProgressDialog()
{
    delete _form;
}

void ProgressDialog::ResetState()
{
    _form->btOK->hide();
    _form->btOpenInFinder->hide();
    _form->btCancel->show();
}

void ProgressDialog::SetFinishedState()
{
    _form->btCancel->hide();
    _form->btOK->show();
    // SetShowInFileManager has to be called before this, or the button stays hidden.
    _form->btOpenInFinder->setVisible(_revealMode != 0);
}

void ProgressDialog::SetRange(int minimum, int maximum)
{
    _form->progressBar->setRange(minimum, maximum);
}

int ProgressDialog::GetMaximum() const
{
    return _form->progressBar->maximum();
}

int ProgressDialog::Value() const
{
    return _form->progressBar->value();
}

int ProgressDialog::Percent() const
{
    const int maximum = _form->progressBar->maximum();
    // Nothing to do counts as done.
    if (maximum <= 0)
        return 100;
    // Multiplied in 64 bits, as 30,000,000 * 100 would overflow an int. The division truncates: 2
    // of 3 gives 66.
    const qint64 percent = qint64(_form->progressBar->value()) * 100 / maximum;
    // A QProgressBar that has no value yet reports one below its minimum, such as -1; that reads
    // as 0 here.
    return int(qBound<qint64>(0, percent, 100));
}

void ProgressDialog::SetValue(int value)
{
    // QProgressBar ignores a value above its maximum, so 12 of 10 would leave the bar where it
    // was; clipped, it fills the bar.
    _form->progressBar->setValue(qMin(value, _form->progressBar->maximum()));
    // Paints at once, so the bar advances even while the caller keeps the event loop waiting.
    _form->progressBar->repaint();
    _form->completedLabel->setText(QString("%1% ").arg(Percent()) + tr("completed", "FL_CR_009_07_04"));
}

void ProgressDialog::SetCompletedText(const QString& text)
{
    _form->completedLabel->setText(text);
}

void ProgressDialog::SetTitle(const QString& title)
{
    _form->header->title = title;
    // Writing the title field does not repaint the header by itself.
    _form->header->update();
    setWindowTitle(title);
}

QString ProgressDialog::GetTitle() const
{
    return _form->header->title;
}

void ProgressDialog::SetStatusText(const QString& text)
{
    _form->statusLabel->setText(text);
}

QString ProgressDialog::GetStatusText() const
{
    return _form->statusLabel->text();
}

void ProgressDialog::SetDescriptionText(const QString& text)
{
    // Visibility changes only when the text turns from empty to filled or back, so the old text is
    // read before it is replaced.
    const QString current = _form->descriptionLabel->text();
    if (!text.isEmpty() && current.isEmpty())
        _form->descriptionWidget->show();
    else if (text.isEmpty() && !current.isEmpty())
        _form->descriptionWidget->hide();
    _form->descriptionLabel->setText(text);
    adjustSize();
}

void ProgressDialog::HideThumbnail()
{
    _form->thumbnail->hide();
}

void ProgressDialog::SetShowInFileManager(const QString& path)
{
    _revealPath = path;
    // Drops the names of an earlier call; the last call decides what is revealed.
    _revealNames.clear();
    _revealMode = 1;
}

void ProgressDialog::SetShowInFileManager(const QString& folder, const QStringList& names)
{
    _revealPath = folder;
    _revealNames = names;
    // An empty list still counts as mode 2, so the button is offered.
    _revealMode = 2;
}

void ProgressDialog::ShowCenteredTo(QWidget* widget)
{
    if (widget) {
        const QRect area = widget->geometry();
        // A 400 x 300 dialog over a 1000 x 800 widget at (100, 50) goes to (400, 300).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}

QString ProgressDialog::GetPercentText() const
{
    return _form->completedLabel->text();
}

bool ProgressDialog::IsFinishedState() const
{
    // isHidden() reads each button's own flag, so the answer holds even while the dialog is not on
    // the screen.
    return _form->btCancel->isHidden() && !_form->btOK->isHidden();
}

bool ProgressDialog::HasThumbnail() const
{
    return _hasThumbnail;
}

void ProgressDialog::on_btOpenInFinder_clicked()
{
    LOG_ACTION("ProgressDialog: button OpenInFinder clicked.");
    close();
    if (_revealMode == 2)
        MorvelUtils::ShowFilesInGraphicalShell(_revealPath, _revealNames);
    else if (_revealMode == 1)
        MorvelUtils::ShowFilesInGraphicalShell(_revealPath);
}

void ProgressDialog::on_btOK_clicked()
{
    LOG_ACTION("ProgressDialog: button OK clicked.");
    ResetState();
    close();
}

bool ProgressDialog::IsRunningState() const
{
    return !_form->btCancel->isHidden();
}

void ProgressDialog::reject()
{
    if (isVisible() && IsRunningState()) {
        LOG_ACTION("ProgressDialog: Escape pressed: Cancel.");
        emit Canceled();
        return;
    }
    // Goes through closeEvent, which resets the buttons for the next use.
    close();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    // The window manager's close (its button, its keys) of a running job's window is a Cancel
    // the owner decides on, like the button; the owner's own close() goes through. The owner
    // hears of it once this close has been refused: a close() it made meanwhile would not count.
    if (event->spontaneous() && isVisible() && IsRunningState()) {
        LOG_ACTION("ProgressDialog: closed by the window manager: Cancel.");
        event->ignore();
        // The state is tested again when the timer fires, since the job may have finished by then;
        // if the dialog is destroyed first, the call is dropped.
        QTimer::singleShot(0, this, [this]() {
            if (isVisible() && IsRunningState())
                emit Canceled();
        });
        return;
    }
    // The base closeEvent is not called: it would call reject(), which here calls close() again.
    ResetState();
    event->accept();
}

void ProgressDialog::SetPicture(const QImage& image)
{
    if (image.isNull())
        return;
    // Scaled to the square's height, then its middle cut out; a narrow picture keeps
    // transparent borders at both sides.
    const QImage scaled = image.scaledToHeight(KThumbnailSize, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A scaled width of 160 gives x = 40. A width of 40 gives x = -20, and copy() fills the 20
    // missing columns on each side with zero pixels, which are transparent in the converted
    // format.
    const int x = (scaled.width() - KThumbnailSize) / 2;
    _form->thumbnail->setPixmap(QPixmap::fromImage(scaled.copy(x, 0, KThumbnailSize, KThumbnailSize)));
    _hasThumbnail = true;
}

} // namespace Varnesk
