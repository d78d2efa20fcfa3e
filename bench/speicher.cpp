/*
 * Measures the memory cost of loading in two halves that meet in one line of text. The parent
 * starts a child with a switch and the file name, then parses four numbers from its output. The
 * child loads the file into a real window and prints those numbers, so the order in its printf and
 * in the parent's sscanf must stay the same.
 */
#include "bench/speicher.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/fenster.h"
#include "bench/kindprozess.h"

namespace {

// A line "VmHWM:   12345 kB" of /proc/self/status, in MB of 10^6 bytes.
double status_mb(const char *feld) {
    std::ifstream status("/proc/self/status");
    std::string zeile;
    const std::size_t laenge = std::strlen(feld);
    while (std::getline(status, zeile)) {
        // The colon check rejects longer field names that merely begin with `feld`. std::stod
        // skips the padding and stops before "kB": 12345 kB gives 12345 * 1024 / 1e6 = 12.641.
        if (zeile.compare(0, laenge, feld) == 0 && zeile.size() > laenge && zeile[laenge] == ':')
            return std::stod(zeile.substr(laenge + 1)) * 1024.0 / 1e6;
    }
    throw std::runtime_error(std::string("no ") + feld + " in /proc/self/status");
}

}  // namespace

int speicherkind(const std::string &datei, bool einmal) {
    Fenster fenster;
    const double leerlauf = status_mb("VmHWM");
    const QString name = QString::fromLocal8Bit(datei.c_str());
    fenster.laden(name);
    const double leer_geladen = status_mb("VmHWM");
    // VmHWM is a peak that does not fall when memory is released, so each reading must directly
    // follow its load.
    if (!einmal) fenster.laden(name);
    const double ueber_geladen = status_mb("VmHWM");
    std::printf("%.3f %.3f %.3f %.3f\n", leerlauf, leer_geladen, ueber_geladen, status_mb("VmRSS"));
    // A load that silently failed would measure nothing.
    return fenster.liste.anzahl() * sizeof(TKunde) == std::filesystem::file_size(datei) ? 0 : 1;
}

Speicherwerte speicher_messen(const std::string &datei, bool einmal) {
    std::vector<std::string> argumente{speicherkind_schalter, datei};
    if (einmal) argumente.push_back(nur_einmal_schalter);
    const std::string ausgabe = kind_ausfuehren(argumente);
    Speicherwerte w{};
    if (std::sscanf(ausgabe.c_str(), "%lf %lf %lf %lf", &w.leerlauf_mb, &w.leer_geladen_mb, &w.ueber_geladen_mb,
                    &w.danach_mb) != 4)
        throw std::runtime_error("the child process measuring memory failed");
    return w;
}
