#pragma once

#include "MediaFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace Varnesk {

// Exporter of the GPS and sensor data of media into a folder. For now it only logs what it
// was asked to export; the grids offer the export only once it is available.
class SensorDataExporter : public QObject
{
    Q_OBJECT
public:
    // The dialog parent is not owned.
    SensorDataExporter(QWidget* dialogParent, QObject* parent);

    // False while the export only logs.
    static bool IsAvailable();

    void ExportKmlFiles(const MediaFileList& media, const QString& dir);

private:
    QPointer<QWidget> m_dialogParent;
};

} // namespace Varnesk
