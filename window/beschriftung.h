// Labels and buttons that show their whole text on any screen and with any font.
#pragma once

class QWidget;

// Widens every label inside `bereich` whose text needs more room than the form gives
// it: the form's widths fit the text as Windows' font rendering sets it, a few
// pixels narrower than other platforms do, so the last letters would be cut off.
// A label grows to the right; where that would bring it closer to its buddy field
// than beschriftungsabstand, it moves left instead, so that label and field stand
// apart as the form's other pairs do (a colon next to the field reads as one word).
void beschriftungen_einpassen(QWidget &bereich);

// The least room between a grown label and its field: what the form gives
// "Vorname:" and "Straße, Hnr:".
inline constexpr int beschriftungsabstand = 5;

// Widens every push button inside `bereich` whose text and the style's margins need
// more room than the form gives it: a style centres the text and cuts what overhangs
// both edges ("neuer Kunde" in the Windows style at 96 dpi). Such a button gets the
// room around its text that the form leaves the buttons whose texts fit, at least
// the style's margins. A button keeps its left edge and grows to the right; one that
// would then reach past the area the form lays out (the right-hand column) keeps its
// right edge and grows to the left instead.
void knoepfe_einpassen(QWidget &bereich);
