#pragma once

#include <QString>

namespace Varnesk {

class ActionDataManager;
class ExportControl;

// The JSON dump of a camera video's raw sensor data that the GPS export writes into the
// library's "Logs" folder: one record per time stamp with every sample of it, each written
// whole and on the disk before it takes its name (FileCommit). Any thread; a stop requested
// through `control` (null: never) drops a dump not yet in place.
namespace SensorDataDump {

// Every sample of `data` (read from videoPath, which the log lines name) into jsonPath,
// over an earlier dump of that name. False when it cannot be written or a stop came first:
// the earlier dump (or none) is left then.
bool Write(const ActionDataManager& data, const QString& videoPath, const QString& jsonPath,
           const ExportControl* control = nullptr);

// The dump as <logsPath>/<dateFolder>/<name of the video>.log. The day's folder is made (and
// flushed into logsPath) when missing; logsPath itself never is: without it (a library on a
// disk that is not mounted) there is no dump, which is no failure. Written into logsPath when
// the day's folder cannot be made.
bool WriteIntoLogs(const ActionDataManager& data, const QString& videoPath, const QString& logsPath,
                   const QString& dateFolder, const ExportControl* control = nullptr);

} // namespace SensorDataDump

} // namespace Varnesk
