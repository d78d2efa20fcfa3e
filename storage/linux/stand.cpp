// What a window remembers of a file on POSIX, and whose a file is.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"

namespace plattform {
namespace {

Dateistand stand_von(const struct stat &st) {
    Dateistand s;
    s.geraet = st.st_dev;
    s.nummer = st.st_ino;
    s.groesse = static_cast<std::uint64_t>(st.st_size);
    s.geaendert_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

}  // namespace

Dateistand stand(const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    return stand_von(st);
}

std::optional<Dateistand> stand(const Ziel &z) {
    if (z.ort->name.empty()) return stand(z.ort->ordner);  // the folder's handle is the file itself
    struct stat st {};
    if (sys::fstatat(fd(z.ort->ordner), z.ort->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw aus_errno(errno);
    }
    return stand_von(st);
}

Herkunft herkunft(const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    return herkunft_von(st);
}

Herkunft herkunft_von(const struct stat &st) {
    Herkunft h;
    h.eigene = st.st_uid == ::geteuid();
    h.zeit = st.st_mtim.tv_sec;
    std::vector<char> puffer(16384);
    struct passwd pw {};
    struct passwd *gefunden = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, puffer.data(), puffer.size(), &gefunden) == 0 && gefunden)
        h.besitzer = pw.pw_name;
    else
        h.besitzer = "Benutzer Nr. " + std::to_string(st.st_uid);
    return h;
}

std::string anzeigename(const Ziel &z) {
    // The name the user gave, not the one at the end of its links: that is the file
    // the user knows.
    const std::size_t schraeg = z.pfad.find_last_of('/');
    return schraeg == std::string::npos ? z.pfad : z.pfad.substr(schraeg + 1);
}

}  // namespace plattform
