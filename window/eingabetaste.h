// Return and Enter press the focused button, as on every desktop.
#pragma once

class QWidget;

// Every push button inside `fenster` is pressed by Return and by Enter on the keypad
// while it has the keyboard focus, as it is by Space. None of them becomes a default
// button by this: Return on any other control (the table, an entry field) still does
// nothing. Qt leaves Return to default and auto-default buttons only.
void eingabetaste_drueckt_knoepfe(QWidget &fenster);
