#include "window_parts.h"

// The window's events are declared in the header; moc needs a source beside it.
