// Painting stays on the UI thread: this client has no global QThreadPool.
//
// Qt 6.4's raster engine cuts every fill taller than 96 rows (and every scaling or conversion of a
// picture above 64 K pixels) into pieces for QThreadPool::globalInstance() and waits for them all.
// With 32 link threads and the accessibility bus busy, the UI thread then sleeps until pool threads
// get a core: a whole repaint of the main window took 10 ms (median, 21 ms at worst) against 6 ms
// painted in one piece, the longest stalls of the event loop were such repaints, and the pool's
// threads came and went with its 30 s expiry. Qt does the same work inline when it finds no global
// pool, and every caller in Debian 12's libQt6Gui tests for that. libQt6Core binds its own calls
// at link time, and nothing else in this program uses the global pool.
//
// Part of the client's executable (and of the test that checks it), not of tarvo_ui: a member of
// a static library would not be linked, as nothing names this function.
#include <QThreadPool>

QThreadPool* QThreadPool::globalInstance() { return nullptr; }
