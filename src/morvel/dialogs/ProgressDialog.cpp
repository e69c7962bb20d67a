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
    , m_form(new Ui_ProgressDialog)
{
    m_form->setupUi(this);

    ApplyDialogCardLook(this);

    // Cancel only tells the owner; the owner decides when the dialog goes.
    connect(m_form->btCancel, &OstrelMorvelButton::clicked, this, &ProgressDialog::Canceled);

    const QString size = QString::number(16 * FontUtils::GetLogicalScalingFactor(), 'g');
    m_form->body->setStyleSheet(QString("QLabel {   color: #444444;   font-size: %1pt;   font-family: "
                                        "MontserratRegular;}QWidget {   background-color: white;}")
                                    .arg(size));
    m_form->completedLabel->setStyleSheet(
        QString("QLabel {   color: #444444;   font-size: %1pt;   font-family: MontserratLight;}").arg(size));

    ResetState();
    m_form->btOpenInFinder->setText(MorvelUtils::GetShowFileInGraphicalShellString());
    m_form->btCancel->setType(OstrelMorvelButton::BT_Secondary);
    m_form->btOpenInFinder->setType(OstrelMorvelButton::BT_Secondary);
    m_form->btOK->setType(OstrelMorvelButton::BT_Primary);
}

ProgressDialog::~ProgressDialog()
{
    delete m_form;
}

void ProgressDialog::ResetState()
{
    m_form->btOK->hide();
    m_form->btOpenInFinder->hide();
    m_form->btCancel->show();
}

void ProgressDialog::SetFinishedState()
{
    m_form->btCancel->hide();
    m_form->btOK->show();
    m_form->btOpenInFinder->setVisible(m_revealMode != 0);
}

void ProgressDialog::SetRange(int minimum, int maximum)
{
    m_form->progressBar->setRange(minimum, maximum);
}

int ProgressDialog::GetMaximum() const
{
    return m_form->progressBar->maximum();
}

int ProgressDialog::Value() const
{
    return m_form->progressBar->value();
}

int ProgressDialog::Percent() const
{
    const int maximum = m_form->progressBar->maximum();
    // Nothing to do counts as done.
    if (maximum <= 0)
        return 100;
    const qint64 percent = qint64(m_form->progressBar->value()) * 100 / maximum;
    return int(qBound<qint64>(0, percent, 100));
}

void ProgressDialog::SetValue(int value)
{
    m_form->progressBar->setValue(qMin(value, m_form->progressBar->maximum()));
    m_form->progressBar->repaint();
    m_form->completedLabel->setText(QString("%1% ").arg(Percent()) + tr("completed", "FL_CR_009_07_04"));
}

void ProgressDialog::SetCompletedText(const QString& text)
{
    m_form->completedLabel->setText(text);
}

void ProgressDialog::SetTitle(const QString& title)
{
    m_form->header->title = title;
    m_form->header->update();
    setWindowTitle(title);
}

QString ProgressDialog::GetTitle() const
{
    return m_form->header->title;
}

void ProgressDialog::SetStatusText(const QString& text)
{
    m_form->statusLabel->setText(text);
}

QString ProgressDialog::GetStatusText() const
{
    return m_form->statusLabel->text();
}

void ProgressDialog::SetDescriptionText(const QString& text)
{
    const QString current = m_form->descriptionLabel->text();
    if (!text.isEmpty() && current.isEmpty())
        m_form->descriptionWidget->show();
    else if (text.isEmpty() && !current.isEmpty())
        m_form->descriptionWidget->hide();
    m_form->descriptionLabel->setText(text);
    adjustSize();
}

void ProgressDialog::HideThumbnail()
{
    m_form->thumbnail->hide();
}

void ProgressDialog::SetShowInFileManager(const QString& path)
{
    m_revealPath = path;
    m_revealNames.clear();
    m_revealMode = 1;
}

void ProgressDialog::SetShowInFileManager(const QString& folder, const QStringList& names)
{
    m_revealPath = folder;
    m_revealNames = names;
    m_revealMode = 2;
}

void ProgressDialog::ShowCenteredTo(QWidget* widget)
{
    if (widget) {
        const QRect area = widget->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
}

QString ProgressDialog::GetPercentText() const
{
    return m_form->completedLabel->text();
}

bool ProgressDialog::IsFinishedState() const
{
    return m_form->btCancel->isHidden() && !m_form->btOK->isHidden();
}

bool ProgressDialog::HasThumbnail() const
{
    return m_hasThumbnail;
}

void ProgressDialog::on_btOpenInFinder_clicked()
{
    LOG_ACTION("ProgressDialog: button OpenInFinder clicked.");
    close();
    if (m_revealMode == 2)
        MorvelUtils::ShowFilesInGraphicalShell(m_revealPath, m_revealNames);
    else if (m_revealMode == 1)
        MorvelUtils::ShowFilesInGraphicalShell(m_revealPath);
}

void ProgressDialog::on_btOK_clicked()
{
    LOG_ACTION("ProgressDialog: button OK clicked.");
    ResetState();
    close();
}

bool ProgressDialog::IsRunningState() const
{
    return !m_form->btCancel->isHidden();
}

void ProgressDialog::reject()
{
    if (isVisible() && IsRunningState()) {
        LOG_ACTION("ProgressDialog: Escape pressed: Cancel.");
        emit Canceled();
        return;
    }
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
        QTimer::singleShot(0, this, [this]() {
            if (isVisible() && IsRunningState())
                emit Canceled();
        });
        return;
    }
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
    const int x = (scaled.width() - KThumbnailSize) / 2;
    m_form->thumbnail->setPixmap(QPixmap::fromImage(scaled.copy(x, 0, KThumbnailSize, KThumbnailSize)));
    m_hasThumbnail = true;
}

} // namespace Varnesk
