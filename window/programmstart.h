// What the program needs of the process before its window exists.
#pragma once

// To be called once at start, before the first command: prepares the process for the
// customer file (kundendatei_vorbereiten: a file size limit then makes a save fail
// with "Zu wenig Speicherplatz" instead of killing the program with the unsaved
// list). The program's entry goes through the window for it, as for everything else.
void programm_vorbereiten();
