// An open file on POSIX: its descriptor's reads, writes, syncs and locks, and how a
// failed call is told to the user.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "storage/dateinamen.h"
#include "storage/linux/intern.h"

namespace plattform {
namespace {

struct Zuordnung {
    int fehler;
    DateiFehler code;
};

// What the system's error numbers mean to the user. An error number not listed here
// is shown as "E/A-Fehler <n>", even where n happens to equal a code of the table
// (EIO is 5 on Linux and must not read "Dateizugriff verweigert").
// clang-format off
constexpr Zuordnung errno_bedeutung[] = {
    {ENOENT, datei_nicht_gefunden},
    {ENOTDIR, ungueltiger_dateiname},
    {ENAMETOOLONG, ungueltiger_dateiname},
    {EMFILE, zu_viele_dateien},
    {ENFILE, zu_viele_dateien},
    {EACCES, zugriff_verweigert},
    {EPERM, zugriff_verweigert},
    {EROFS, zugriff_verweigert},
    {EISDIR, zugriff_verweigert},
    {ENOSPC, zu_wenig_speicherplatz},
    {EDQUOT, zu_wenig_speicherplatz},
    {EFBIG, zu_wenig_speicherplatz},
    {ELOOP, verweisschleife},
};
// clang-format on

// One read() or write() moves at most this much; Linux caps a call near 2 GiB.
constexpr std::size_t block = std::size_t{1} << 30;

}  // namespace

EInOutError aus_errno(int fehler) {
    for (const auto &z : errno_bedeutung)
        if (z.fehler == fehler) return EInOutError(z.code);
    return EInOutError::systemfehler(fehler);
}

void Datei::freigeben() noexcept {
    if (offen()) sys::close(fd(*this));
}

void Datei::schliessen() {
    const int r = sys::close(fd(*this));
    griff_ = kein_griff;
    geprueft(r);
}

std::size_t lesen(const Datei &d, char *ziel, std::size_t anzahl) {
    std::size_t gelesen = 0;
    while (gelesen < anzahl) {
        const std::size_t rest = anzahl - gelesen;
        const ssize_t n = geprueft(sys::read(fd(d), ziel + gelesen, rest < block ? rest : block));
        if (n == 0) break;
        gelesen += static_cast<std::size_t>(n);
    }
    return gelesen;
}

void schreiben(const Datei &d, std::span<const char> daten) {
    while (!daten.empty()) {
        const ssize_t n = geprueft(sys::write(fd(d), daten.data(), daten.size() < block ? daten.size() : block));
        if (n == 0) throw EInOutError(zu_wenig_speicherplatz);
        daten = daten.subspan(static_cast<std::size_t>(n));
    }
}

void an_den_anfang(const Datei &d) { geprueft(sys::lseek(fd(d), 0, SEEK_SET)); }
void kuerzen(const Datei &d, std::uint64_t laenge) { geprueft(sys::ftruncate(fd(d), static_cast<off_t>(laenge))); }
void syncen(const Datei &d) { geprueft(sys::fsync(fd(d))); }

void platz_schaffen(const Datei &d, std::uint64_t laenge) {
    if (laenge == 0) return;
    const std::uint64_t jetzt = groesse(d);
    // Growing through fallocate meets a file size limit as the write would.
    const int art = laenge > jetzt ? 0 : FALLOC_FL_KEEP_SIZE;
    if (sys::fallocate(fd(d), art, 0, static_cast<off_t>(laenge)) == 0) return;
    if (errno != EOPNOTSUPP && errno != ENOSYS) throw aus_errno(errno);
    if (laenge > jetzt) kuerzen(d, laenge);
}

std::uint64_t groesse(const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> freier_speicher() {
    std::optional<std::uint64_t> frei;
    // What the kernel reckons it can give without swapping out the rest.
    const Datei info(sys::open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
    if (info.griff() >= 0) {
        std::string text(8192, '\0');
        try {
            text.resize(lesen(info, text.data(), text.size()));
        } catch (const EInOutError &) {
            text.clear();  // unknown, as without /proc
        }
        const auto stelle = text.find("MemAvailable:");
        if (stelle != std::string::npos) frei = std::strtoull(&text[stelle + 13], nullptr, 10) * 1024;
    }
    // An address-space limit the process was given counts too.
    struct rlimit grenze {};
    if (::getrlimit(RLIMIT_AS, &grenze) == 0 && grenze.rlim_cur != RLIM_INFINITY)
        if (!frei || grenze.rlim_cur < *frei) frei = grenze.rlim_cur;
    return frei;
}

void sperren(const Datei &d, Sperre art) {
    // Long enough for a save of many customers on a slow disk to end, short enough
    // that the user is not left waiting.
    constexpr int frist_ms = dateinamen::sperre_frist_ms;
    const auto typ = static_cast<short>(art == Sperre::keine ? F_UNLCK : art == Sperre::geteilt ? F_RDLCK : F_WRLCK);
    int r = sys::sperre(fd(d), typ, typ == F_UNLCK ? 0 : frist_ms);
    // A shared lock needs a descriptor open for reading; one opened for writing alone
    // (a file the user may write but not read) takes the exclusive one.
    if (r != 0 && errno == EBADF && typ == F_RDLCK) r = sys::sperre(fd(d), F_WRLCK, frist_ms);
    if (r == 0) return;
    // A file system without locks (some network ones) is used as before there were any.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
    if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EDEADLK) throw EInOutError(datei_in_benutzung);
    throw aus_errno(errno);
}

bool benennt_noch(const Ziel &z, const Datei &d) {
    if (z.name.empty()) return true;  // a file of /proc reached through its link: no name to lose
    struct stat offen {
    }, benannt{};
    geprueft(sys::fstat(fd(d), &offen));
    if (sys::fstatat(fd(z.ordner), z.name.c_str(), &benannt, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        throw aus_errno(errno);
    }
    return benannt.st_dev == offen.st_dev && benannt.st_ino == offen.st_ino;
}

void besondere_rechte_ablegen(const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    if ((st.st_mode & 07000) != 0) geprueft(sys::fchmod(fd(d), st.st_mode & 0777));
}

std::string name_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    std::string name = schnitt == std::string::npos ? pfad : pfad.substr(schnitt + 1);
    return name.empty() && !pfad.empty() ? "." : name;
}

std::string ordner_von(const std::string &pfad) {
    const auto schnitt = pfad.find_last_of('/');
    if (schnitt == std::string::npos) return ".";
    if (schnitt == 0) return "/";
    return pfad.substr(0, schnitt);
}

std::uint64_t zufall() {
    static std::mt19937_64 quelle = [] {
        std::random_device geraet;
        return std::mt19937_64((std::uint64_t{geraet()} << 32) ^ geraet() ^ static_cast<std::uint64_t>(::getpid()));
    }();
    return quelle();
}

std::optional<std::vector<std::string>> namen_im_ordner(int ordner) {
    // The folder was opened with O_PATH; its entries need a descriptor for reading.
    const Datei lesbar(sys::openat(ordner, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lesbar.griff() < 0) return std::nullopt;
    std::vector<std::string> namen;
    alignas(8) char puffer[16384];
    for (;;) {
        const ssize_t n = sys::getdents64(fd(lesbar), puffer, sizeof puffer);
        if (n < 0) return std::nullopt;
        if (n == 0) return namen;
        for (ssize_t stelle = 0; stelle < n;) {
            const auto *eintrag = reinterpret_cast<const dirent64 *>(puffer + stelle);
            namen.emplace_back(eintrag->d_name);
            stelle += eintrag->d_reclen;
        }
    }
}

}  // namespace plattform
