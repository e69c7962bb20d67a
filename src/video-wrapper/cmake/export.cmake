# Export (Varnesk::video-export): the export record and its control, the steps of the export
# pipeline (one file per step: analysis, cut and transcoding, silent track, join, music mix),
# the clip transcoder and the music mixer, and the input and output layer the two share.
# Windowless; it needs the movie reader core only, not the playback engine.
set(export ${CMAKE_CURRENT_SOURCE_DIR}/export)
varnesk_library(video-export
  SOURCES
    ${export}/AnalyzeHighlights.cpp
    ${export}/AudioFilter.cpp ${export}/AudioFilter.h
    ${export}/ConcatHighlights.cpp
    ${export}/CopyHighlight.cpp
    ${export}/CutHighlight.cpp
    ${export}/ExportControl.cpp ${export}/ExportControl.h
    ${export}/ExportSteps.h
    ${export}/HlTranscodeAnalysisData.h
    ${export}/MusicMix.cpp
    ${export}/SilentAudio.cpp
    ${export}/Transcoder.cpp ${export}/Transcoder.h
    ${export}/private/AudioFilterGraph.cpp
    ${export}/private/AudioFilterLoop.cpp
    ${export}/private/ExportStreams.cpp ${export}/private/ExportStreams.h
    ${export}/private/GaugePainter.cpp ${export}/private/GaugePainter.h
    ${export}/private/MixEncoder.cpp ${export}/private/MixEncoder.h
    ${export}/private/SilentAacPacket.cpp ${export}/private/SilentAacPacket.h
    ${export}/private/TranscoderPictures.cpp
    ${export}/private/TranscoderSound.cpp
    ${export}/private/YuvBlend.cpp ${export}/private/YuvBlend.h
  PUBLIC_INCLUDES ${export}
  LIBS Varnesk::video-wrapper Varnesk::kvskin Varnesk::kvmp4 Varnesk::common-utils Qt5::Core Qt5::Gui)
