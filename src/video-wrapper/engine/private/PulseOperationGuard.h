#pragma once

namespace Varnesk {

// Qt's PulseAudio backend waits on the operation of every suspend and resume of a stream
// without looking whether the sound server gave one. It gives none for a stream whose
// connection has just failed, and libpulse aborts the process when asked about that missing
// operation. The backend learns of the failure only when the sound thread next runs its
// events, so a pause, a resume or a movie closed in the moment the server goes (a restart
// of the sound server, a crash of it) used to take the whole program down.
//
// This program therefore provides libpulse's two operation calls itself: a missing operation
// counts as cancelled and has nothing to release; every real one goes to libpulse unchanged.
// The backend then sees the failed stream as it sees any cancelled request, and learns of
// the failure a moment later as before. The programs export the two names (see the video
// library's link options), so the dynamic linker binds the backend's calls to them.
//
// True when the backend's calls reach this guard; false, with a warning logged once, when
// they do not (a program linked without the export).
bool PulseOperationsGuarded();

} // namespace Varnesk
