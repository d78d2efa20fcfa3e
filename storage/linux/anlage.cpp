// The files a save creates beside the target, on Linux: unnamed where the file system
// allows, locked while the save runs, named only when they are complete.
#include "storage/linux/anlage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <random>
#include <vector>

#include "storage/dateinamen.h"
#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"

namespace plattform {

std::uint64_t zufall() {
    static std::mt19937_64 quelle = [] {
        std::random_device geraet;
        return std::mt19937_64((std::uint64_t{geraet()} << 32) ^ geraet() ^ static_cast<std::uint64_t>(::getpid()));
    }();
    return quelle();
}

namespace {

// A small file of /proc or /etc, whole; empty where it cannot be read, which gives a
// name no other process's cleanup takes for its own: safe.
std::string kleine_datei(const char *pfad) {
    const Datei d(sys::open(pfad, O_RDONLY | O_CLOEXEC));
    if (!d.offen()) return {};
    std::string text(4096, '\0');
    const ssize_t n = sys::read(fd(d), text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// When the process began, from its /proc/<pid>/stat (field 22, in clock ticks since
// boot), with the boot's id: together they name one process of this machine for good.
// Empty where it cannot be read; "weg" where the process has ended.
std::string prozessbeginn(const std::string &stat_pfad) {
    const std::string stat = kleine_datei(stat_pfad.c_str());
    const auto name_ende = stat.rfind(')');  // the command's name may hold spaces and parentheses
    if (name_ende == std::string::npos) return {};
    std::vector<std::string> felder;  // from field 3 on
    for (std::size_t i = name_ende + 1; i < stat.size();) {
        while (i < stat.size() && stat[i] == ' ') ++i;
        const std::size_t ende = std::min(stat.find(' ', i), stat.size());
        if (ende > i) felder.push_back(stat.substr(i, ende - i));
        i = ende;
    }
    if (felder.size() < 20) return {};
    if (felder[0] == "Z" || felder[0] == "X") return "weg";  // ended, its files closed
    return kleine_datei("/proc/sys/kernel/random/boot_id") + felder[19];
}

std::uint32_t beginn_streuwert(const std::string &beginn) {
    return static_cast<std::uint32_t>(dateinamen::streuwert(beginn));
}

}  // namespace

std::uint64_t dieser_rechner() {
    // The machine's id and host name, and the namespace of its process ids: a container
    // or sandbox has ids of its own, which this process cannot ask about. Read each
    // time rather than kept, so that every save makes the same calls.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    char ns[64] = {};
    if (sys::readlinkat(AT_FDCWD, "/proc/self/ns/pid", ns, sizeof ns - 1) < 0) ns[0] = '\0';
    return dateinamen::streuwert(kleine_datei("/etc/machine-id") + "\n" + host + "\n" + ns);
}

bool laeuft_noch(std::uint32_t prozess, std::uint32_t start) {
    if (prozess == 0 || prozess > static_cast<std::uint32_t>(INT32_MAX)) return true;  // no id of a process
    if (::kill(static_cast<pid_t>(prozess), 0) != 0 && errno == ESRCH) return false;
    const std::string beginn = prozessbeginn("/proc/" + std::to_string(prozess) + "/stat");
    if (beginn == "weg") return false;
    // An id given again to a later process: the one that made the file has ended.
    return beginn.empty() || beginn_streuwert(beginn) == start;
}

std::string eigener_restname() {
    // Asked each time, not kept: a forked child is another process.
    const dateinamen::Herkunft herkunft{dieser_rechner(), beginn_streuwert(prozessbeginn("/proc/self/stat")),
                                        static_cast<std::uint32_t>(::getpid())};
    return dateinamen::restname<char>(herkunft, zufall());
}

Anlage::Anlage() : verbleib(new Verbleib) {}
void Anlage::VerbleibWeg::operator()(Verbleib *verbleib) const noexcept { delete verbleib; }

void Anlage::aufgeben() noexcept {
    // An unnamed file goes with its descriptor; a named one by its name.
    if (verbleib && !name.empty() && !verbleib->behalten)
        sys::unlinkat(static_cast<int>(verbleib->ordner), name.c_str(), 0);
}

namespace {
// Held while the save runs: a later save removes only unlocked leftovers. A file
// system without locks has no such guard. False where another holds it already.
bool halten(const Datei &d) { return sys::sperre(fd(d), F_WRLCK, 0) == 0 || (errno != EWOULDBLOCK && errno != EAGAIN); }
}  // namespace

// A named file is there for a moment before its lock: a cleanup of another save may
// take it in between, as the leftover of a killed save it looks like. Rather than
// leave young files alone, which would trust the clocks, the file is locked first and
// then must still stand under its name; else it is dropped and another one made.
// The cleanup removes a file only while it holds that lock itself (reste_entfernen).
Anlage anlegen_benannt(const Ziel &z, int zugriff) {
    Anlage a;
    a.verbleib->ordner = z.ort->ordner.griff();
    for (int versuch = 0; !a.datei.offen(); ++versuch) {
        std::string name = eigener_restname();
        const int benannt =
            sys::openat(fd(z.ort->ordner), name.c_str(), zugriff | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (benannt < 0) {
            if (errno != EEXIST || versuch == 100) throw aus_errno(errno);
            continue;
        }
        Datei datei(benannt);
        struct stat offen {};
        struct stat unter_dem_namen {};
        if (halten(datei) && sys::fstat(fd(datei), &offen) == 0 &&
            sys::fstatat(fd(z.ort->ordner), name.c_str(), &unter_dem_namen, AT_SYMLINK_NOFOLLOW) == 0 &&
            offen.st_dev == unter_dem_namen.st_dev && offen.st_ino == unter_dem_namen.st_ino) {
            a.datei = std::move(datei);
            a.name = std::move(name);
        } else if (versuch == 100) {
            throw EInOutError(datei_in_benutzung);
        }
    }
    return a;
}

Anlage anlegen(const Ziel &z, int zugriff, mode_t modus) {
    const int unbenannt = sys::open_tmpfile(fd(z.ort->ordner), zugriff | O_CLOEXEC, modus);
    if (unbenannt < 0) {
        // File systems without O_TMPFILE say so in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw aus_errno(errno);
        return anlegen_benannt(z, zugriff);
    }
    Anlage a;
    a.verbleib->ordner = z.ort->ordner.griff();
    a.datei = Datei(unbenannt);
    halten(a.datei);  // unnamed, nobody else can have taken it first
    return a;
}

bool benennen(const Ziel &z, Anlage &a, const std::string &name) {
    if (a.name.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd(a.datei));
        int r = sys::linkat(AT_FDCWD, proc.c_str(), fd(z.ort->ordner), name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc the descriptor itself can be linked, where the user may.
        if (r != 0 && errno == ENOENT) r = sys::linkat(fd(a.datei), "", fd(z.ort->ordner), name.c_str(), AT_EMPTY_PATH);
        if (r != 0) return false;
        a.name = name;
        return true;
    }
    // A named file: renamed, but never over a file of that name. Where the file
    // system cannot promise that, a second name and then the temporary one away (a kill
    // in between leaves the temporary file, which the next save removes); without hard
    // links, renamed once the name is known to be free.
    if (sys::renameat_ohne_ersetzen(fd(z.ort->ordner), a.name.c_str(), fd(z.ort->ordner), name.c_str()) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (sys::linkat(fd(z.ort->ordner), a.name.c_str(), fd(z.ort->ordner), name.c_str(), 0) == 0) {
            sys::unlinkat(fd(z.ort->ordner), a.name.c_str(), 0);
        } else {
            if (errno == EEXIST) return false;
            struct stat st {};
            if (sys::fstatat(fd(z.ort->ordner), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            if (sys::renameat(fd(z.ort->ordner), a.name.c_str(), fd(z.ort->ordner), name.c_str()) != 0) return false;
        }
    }
    a.name = name;
    return true;
}

}  // namespace plattform
