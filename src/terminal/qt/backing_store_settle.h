#pragma once

// On X11 with shared memory, Qt's backing store asks the X server for a round trip before it
// paints over a part it handed over since its last one, so that the server no longer reads
// what is painted over. The round trip waits on the server, which a probe or a compositor can
// keep busy; settling right after a frame, while the user has not typed on, keeps it off the
// way of the next key's echo.

#include <QRegion>

class QWidget;

namespace korvane::terminal {

// Lets the backing store of `widget`'s window wait for the server now over `region` (in the
// widget's coordinates). Paints nothing; does nothing off X11 or for a translucent window,
// whose backing store clears what it is asked to paint.
void settle_backing_store(QWidget& widget, const QRegion& region);

}  // namespace korvane::terminal
