# Playback engine: packet queues, decoders, the engine and the players built on it.
set(engine ${CMAKE_CURRENT_SOURCE_DIR}/engine)
set(engine_sources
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
  ${engine}/private/StoryStreamerSoundtrack.cpp)
