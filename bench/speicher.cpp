#include "bench/speicher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QString>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/fenster.h"

extern char **environ;

namespace {

// A line "VmHWM:   12345 kB" of /proc/self/status, in MB of 10^6 bytes.
double status_mb(const char *feld) {
    std::ifstream status("/proc/self/status");
    std::string zeile;
    const std::size_t laenge = std::strlen(feld);
    while (std::getline(status, zeile)) {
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
    if (!einmal) fenster.laden(name);
    const double ueber_geladen = status_mb("VmHWM");
    std::printf("%.3f %.3f %.3f %.3f\n", leerlauf, leer_geladen, ueber_geladen, status_mb("VmRSS"));
    // A load that silently failed would measure nothing.
    return fenster.liste.anzahl() * sizeof(TKunde) == std::filesystem::file_size(datei) ? 0 : 1;
}

Speicherwerte speicher_messen(const std::string &datei, bool einmal) {
    int rohr[2];
    if (::pipe(rohr) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::string programm = "/proc/self/exe", schalter = speicherkind_schalter, d = datei, nur = nur_einmal_schalter;
    char *argumente[] = {programm.data(), schalter.data(), d.data(), einmal ? nur.data() : nullptr, nullptr};
    pid_t kind = 0;
    const int fehler = ::posix_spawn(&kind, programm.c_str(), &aktionen, nullptr, argumente, environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (fehler != 0) {
        ::close(rohr[0]);
        throw std::runtime_error("cannot start the child process");
    }
    std::string ausgabe;
    char puffer[256];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) != 0;) {
        if (n > 0)
            ausgabe.append(puffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(rohr[0]);
    int status = 0;
    while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
    }
    Speicherwerte w{};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(ausgabe.c_str(), "%lf %lf %lf %lf", &w.leerlauf_mb, &w.leer_geladen_mb, &w.ueber_geladen_mb,
                    &w.danach_mb) != 4)
        throw std::runtime_error("the child process measuring memory failed");
    return w;
}
