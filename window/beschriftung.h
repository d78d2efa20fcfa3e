// Labels that show their whole text on any screen and with any font.
#pragma once

class QWidget;

// Widens every label inside `bereich` whose text needs more room than the form gives
// it: the form's widths fit the text as Windows' font rendering sets it, a few
// pixels narrower than other platforms do, so the last letters would be cut off.
// A label grows to the right; where that would run into its buddy field, it moves
// left instead, so that label and field still stand side by side without touching.
void beschriftungen_einpassen(QWidget &bereich);
