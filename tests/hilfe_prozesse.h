// Processes and users on POSIX: work in a forked child, as an ordinary user if need be; a pseudo-file.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hilfe_dateien.h"

// ---- child processes -----------------------------------------------------------------

// How a child ended: `bericht` is what its work returned; `normal` is false when it
// died, was killed or left before reporting; `signal` is the signal that killed it.
struct Kindergebnis {
    bool normal = false;
    std::string bericht;
    int signal = 0;
};

// A forked child that runs `arbeit` after `vorbereiten` (dropping the uid, lowering a
// limit) has run there, alongside the test until `abwarten`, which reports how it
// ended. The test process keeps its rights and limits.
class Kindprozess {
public:
    Kindprozess(const std::function<void()> &vorbereiten, const std::function<std::string()> &arbeit) {
        int rohr[2];
        if (::pipe(rohr) != 0) qFatal("pipe");
        kind_ = ::fork();
        if (kind_ < 0) qFatal("fork");
        if (kind_ == 0) {
            ::close(rohr[0]);
            vorbereiten();
            std::string bericht = arbeit();
            bericht.insert(0, 1, '+');  // not "+" + arbeit(): GCC 12's false -Wrestrict at -O3
            for (std::size_t geschrieben = 0; geschrieben < bericht.size();) {
                const ssize_t n = ::write(rohr[1], bericht.data() + geschrieben, bericht.size() - geschrieben);
                if (n <= 0) ::_exit(4);
                geschrieben += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(rohr[1]);
        rohr_ = rohr[0];
    }
    Kindprozess(const Kindprozess &) = delete;
    Kindprozess &operator=(const Kindprozess &) = delete;
    ~Kindprozess() {
        if (kind_ > 0) abwarten();
    }

    Kindergebnis abwarten() {
        std::string bericht;
        char puffer[256];
        for (ssize_t n; (n = ::read(rohr_, puffer, sizeof puffer)) > 0;)
            bericht.append(puffer, static_cast<std::size_t>(n));
        ::close(rohr_);
        int status = 0;
        ::waitpid(kind_, &status, 0);
        kind_ = -1;
        if (WIFSIGNALED(status)) return {false, {}, WTERMSIG(status)};
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bericht.empty()) return {};
        return {true, bericht.substr(1)};
    }

private:
    pid_t kind_ = -1;
    int rohr_ = -1;
};

// Runs `arbeit` in a forked child, after `vorbereiten` has run there, and waits for it.
inline Kindergebnis im_geforkten_kind(const std::function<void()> &vorbereiten,
                                      const std::function<std::string()> &arbeit) {
    return Kindprozess(vorbereiten, arbeit).abwarten();
}

// Runs `arbeit` in a forked child, after `vorbereiten` has run there, and reports how
// it ended: code -2 when the child died.
inline Ausgang im_kindprozess(const std::function<void()> &vorbereiten, const std::function<void()> &arbeit) {
    const Kindergebnis k = im_geforkten_kind(vorbereiten, [&] {
        const Ausgang a = ausfuehren(arbeit);
        return std::to_string(a.code) + "\n" + a.meldung;
    });
    if (!k.normal) return {-2, "child died"};
    const auto zeilenende = k.bericht.find('\n');
    return {std::stoi(k.bericht.substr(0, zeilenende)), k.bericht.substr(zeilenende + 1)};
}

inline void keine_vorbereitung() {}

// For a child: become user `uid` with group `gid` and the supplementary `gruppen`
// (only root may); a child that cannot ends before it reports.
inline void als_nutzer(uid_t uid, gid_t gid, const std::vector<gid_t> &gruppen = {}) {
    if (::setgroups(gruppen.size(), gruppen.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        ::_exit(3);
}

// For a child: the rights of an ordinary user. Run as root, every permission check
// would pass, so the child becomes nobody (uid and gid 65534, no groups); run as an
// ordinary user, those rights apply already and nothing changes.
inline void als_gewoehnlicher_nutzer() {
    if (::geteuid() != 0) return;
    als_nutzer(65534, 65534);
}

// ---- a pseudo-file -------------------------------------------------------------------

// Starts `sleep` for `sekunden` with an environment of one variable of exactly `laenge`
// bytes, NUL included: its /proc/<pid>/environ then reports a size of 0 and holds that
// many bytes, read in several calls to its end. Returns once the program runs (the
// environment is its own only after the exec); the caller kills and reaps it. -1 when
// no process could be started.
inline pid_t schlaefer_mit_umgebung(std::size_t laenge, const char *sekunden) {
    std::string variable = "A=" + std::string(laenge - 3, 'u');
    char *umgebung[] = {variable.data(), nullptr};
    std::string name = "sleep", dauer = sekunden;
    char *argumente[] = {name.data(), dauer.data(), nullptr};
    const pid_t schlaefer = ::fork();
    if (schlaefer == 0) {
        ::execve("/bin/sleep", argumente, umgebung);
        ::_exit(127);
    }
    if (schlaefer < 0) return -1;
    const QString befehl = QStringLiteral("/proc/%1/cmdline").arg(schlaefer);
    for (int i = 0; i < 500 && !datei_bytes(befehl).inhalt.startsWith("sleep"); ++i) ::usleep(10'000);
    return schlaefer;
}
