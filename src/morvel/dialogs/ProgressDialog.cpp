#include "ProgressDialog.h"

#include "ImageExifReader.h"
#include "Logger.h"
#include "VideoFilesManager.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Varnesk {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent)
    , m_title(new QLabel(this))
    , m_description(new QLabel(this))
    , m_status(new QLabel(this))
    , m_thumbnail(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_percent(new QLabel(this))
    , m_cancel(new QPushButton(tr("Cancel", "STR_FL_CR_006_05_01"), this))
    , m_ok(new QPushButton(tr("OK", "STR_FL_CR_006_05_02"), this))
{
    setModal(false);
    m_title->setObjectName("progressTitle");
    m_description->setWordWrap(true);
    m_description->hide();
    m_thumbnail->setFixedSize(KThumbnailSize, KThumbnailSize);
    m_bar->setTextVisible(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_status);
    texts->addWidget(m_bar);
    texts->addWidget(m_percent);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_thumbnail);
    middle->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addLayout(middle);
    layout->addLayout(buttons);

    connect(m_cancel, SIGNAL(clicked()), this, SLOT(OnCancelClicked()));
    connect(m_ok, SIGNAL(clicked()), this, SLOT(OnOkClicked()));
    ResetState();
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::SetTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

void ProgressDialog::SetDescriptionText(const QString& text)
{
    m_description->setText(text);
    m_description->setVisible(!text.isEmpty());
    adjustSize();
}

void ProgressDialog::SetStatusText(const QString& text)
{
    m_status->setText(text);
}

void ProgressDialog::SetRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

void ProgressDialog::SetValue(int value)
{
    const int maximum = m_bar->maximum();
    const int clamped = qMin(value, maximum);
    m_bar->setValue(clamped);
    m_bar->repaint();
    // An empty range (nothing to do) counts as done.
    const int percent = maximum > 0 ? int(qMin<qint64>(qint64(clamped) * 100 / maximum, 100)) : 100;
    m_percent->setText(QString::number(percent) + " " + tr("completed", "STR_FL_CR_006_05_03"));
}

void ProgressDialog::ResetState()
{
    m_ok->hide();
    m_cancel->show();
}

void ProgressDialog::SetFinishedState()
{
    m_cancel->hide();
    m_ok->show();
}

void ProgressDialog::ShowCenteredTo(QWidget* widget)
{
    adjustSize();
    if (widget) {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        move(centre - rect().center());
    }
    show();
}

void ProgressDialog::SetCurrentImage(const QString& path)
{
    const QImage image = ImageExifReader::ReadPicture(path);
    if (image.isNull())
        return;
    SetThumbnail(image);
}

void ProgressDialog::SetCurrentVideo(const QString& path)
{
    const QImage frame = VideoFilesManager::Instance()->GetVideoThumbnail(path, 0.5);
    if (frame.isNull())
        return;
    SetThumbnail(frame);
}

void ProgressDialog::HideThumbnail()
{
    m_thumbnail->hide();
}

int ProgressDialog::GetValue() const
{
    return m_bar->value();
}

int ProgressDialog::GetMaximum() const
{
    return m_bar->maximum();
}

QString ProgressDialog::GetTitle() const
{
    return m_title->text();
}

QString ProgressDialog::GetStatusText() const
{
    return m_status->text();
}

QString ProgressDialog::GetPercentText() const
{
    return m_percent->text();
}

bool ProgressDialog::IsFinishedState() const
{
    return m_cancel->isHidden() && !m_ok->isHidden();
}

bool ProgressDialog::HasThumbnail() const
{
    return !m_thumbnail->pixmap(Qt::ReturnByValue).isNull();
}

void ProgressDialog::OnCancelClicked()
{
    LOG_ACTION("ProgressDialog: button Cancel clicked.");
    emit Canceled();
}

void ProgressDialog::OnOkClicked()
{
    LOG_ACTION("ProgressDialog: button OK clicked.");
    close();
}

void ProgressDialog::SetThumbnail(const QImage& image)
{
    // Scaled to the square's height, then its centred square is cut out.
    const QImage scaled = image.scaledToHeight(KThumbnailSize, Qt::SmoothTransformation);
    const int x = qMax(0, (scaled.width() - KThumbnailSize) / 2);
    m_thumbnail->setPixmap(QPixmap::fromImage(scaled.copy(x, 0, KThumbnailSize, KThumbnailSize)));
}

} // namespace Varnesk
