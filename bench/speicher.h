// Peak resident memory of loading, measured in a child process so that nothing the
// benchmark itself holds counts.
#pragma once

#include <string>

struct Speicherwerte {
    double leerlauf_mb;       // VmHWM of the started program, window shown, list empty
    double leer_geladen_mb;   // VmHWM after loading the file into the empty list
    double ueber_geladen_mb;  // VmHWM after loading the same file again over it
    double danach_mb;         // VmRSS after that, the old list released
};

// Starts this program again as a child that loads `datei` twice and reports; with
// `einmal`, only into the empty list (ueber_geladen_mb then repeats leer_geladen_mb).
Speicherwerte speicher_messen(const std::string &datei, bool einmal = false);

// The child's side; needs a QApplication. Writes the figures to standard output.
int speicherkind(const std::string &datei, bool einmal);

inline constexpr const char *nur_einmal_schalter = "--einmal";

inline constexpr const char *speicherkind_schalter = "--speicherkind";
