// What assistive technology (a screen reader, through the platform's accessibility
// bridge) is told about the window's own controls, where Qt's defaults say less
// than the screen shows.
#pragma once

// Installs, once per program, the accessible interfaces for the main window (a
// window, named by its caption, where Qt reports a plain client area) and for the
// new-customer panel (a panel named by what it is for, where Qt reports a frame
// as it reports windows).
void zugang_einrichten();
