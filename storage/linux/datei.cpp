// An open file on Linux: its descriptor's reads, writes, syncs and locks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/dateinamen.h"
#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"

namespace plattform {
namespace {

// One read() or write() moves at most this much; Linux caps a call near 2 GiB.
constexpr std::size_t block = std::size_t{1} << 30;

}  // namespace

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

void besondere_rechte_ablegen(const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    if ((st.st_mode & 07000) != 0) geprueft(sys::fchmod(fd(d), st.st_mode & 0777));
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
