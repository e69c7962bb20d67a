# Playback engine (Varnesk::playback-engine): packet queues, decoders, the engine, the sound
# output and the players built on it, the story player among them. Windowless: it tells, and
# the views decide what to show.
set(engine ${CMAKE_CURRENT_SOURCE_DIR}/engine)
varnesk_library(playback-engine
  SOURCES
    ${engine}/AudioDecoder.cpp ${engine}/AudioDecoder.h
    ${engine}/FinishFence.h
    ${engine}/HighlightPreparer.cpp ${engine}/HighlightPreparer.h
    ${engine}/MovieStreamer.cpp ${engine}/MovieStreamer.h
    ${engine}/MovieStreamerBase.cpp ${engine}/MovieStreamerBase.h
    ${engine}/PacketQueue.cpp ${engine}/PacketQueue.h
    ${engine}/SoundFormat.h
    ${engine}/StoryHighlight.cpp ${engine}/StoryHighlight.h
    ${engine}/StoryOutroVideoElem.cpp ${engine}/StoryOutroVideoElem.h
    ${engine}/StoryPlayableElem.cpp ${engine}/StoryPlayableElem.h
    ${engine}/StoryStreamer.cpp ${engine}/StoryStreamer.h
    ${engine}/VideoDecoder.cpp ${engine}/VideoDecoder.h
    ${engine}/VideoRenderer.h
    ${engine}/private/AudioFrames.cpp
    ${engine}/private/AudioOutputSetup.cpp
    ${engine}/private/MovieStreamerPrivate.cpp ${engine}/private/MovieStreamerPrivate.h
    ${engine}/private/PreparedDecoders.h
    ${engine}/private/SoundOutput.cpp ${engine}/private/SoundOutput.h
    ${engine}/private/StoryCodecPreparer.cpp ${engine}/private/StoryCodecPreparer.h
    ${engine}/private/StoryReaderOpener.cpp ${engine}/private/StoryReaderOpener.h
    ${engine}/private/StoryStreamerEditing.cpp
    ${engine}/private/StoryStreamerSoundtrack.cpp
    ${engine}/private/SoundtrackMixer.cpp ${engine}/private/SoundtrackMixer.h
  PUBLIC_INCLUDES ${engine}
  LIBS Varnesk::video-wrapper Varnesk::kvskin Varnesk::kvmp4 Varnesk::common-utils Qt5::Core Qt5::Gui
       ${PULSE_LINK_LIBRARIES} ${CMAKE_DL_LIBS})
