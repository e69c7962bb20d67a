# Exports of highlights and of GPS data.
set(area ${CMAKE_CURRENT_LIST_DIR}/../export)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/ExportFailureText.cpp ${area}/ExportFailureText.h
  ${area}/HighlightExporter.cpp ${area}/HighlightExporter.h
  ${area}/SensorDataExporter.cpp ${area}/SensorDataExporter.h
  ${area}/private/ExportDocument.cpp ${area}/private/ExportDocument.h
  ${area}/private/SensorDataDump.cpp ${area}/private/SensorDataDump.h)
