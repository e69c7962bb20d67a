#pragma once

class QThreadPool;

namespace Varnesk {

// The threads that read camera files and photos for the window: the thumbnail grids' hover
// and the lists of a video's highlights. A file may lie on a card that answers late or not at
// all, so these reads never run on the window's thread; a read that waits for good holds one of
// these threads, not one of the application's global pool, which the library's loads share.
// Made at the first use; at the end of the application the reads under way get KDrainMs to
// end, then are left behind.
QThreadPool* CardReadPool();

} // namespace Varnesk
