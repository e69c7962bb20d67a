# Export: the export record, the clip transcoder and the music mixer.
set(export ${CMAKE_CURRENT_SOURCE_DIR}/export)
set(export_sources
  ${export}/AudioFilter.cpp ${export}/AudioFilter.h
  ${export}/HlTranscodeAnalysisData.h
  ${export}/Transcoder.cpp ${export}/Transcoder.h)
