#include "SensorDataExporter.h"

#include "Logger.h"

#include <QWidget>

namespace Varnesk {

SensorDataExporter::SensorDataExporter(QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
}

bool SensorDataExporter::IsAvailable()
{
    return false;
}

void SensorDataExporter::ExportKmlFiles(const MediaFileList& media, const QString& dir)
{
    LOG_TRACE(QString("SensorDataExporter: %1 media to export into %2; the export is not available yet.")
                  .arg(media.size())
                  .arg(dir));
}

} // namespace Varnesk
