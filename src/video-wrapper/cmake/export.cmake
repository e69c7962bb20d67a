# Export: the export record and the clip transcoder.
set(export ${CMAKE_CURRENT_SOURCE_DIR}/export)
set(export_sources
  ${export}/HlTranscodeAnalysisData.h
  ${export}/Transcoder.cpp ${export}/Transcoder.h)
