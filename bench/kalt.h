// The cold case: an operation as a user meets it in a freshly started program, on
// memory the system has not used lately. Each measurement runs in a child process of
// its own, started after a pause, so that neither the program's state nor pages
// freed a moment before help it.
#pragma once

#include <chrono>
#include <string>

// What a cold child measures, each on `datei`:
//   laden        kundendatei_lesen into an empty list
//   lesen        read() of the file into a freshly allocated buffer (the limit of both loads)
//   fenster      "Laden" through TForm1 until the table has been painted
//   sortieren    the sort of the list as a load leaves it (the load is not timed)
//   kopieren     one memcpy of that list into a buffer allocated and touched (its limit)
// and as a user meets the window, each step after a pause in which the user looks at
// the table, the load before it not timed:
//   fenster_sortieren  "Sortieren" clicked after "Laden", until the table is painted
//   fenster_nochmal    "Laden" of the same file again over the list, until painted
inline constexpr const char *kaltkind_schalter = "--kaltkind";

// Long enough for the system to treat memory freed before it as not used lately:
// on a virtual machine that hands free memory back to its host, that takes a few
// seconds.
inline constexpr std::chrono::milliseconds kalt_pause{6000};

// Waits `pause`, then runs `was` on `datei` in a fresh child and answers its time in
// seconds. Throws std::runtime_error when the child fails or its result is wrong.
double kalt_messen(const std::string &was, const std::string &datei, std::chrono::milliseconds pause);

// The child's side; needs a QApplication. `pause`: the user's look at the table
// before the window's second step. Writes the time to standard output and answers 0,
// or 1 when the result was wrong.
int kaltkind(const std::string &was, const std::string &datei, std::chrono::milliseconds pause);
