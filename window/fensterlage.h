// Where the main window goes on the screen.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The outer frame of a window laid out at `entworfen`, on a screen whose free area is
// `frei`: where it was laid out if it fits there; otherwise moved, and made smaller
// where the screen is smaller than the window, so that it lies wholly within `frei`.
// A small screen or a large scale factor would otherwise put some of the window,
// and with it some of its buttons, out of reach.
QRect fensterlage(QRect entworfen, const QRect &frei);

// Places `fenster` by fensterlage() on the screen under the designed position (the
// primary screen when no screen is there). `rahmen` is what the window frame takes of
// the outer size; the rest is the client area. Whatever no longer fits the client
// area is reached through the window's scroll bars.
void fenster_platzieren(QWidget &fenster, const QRect &entworfen, QSize rahmen);
