// The copy a save in place keeps, on POSIX: where it lies (beside the file, or in the
// user's own state folder), how it is made, and which file is taken for one: the one
// the file's own mark (an extended attribute) names, whose mark holds the same save's
// number; without such a mark, the file's copy name (storage/dateinamen.h) and this
// file's identity in the copy's mark (storage/kopiemarke.h: its name, file system,
// inode and birth time); either way an owner who may write the file by its own rights,
// or root. Why each is needed: docs/kundendatei.md.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/dateinamen.h"
#include "storage/linux/anlage.h"
#include "storage/linux/fehler.h"
#include "storage/linux/intern.h"
#include "storage/zuruecknehmen.h"

namespace plattform {
namespace {

// ---- the file's identity and its copy's names -----------------------------------------

// FS_IOC_GETFSUUID and its answer, as Linux 6.5 defines them (older headers lack them).
struct DateisystemUuid {
    std::uint8_t laenge;
    std::uint8_t uuid[16];
};
constexpr unsigned long fs_ioc_getfsuuid = _IOR(0x15, 0, DateisystemUuid);
constexpr long btrfs_magie = 0x9123683e;

// The file system a file lies on, by what survives a remount under another device
// number: its UUID where the kernel tells it, which ext4 and xfs keep in their
// superblock; for btrfs the statfs fsid, which is its UUID mixed with the subvolume
// (inode numbers repeat between subvolumes, and they share the UUID); else the
// device number, all a file system without either has. Only the file's copy name and
// the mark of a file system that keeps no user attributes depend on it.
std::uint64_t dateisystem(const Datei &d, const struct stat &st) {
    struct statfs sf {};
    const bool mit_status = sys::fstatfs(fd(d), &sf) == 0;
    std::uint64_t fsid = 0;
    if (mit_status) {
        std::memcpy(&fsid, &sf.f_fsid, sizeof fsid < sizeof sf.f_fsid ? sizeof fsid : sizeof sf.f_fsid);
        if (sf.f_type == btrfs_magie && fsid != 0) return fsid;
    }
    DateisystemUuid u{};
    u.laenge = sizeof u.uuid;
    if (sys::ioctl_lesen(fd(d), fs_ioc_getfsuuid, &u) == 0 && u.laenge > 0 && u.laenge <= sizeof u.uuid) {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (std::size_t i = 0; i < u.laenge; ++i) h = (h ^ u.uuid[i]) * 0x100000001b3u;
        return h;
    }
    return static_cast<std::uint64_t>(st.st_dev);
}

Kopiemarke identitaet(const Ziel &z, const Datei &d) {
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    Kopiemarke m;
    m.name = z.ort->name;
    m.geraet = dateisystem(d, st);
    m.nummer = st.st_ino;
    // An inode number is given again once its file is gone; the birth time tells a new
    // file of the same number apart, where the file system keeps one, else the
    // inode's generation, which ext4, xfs and btrfs change with every new inode.
    struct statx sx {};
    if (sys::fstatx(fd(d), STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
        m.geburt = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
    } else if (int generation = 0; sys::ioctl_lesen(fd(d), FS_IOC_GETVERSION, &generation) == 0) {
        // Bit 63 keeps it apart from every birth time (nanoseconds since 1970 stay
        // below it until 2262).
        m.geburt = (std::uint64_t{1} << 63) | static_cast<std::uint32_t>(generation);
    }
    return m;
}

std::string kopiename(const Ziel &z, std::uint64_t ziffern) {
    return dateinamen::kopiename<char>(z.ort->name, ziffern);
}

// ---- the user's own folder for copies -------------------------------------------------

// Where the file's folder takes no new file from the user, the copy is kept in the
// user's own state folder ($XDG_STATE_HOME/kunden, else ~/.local/state/kunden), named
// by the file's file system and inode instead of its name. Only a folder that is the
// user's and that nobody else may write to is used, so whatever lies there is the
// user's own. Empty where the user has no such place.
std::string ablage_pfad() {
    std::string pfad;
    if (const char *zustand = std::getenv("XDG_STATE_HOME"); zustand && zustand[0] == '/')
        pfad = zustand;
    else if (const char *heim = std::getenv("HOME"); heim && heim[0] == '/')
        pfad = std::string(heim) + "/.local/state";
    else
        return {};
    return pfad + "/kunden";
}

// The name the copies of the file `m` have in the state folder: its file system and inode,
// as two files in different folders may have the same name.
std::string ablage_stamm(const Kopiemarke &m) { return std::to_string(m.geraet) + "-" + std::to_string(m.nummer); }

// The absolute path of an open folder as this process reaches it now; empty where the
// system does not say (no /proc), and the copy is then looked for where it would lie.
std::string pfad_des_ordners(std::intptr_t ordner) {
    std::string text(PATH_MAX, '\0');
    const std::string verweis = "/proc/self/fd/" + std::to_string(ordner);
    const ssize_t n = sys::readlinkat(AT_FDCWD, verweis.c_str(), text.data(), text.size());
    if (n <= 0 || text[0] != '/' || static_cast<std::size_t>(n) >= text.size()) return {};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Whether a folder on the way to the state folder keeps what lies in it the user's:
// the user's or root's, and nobody else may rename or remove in it, unless it is sticky
// (as /tmp, where only an entry's owner may).
bool ordner_haelt(const struct stat &st) {
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The folder `pfad`, opened, where it and every folder above it keeps its content the
// user's (ordner_haelt): a folder another user may move would take the copy with it.
// Links on the way are followed as the kernel resolves them, and the path they lead to
// is walked from the root, one name at a time, without following any.
Datei sicherer_ordner(const std::string &pfad) {
    if (pfad.empty() || pfad[0] != '/') return {};
    const Datei ziel(sys::open(pfad.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!ziel.offen()) return {};
    const std::string echt = pfad_des_ordners(ziel.griff());
    if (echt.empty()) return {};
    Datei ordner(sys::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!ordner.offen() || sys::fstat(fd(ordner), &st) != 0 || !ordner_haelt(st)) return {};
    for (std::size_t anfang = 1; anfang < echt.size();) {
        const std::size_t ende = std::min(echt.find('/', anfang), echt.size());
        const std::string teil = echt.substr(anfang, ende - anfang);
        anfang = ende + 1;
        if (teil.empty()) continue;
        Datei weiter(sys::openat(fd(ordner), teil.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!weiter.offen() || sys::fstat(fd(weiter), &st) != 0 || !ordner_haelt(st)) return {};
        ordner = std::move(weiter);
    }
    struct stat soll {};
    if (sys::fstat(fd(ziel), &soll) != 0 || soll.st_dev != st.st_dev || soll.st_ino != st.st_ino) return {};
    return ordner;
}

// The state folder opened as the place of the copies of the file `m` (its name there
// the file system and inode), made where `anlegen` and missing; nullopt where it cannot
// be the user's own. A folder made here is synced in its parent before the copy in it
// is relied on: without that, a power cut could take the folder, and the copy, while
// the file holds part of the new content.
std::optional<Ziel> ablage_oeffnen(const Kopiemarke &m, bool anlegen) {
    const std::string pfad = ablage_pfad();
    if (pfad.empty()) return std::nullopt;
    for (std::size_t ende = pfad.find('/', 1); anlegen; ende = pfad.find('/', ende + 1)) {
        const std::string teil = pfad.substr(0, ende);
        const std::size_t schnitt = teil.rfind('/');
        const std::string oben = schnitt == 0 ? std::string("/") : teil.substr(0, schnitt);
        struct stat da {};
        // Nothing is made in a folder that would not keep it the user's.
        if (sys::fstatat(AT_FDCWD, teil.c_str(), &da, 0) != 0 && sicherer_ordner(oben).offen()) {
            if (sys::mkdirat(AT_FDCWD, teil.c_str(), 0700) == 0) {
                const Datei eltern(sys::open(oben.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!eltern.offen() || sys::fsync(fd(eltern)) != 0) return std::nullopt;
            } else if (errno != EEXIST) {
                return std::nullopt;
            }
        }
        if (ende == std::string::npos) break;
    }
    Ziel ablage;
    ablage.ort->ordner = sicherer_ordner(pfad);
    struct stat st {};
    if (!ablage.ort->ordner.offen() || sys::fstat(fd(ablage.ort->ordner), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 022) != 0)
        return std::nullopt;
    ablage.pfad = pfad;
    ablage.ort->name = ablage_stamm(m);
    ablage.vorhanden = true;
    return ablage;
}

// Runs `schritt` with the place of the copy `k`: beside the file, or the state folder
// the copy holds open, lent for the step and given back to the copy whatever happens.
template <class Schritt>
void am_ort_der_kopie(const Ziel &z, Anlage &k, Schritt schritt) {
    if (!k.verbleib->ablage.offen()) return schritt(z);
    Ziel ablage;
    ablage.ort->ordner = std::move(k.verbleib->ablage);
    ablage.ort->name = ablage_stamm(*k.marke);
    struct Zurueck {
        Ziel &ablage;
        Anlage &k;
        ~Zurueck() { k.verbleib->ablage = std::move(ablage.ort->ordner); }
    } zurueck{ablage, k};
    schritt(ablage);
}

// ---- access ACLs ----------------------------------------------------------------------

// An entry of an access ACL as the kernel keeps it in system.posix_acl_access.
struct AclEintrag {
    std::uint16_t art;
    std::uint16_t rechte;
    std::uint32_t id;
};
constexpr std::uint16_t acl_besitzer = 0x01, acl_nutzer = 0x02, acl_gruppe = 0x04, acl_gruppen = 0x08, acl_maske = 0x10,
                        acl_andere = 0x20;
constexpr std::uint32_t acl_version = 2, acl_ohne_id = 0xffffffffu;
constexpr const char *acl_name = "system.posix_acl_access";

// The file's access ACL; nullopt where it has none beyond its permission bits.
std::optional<std::vector<AclEintrag>> acl_lesen(const Datei &d) {
    std::vector<char> wert(4 + 8 * 64);
    ssize_t n = sys::fgetxattr(fd(d), acl_name, wert.data(), wert.size());
    if (n < 0 && errno == ERANGE) {
        n = sys::fgetxattr(fd(d), acl_name, nullptr, 0);
        if (n >= 0) {
            wert.resize(static_cast<std::size_t>(n));
            n = sys::fgetxattr(fd(d), acl_name, wert.data(), wert.size());
        }
    }
    if (n < 0) {
        if (errno == ENODATA || errno == EOPNOTSUPP) return std::nullopt;
        throw aus_errno(errno);
    }
    std::uint32_t version = 0;
    if (n < 4 || (n - 4) % 8 != 0) throw aus_errno(EINVAL);
    std::memcpy(&version, wert.data(), 4);
    if (version != acl_version) throw aus_errno(EINVAL);
    std::vector<AclEintrag> eintraege(static_cast<std::size_t>(n - 4) / 8);
    std::memcpy(eintraege.data(), wert.data() + 4, eintraege.size() * 8);
    return eintraege;
}

// The ACL that permission bits alone stand for.
std::vector<AclEintrag> acl_der_rechte(mode_t rechte) {
    return {{acl_besitzer, static_cast<std::uint16_t>((rechte >> 6) & 7), acl_ohne_id},
            {acl_gruppe, static_cast<std::uint16_t>((rechte >> 3) & 7), acl_ohne_id},
            {acl_andere, static_cast<std::uint16_t>(rechte & 7), acl_ohne_id}};
}

std::uint16_t maske_von(const std::vector<AclEintrag> &acl) {
    for (const AclEintrag &e : acl)
        if (e.art == acl_maske) return e.rechte;
    return 7;
}

bool acl_setzen(const Datei &d, std::vector<AclEintrag> acl) {
    // The kernel wants the entries in the order of their kind, then of their id.
    std::sort(acl.begin(), acl.end(),
              [](const AclEintrag &a, const AclEintrag &b) { return a.art != b.art ? a.art < b.art : a.id < b.id; });
    std::vector<char> wert(4 + acl.size() * 8);
    std::memcpy(wert.data(), &acl_version, 4);
    std::memcpy(wert.data() + 4, acl.data(), acl.size() * 8);
    return sys::fsetxattr(fd(d), acl_name, wert.data(), wert.size(), 0) == 0;
}

// ---- who may have made a copy ---------------------------------------------------------

// Whether user `wer` belongs to group `gruppe` by the system's user database.
bool in_gruppe(uid_t wer, gid_t gruppe) {
    std::vector<char> puffer(16384);
    struct passwd pw {};
    struct passwd *gefunden = nullptr;
    if (::getpwuid_r(wer, &pw, puffer.data(), puffer.size(), &gefunden) != 0 || !gefunden) return false;
    if (pw.pw_gid == gruppe) return true;
    std::vector<gid_t> gruppen(64);
    int anzahl = static_cast<int>(gruppen.size());
    if (::getgrouplist(pw.pw_name, pw.pw_gid, gruppen.data(), &anzahl) < 0) {
        gruppen.resize(static_cast<std::size_t>(anzahl));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, gruppen.data(), &anzahl) < 0) return false;
    }
    gruppen.resize(static_cast<std::size_t>(anzahl));
    return std::find(gruppen.begin(), gruppen.end(), gruppe) != gruppen.end();
}

// Whether the owner of the copy `kopie` may write the file `ziel` by the file's own
// rights: as its owner or root, as others where all may, by an ACL entry of their own,
// or as a member of a group that may (the ACL's group entry, not its mask, which the
// permission bits show where there is an ACL). A member is known by the user database
// or by the copy's group, which only a member can give it, unless the folder gave it
// (set-group-ID).
bool darf_schreiben(const Datei &ziel, const struct stat &zst, const struct stat &kopie, const struct stat &ordner) {
    const uid_t wer = kopie.st_uid;
    if (wer == 0 || wer == zst.st_uid || (zst.st_mode & S_IWOTH) != 0) return true;
    const auto mitglied = [&](gid_t gruppe) {
        const bool vom_ordner = (ordner.st_mode & S_ISGID) != 0 && ordner.st_gid == gruppe;
        return (kopie.st_gid == gruppe && !vom_ordner) || in_gruppe(wer, gruppe);
    };
    const auto acl = acl_lesen(ziel);
    if (!acl) return (zst.st_mode & S_IWGRP) != 0 && mitglied(zst.st_gid);
    const std::uint16_t maske = maske_von(*acl);
    for (const AclEintrag &e : *acl)
        if (e.art == acl_nutzer && e.id == wer) return (e.rechte & maske & 2) != 0;
    for (const AclEintrag &e : *acl) {
        const bool gruppe = e.art == acl_gruppe || e.art == acl_gruppen;
        if (gruppe && (e.rechte & maske & 2) != 0 && mitglied(e.art == acl_gruppe ? zst.st_gid : e.id)) return true;
    }
    return false;
}

// Whether the copy is the user's own and the user may write the file now: then it may
// be the user's own interrupted save's, whatever the user database says of the user's
// groups (a process may belong to a group the database does not list).
bool eigene_mit_schreibrecht(const Ziel &z, const struct stat &kopie) {
    return kopie.st_uid == ::geteuid() &&
           sys::faccessat(fd(z.ort->ordner), z.ort->name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// What a message about the copy `name` that could not be opened tells.
Kopielage lage_ohne_kopie(const Ziel &z, const Datei &ziel, const std::string &name, const struct stat &kopie) {
    Kopielage l;
    l.datei = anzeigename(z);
    l.pfad = z.pfad;
    l.kopie = name;
    l.von_kopie = herkunft_von(kopie);
    l.von_datei = herkunft(ziel);
    return l;
}

// ---- the mark -------------------------------------------------------------------------

void lesen_ab(const Datei &d, std::uint64_t ab, std::string &ziel) {
    geprueft(sys::lseek(fd(d), static_cast<off_t>(ab), SEEK_SET));
    if (lesen(d, ziel.data(), ziel.size()) != ziel.size()) throw EInOutError(hinter_dateiende);
}

// The mark the file `d` of `groesse` bytes ends in; nullopt where it ends in none.
std::optional<Kopiemarke> marke_lesen(const Datei &d, std::uint64_t groesse) {
    if (groesse < markenblock_groesse) return std::nullopt;
    std::string block(markenblock_groesse, '\0');
    lesen_ab(d, groesse - markenblock_groesse, block);
    auto m = markenblock_lesen(block, groesse);
    if (!m) return std::nullopt;
    m->marke.name.assign(m->namenslaenge, '\0');
    lesen_ab(d, m->marke.laenge, m->marke.name);
    an_den_anfang(d);  // where whoever reads the old content begins
    return m->marke;
}

// ---- the file's own mark --------------------------------------------------------------

// The extended attribute that says on the file itself that a save in place of it is
// under way, and where its copy lies. Its value: a version byte, the save's number
// (Kopiemarke::zeichen, eight bytes, least significant first), 'd' for a copy beside
// the file or 'a' for one in the state folder, the copy's folder as an absolute path,
// a zero byte, the copy's name.
constexpr const char *dateimarke_name = "user.kunden.sicherung";
constexpr char dateimarke_version = '1';
// Small enough for every file system that keeps user attributes (ext4 keeps one value
// within a block of the disk).
constexpr std::size_t dateimarke_hoechstens = 1024;

struct Dateimarke {
    std::uint64_t zeichen = 0;
    bool in_ablage = false;
    std::string ordner;
    std::string name;
};

// What the file says of a save in place: no mark, a file system that keeps none, or
// the mark (nullopt inside where it is no mark this program could have written).
struct Dateimarkenlage {
    bool unterstuetzt = true;
    bool gesetzt = false;
    std::optional<Dateimarke> marke;
};

Dateimarkenlage dateimarke_lesen(const Datei &d) {
    Dateimarkenlage l;
    std::string wert(dateimarke_hoechstens, '\0');
    const ssize_t n = sys::fgetxattr(fd(d), dateimarke_name, wert.data(), wert.size());
    if (n < 0) {
        if (errno == ENODATA) return l;
        if (errno == ERANGE) {  // longer than any this program writes: no mark of its own
            l.gesetzt = true;
            return l;
        }
        if (errno == EOPNOTSUPP) {
            l.unterstuetzt = false;
            return l;
        }
        throw aus_errno(errno);
    }
    l.gesetzt = true;
    wert.resize(static_cast<std::size_t>(n));
    const std::size_t null = wert.find('\0', 10);
    if (wert.size() < 11 || wert[0] != dateimarke_version || (wert[9] != 'd' && wert[9] != 'a') ||
        null == std::string::npos || null + 1 >= wert.size())
        return l;
    Dateimarke m;
    for (int i = 8; i >= 1; --i)
        m.zeichen = (m.zeichen << 8) | static_cast<unsigned char>(wert[static_cast<std::size_t>(i)]);
    m.in_ablage = wert[9] == 'a';
    m.ordner = wert.substr(10, null - 10);
    m.name = wert.substr(null + 1);
    if (m.name.find('/') != std::string::npos || m.name == "." || m.name == "..") return l;
    l.marke = std::move(m);
    return l;
}

// Gives the file `ziel` the mark that names the copy `k` as `name`, synced; false where
// the file system keeps no user attributes.
bool dateimarke_setzen(const Datei &ziel, const Anlage &k, const std::string &name) {
    std::string wert(1, dateimarke_version);
    for (std::uint64_t zeichen = k.marke->zeichen, i = 0; i < 8; ++i, zeichen >>= 8)
        wert += static_cast<char>(zeichen & 0xff);
    wert += k.verbleib->ablage.offen() ? 'a' : 'd';
    // A folder too long to fit beside the name in one attribute is left out: the copy
    // is then looked for where it would lie, beside the name the file is reached by.
    std::string ordner = pfad_des_ordners(k.verbleib->ordner);
    if (ordner.size() + name.size() > dateimarke_hoechstens - 11) ordner.clear();
    wert += ordner;
    wert += '\0';
    wert += name;
    if (sys::fsetxattr(fd(ziel), dateimarke_name, wert.data(), wert.size(), 0) != 0) {
        // vfat, tmpfs of old kernels: the copy is found by its own mark, as without one.
        if (errno == EOPNOTSUPP) return false;
        throw aus_errno(errno);
    }
    // Before the copy has its name, and so before the first byte in place: a power cut
    // must not keep a copy or new bytes and lose the mark, which alone makes the copy
    // this file's.
    syncen(ziel);
    return true;
}

}  // namespace

namespace {

// The copy of the file `soll` in the user's own state folder. Looked for by its whole
// path, one call that finds nothing where there is no such folder. `ungenannt`: the
// file's system keeps marks and the file names no copy, so one of a save that marked
// the file is never put back.
std::optional<Anlage> eigene_kopie_finden(const Kopiemarke &soll, bool ungenannt) {
    const std::string ordner = ablage_pfad();
    if (ordner.empty()) return std::nullopt;
    const std::string name = dateinamen::kopiename<char>(ablage_stamm(soll), kennung(soll));
    Datei d(sys::open((ordner + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!d.offen()) return std::nullopt;
    auto ablage = ablage_oeffnen(soll, false);
    struct stat st {};
    geprueft(sys::fstat(fd(d), &st));
    if (!ablage || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return std::nullopt;
    const auto marke = marke_lesen(d, static_cast<std::uint64_t>(st.st_size));
    if (!marke || !marke->gleiche_datei(soll)) return std::nullopt;
    Anlage k;
    k.verbleib->ordner = ablage->ort->ordner.griff();
    k.verbleib->ablage = std::move(ablage->ort->ordner);
    k.datei = std::move(d);
    k.name = name;
    k.verbleib->behalten = true;
    k.marke = marke;
    k.ungenannt = ungenannt && marke->zeichen != 0;
    k.veraltet = k.ungenannt;
    return k;
}

// The folder `pfad` opened for the copies in it, where it is one.
Datei ordner_oeffnen(const std::string &pfad) {
    if (pfad.empty() || pfad[0] != '/') return {};
    return Datei(sys::open(pfad.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The copy the file's own mark `dm` names, or none: in the folder the mark names, else
// (a disk that came back under another mount point) where such a copy would lie now,
// beside the name the file was reached by or in the user's state folder. Only a copy
// whose mark holds the same save's number is the file's; that one is trusted, or
// stops the load, as kopie_finden says.
std::optional<Anlage> markierte_kopie(const Ziel &z, const Datei &ziel, const struct stat &zst, const Dateimarke &dm) {
    std::vector<std::string> orte{dm.ordner};
    if (dm.in_ablage) orte.push_back(ablage_pfad());
    for (std::size_t ort = 0; ort <= orte.size(); ++ort) {
        // The last place tried is the target's own folder, held open already.
        Datei eigener;
        int ordner = fd(z.ort->ordner);
        if (ort < orte.size()) {
            eigener = dm.in_ablage ? sicherer_ordner(orte[ort]) : ordner_oeffnen(orte[ort]);
            if (!eigener.offen()) continue;
            ordner = fd(eigener);
        } else if (dm.in_ablage) {
            break;
        }
        struct stat ost {};
        geprueft(sys::fstat(ordner, &ost));
        if (dm.in_ablage && (ost.st_uid != ::geteuid() || (ost.st_mode & 022) != 0)) continue;
        struct stat st {};
        if (sys::fstatat(ordner, dm.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;
            throw aus_errno(errno);
        }
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
        const bool bestaetigt = dm.in_ablage ? st.st_uid == ::geteuid()
                                             : darf_schreiben(ziel, zst, st, ost) || eigene_mit_schreibrecht(z, st);
        if (dm.in_ablage && !bestaetigt) continue;  // another user's private folder: not theirs to see
        Datei d(sys::openat(ordner, dm.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (d.griff() < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;
            // The file names this copy: the file may be torn, and that is said.
            if (errno == EACCES || errno == EPERM)
                throw EInOutError::kopie_unbrauchbar(texte::kopie_unlesbar(lage_ohne_kopie(z, ziel, dm.name, st)));
            throw aus_errno(errno);
        }
        struct stat offen {};
        geprueft(sys::fstat(fd(d), &offen));
        if (offen.st_dev != st.st_dev || offen.st_ino != st.st_ino) continue;
        const auto marke = marke_lesen(d, static_cast<std::uint64_t>(offen.st_size));
        if (!marke || marke->zeichen != dm.zeichen) continue;
        Anlage k;
        k.verbleib->ordner = ordner;
        if (eigener.offen()) k.verbleib->ablage = std::move(eigener);
        k.datei = std::move(d);
        k.name = dm.name;
        k.verbleib->behalten = true;
        k.marke = marke;
        if (!bestaetigt)
            throw EInOutError::kopie_unbrauchbar(texte::kopie_nicht_bestaetigt(lage_der_kopie(z, ziel, k)));
        return k;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Anlage> kopie_finden(const Ziel &z, const Datei &ziel) {
    if (z.ort->name.empty()) return std::nullopt;  // a file of /proc, reached through its link
    struct stat zst {};
    struct stat ost {};
    geprueft(sys::fstat(fd(ziel), &zst));
    geprueft(sys::fstat(fd(z.ort->ordner), &ost));
    // The file's own mark decides where it has one: by any name, after any remount,
    // exactly its copy or none.
    const Dateimarkenlage dateimarke = dateimarke_lesen(ziel);
    if (dateimarke.gesetzt) {
        if (!dateimarke.marke) return std::nullopt;
        return markierte_kopie(z, ziel, zst, *dateimarke.marke);
    }
    // Without it, the copies by their own marks: on a file system that keeps no marks,
    // all of them; where it keeps them, a copy of a save that marked its file but is
    // not named by this one (a file made since under the old one's numbers, or a save
    // that ended before it wrote a byte in place) is never put back.
    const bool ungenannt = dateimarke.unterstuetzt;
    const Kopiemarke soll = identitaet(z, ziel);
    // Its own name first, which a folder that cannot be read (a drop box) still
    // opens; then, where the folder can be read, the names a copy got where that one
    // was taken, and those of copies made before the file was replaced.
    std::vector<std::string> kandidaten{kopiename(z, kennung(soll))};
    if (const auto namen = namen_im_ordner(fd(z.ort->ordner)))
        for (const std::string &n : *namen)
            if (n != kandidaten.front() && !dateinamen::zufallsteil_der_kopie<char>(z.ort->name, n).empty())
                kandidaten.push_back(n);
    std::optional<Anlage> veraltet;
    for (const std::string &name : kandidaten) {
        struct stat st {};
        if (sys::fstatat(fd(z.ort->ordner), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            throw aus_errno(errno);
        }
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
        // Only who could have written the file may have made its copy.
        const bool bestaetigt = darf_schreiben(ziel, zst, st, ost) || eigene_mit_schreibrecht(z, st);
        Datei d(
            sys::openat(fd(z.ort->ordner), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (d.griff() < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;  // changed meanwhile
            // A copy that may hold the old customers must not be passed over in silence:
            // one of a confirmed owner, or one under the name of this very file's identity.
            if (errno == EACCES || errno == EPERM) {
                if (bestaetigt || name == kandidaten.front())
                    throw EInOutError::kopie_unbrauchbar(texte::kopie_unlesbar(lage_ohne_kopie(z, ziel, name, st)));
                continue;
            }
            throw aus_errno(errno);
        }
        struct stat offen {};
        geprueft(sys::fstat(fd(d), &offen));
        if (offen.st_dev != st.st_dev || offen.st_ino != st.st_ino) continue;
        const auto marke = marke_lesen(d, static_cast<std::uint64_t>(offen.st_size));
        if (!marke || marke->name != z.ort->name) continue;  // no copy, or another file's of a name cut alike
        const bool nicht_genannt = ungenannt && marke->zeichen != 0;
        // Not put back where its owner is not confirmed, as anyone who may read the
        // file could have made it; but a copy of this very file means the file may be
        // torn, and that is said.
        if (!bestaetigt && (!marke->gleiche_datei(soll) || nicht_genannt)) continue;
        Anlage k;
        k.verbleib->ordner = z.ort->ordner.griff();
        k.datei = std::move(d);
        k.name = name;
        k.verbleib->behalten = true;
        k.marke = marke;
        if (!bestaetigt)
            throw EInOutError::kopie_unbrauchbar(texte::kopie_nicht_bestaetigt(lage_der_kopie(z, ziel, k)));
        // A copy of another identity tells of a file replaced since; one of this file's
        // that the file does not name, of a save that wrote nothing in place or of a
        // new file that got the old one's numbers.
        k.veraltet = nicht_genannt || !marke->gleiche_datei(soll);
        k.ungenannt = nicht_genannt && marke->gleiche_datei(soll);
        if (!k.veraltet) return k;
        if (!veraltet) veraltet = std::move(k);
    }
    if (auto eigene = eigene_kopie_finden(soll, ungenannt); eigene && (!eigene->veraltet || !veraltet)) return eigene;
    return veraltet;
}

namespace {

// Whether anyone but the user and root may write the file: another owner, a group or
// everyone by its bits, or an ACL entry of another user or of a group. A group counts
// whoever its members are: the user database need not list them all.
bool andere_duerfen_schreiben(const struct stat &st, const std::optional<std::vector<AclEintrag>> &acl) {
    if ((st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & S_IWOTH) != 0) return true;
    if (!acl) return (st.st_mode & S_IWGRP) != 0;
    const std::uint16_t maske = maske_von(*acl);
    for (const AclEintrag &e : *acl) {
        const bool anderer =
            (e.art == acl_nutzer && e.id != ::geteuid()) || e.art == acl_gruppe || e.art == acl_gruppen;
        if (anderer && (e.rechte & maske & 2) != 0) return true;
    }
    return false;
}

}  // namespace

Anlage kopie_anlegen(const Ziel &z, const Datei &vorlage) {
    struct stat st {};
    geprueft(sys::fstat(fd(vorlage), &st));
    const auto acl_der_datei = acl_lesen(vorlage);
    if (sys::faccessat(fd(z.ort->ordner), ".", W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        // Only its maker sees a copy in the state folder: another who may write the
        // file would save over a torn file, and the maker's next load would put the
        // old content back over that save.
        if (andere_duerfen_schreiben(st, acl_der_datei))
            throw EInOutError::kopie_unbrauchbar(texte::kopie_nur_fuer_sie(anzeigename(z), z.pfad));
        auto ablage = ablage_oeffnen(identitaet(z, vorlage), true);
        if (!ablage) throw EInOutError(zugriff_verweigert);  // no copy can be kept anywhere
        // In the user's own folder the copy is the user's alone, as it is made.
        Anlage k = anlegen(*ablage, O_RDWR, 0600);
        k.verbleib->ablage = std::move(ablage->ort->ordner);
        k.marke = identitaet(z, vorlage);
        k.marke->zeichen = zufall() | 1;  // never 0, which is a copy without one
        return k;
    }
    Anlage k = anlegen(z, O_RDWR, 0600);
    k.marke = identitaet(z, vorlage);
    k.marke->zeichen = zufall() | 1;
    // The owner and group of the file it copies, where the user may give it them.
    struct stat neu {};
    geprueft(sys::fstat(fd(k.datei), &neu));
    bool besitzer = neu.st_uid == st.st_uid, gruppe = neu.st_gid == st.st_gid;
    if ((!besitzer || !gruppe) && sys::fchown(fd(k.datei), st.st_uid, st.st_gid) == 0) {
        besitzer = gruppe = true;
    } else if (!besitzer || !gruppe) {
        // A file system that keeps no owners (FAT) has none to give.
        if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) throw aus_errno(errno);
        // Who may not give it away may still give it the file's group, as a member.
        gruppe = gruppe || sys::fchown(fd(k.datei), static_cast<uid_t>(-1), st.st_gid) == 0;
    }
    // The file's own rights, not the folder's default ACL: readable by whom the file is,
    // less the group's where the copy's group is another, and by the file's owner
    // through an entry of its own where the copy is not theirs.
    std::vector<AclEintrag> acl = acl_der_datei ? *acl_der_datei : acl_der_rechte(st.st_mode & 0666);
    if (!gruppe) {
        // The copy's group is another, which gets nothing; the file's group keeps
        // exactly what it may do with the file through an entry of its own. Without it,
        // a member the file's group entry shuts out would fall to the others' rights on
        // the copy, which may be wider.
        const std::uint16_t maske = maske_von(acl);
        std::uint16_t dateigruppe = 0;
        for (AclEintrag &e : acl) {
            const bool eigene_gruppe = e.art == acl_gruppe || (e.art == acl_gruppen && e.id == st.st_gid);
            if (eigene_gruppe) dateigruppe |= e.rechte & maske;
            if (e.art == acl_gruppe) e.rechte = 0;
        }
        std::erase_if(acl, [&](const AclEintrag &e) { return e.art == acl_gruppen && e.id == st.st_gid; });
        acl.push_back({acl_gruppen, dateigruppe, static_cast<std::uint32_t>(st.st_gid)});
        if (std::none_of(acl.begin(), acl.end(), [](const AclEintrag &e) { return e.art == acl_maske; }))
            acl.push_back({acl_maske, dateigruppe, acl_ohne_id});
    }
    if (!besitzer) {
        const std::uint16_t maske = maske_von(acl);
        // The mask is widened for the owner's entry: every entry it limited keeps the
        // rights it had, so nobody reads the copy who could not read the file.
        for (AclEintrag &e : acl)
            if (e.art == acl_nutzer || e.art == acl_gruppe || e.art == acl_gruppen) e.rechte &= maske;
        std::erase_if(
            acl, [&](const AclEintrag &e) { return e.art == acl_maske || (e.art == acl_nutzer && e.id == st.st_uid); });
        acl.push_back({acl_nutzer, 4, static_cast<std::uint32_t>(st.st_uid)});
        std::uint16_t neue_maske = 0;
        for (const AclEintrag &e : acl)
            if (e.art == acl_nutzer || e.art == acl_gruppe || e.art == acl_gruppen) neue_maske |= e.rechte;
        acl.push_back({acl_maske, neue_maske, acl_ohne_id});
    }
    const bool nur_rechte = acl.size() == 3;
    mode_t rechte = 0;
    for (const AclEintrag &e : acl)
        if (e.art == acl_besitzer || e.art == acl_andere || (e.art == acl_gruppe && nur_rechte))
            rechte |= static_cast<mode_t>(e.rechte) << (e.art == acl_besitzer ? 6 : e.art == acl_gruppe ? 3 : 0);
    if (nur_rechte || !acl_setzen(k.datei, acl)) {
        // Permission bits alone, or a file system that keeps no ACLs: then no wider
        // than the user's own where the file's rights needed more than bits to say.
        if (!nur_rechte) rechte &= 0600;
        if (sys::fremovexattr(fd(k.datei), acl_name) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
            throw aus_errno(errno);
        // Made 0600, it is never wider than the file; a file system that keeps no rights
        // of its own (vfat) may refuse to change them, and it stays so.
        sys::fchmod(fd(k.datei), rechte);
    }
    return k;
}

void kopie_benennen(const Ziel &datei, const Datei &ziel, Anlage &k) {
    bool markiert = true;
    am_ort_der_kopie(datei, k, [&](const Ziel &z) {
        // The mark after the old content, synced with it before the copy has a name.
        k.marke->laenge = groesse(k.datei);
        geprueft(sys::lseek(fd(k.datei), 0, SEEK_END));
        const std::string marke = marke_bytes(*k.marke);
        schreiben(k.datei, marke);
        syncen(k.datei);
        for (int versuch = 0;; ++versuch) {
            // The name of the file's identity first; a random one where someone else has taken it.
            const std::string name = kopiename(z, versuch == 0 ? kennung(*k.marke) : zufall());
            if (markiert) markiert = dateimarke_setzen(ziel, k, name);
            if (benennen(z, k, name)) break;
            if (errno == EEXIST && versuch < 100) continue;
            if (!k.name.empty() || !(errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS))
                throw aus_errno(errno);
            // A file system that links no unnamed file: the copy is made again under a
            // temporary name, which is then renamed, with the same owner and rights.
            Anlage benannt = anlegen_benannt(z, O_RDWR);
            struct stat st {};
            geprueft(sys::fstat(fd(k.datei), &st));
            if (sys::fchown(fd(benannt.datei), st.st_uid, st.st_gid) != 0 && errno != EPERM && errno != ENOSYS &&
                errno != EOPNOTSUPP)
                throw aus_errno(errno);
            inhalt_kopieren(k.datei, benannt.datei);
            const auto acl = acl_lesen(k.datei);
            if (!acl || !acl_setzen(benannt.datei, *acl)) {
                // As above: the folder's default ACL goes, and without the copy's own ACL
                // only its owner reads it.
                if (sys::fremovexattr(fd(benannt.datei), acl_name) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
                    throw aus_errno(errno);
                sys::fchmod(fd(benannt.datei), st.st_mode & (acl ? 0600 : 0777));
            }
            benannt.marke = std::move(k.marke);
            k = std::move(benannt);
            versuch = -1;
        }
        // A name the disk may not keep is no copy to rely on: without it the save ends
        // here, the file untouched, and the copy goes.
        const int fehler = ordner_syncen(z);
        if (fehler != 0) throw aus_errno(fehler);
        k.verbleib->behalten = true;
    });
}

void kopie_entfernen(const Ziel &datei, Anlage &k) {
    am_ort_der_kopie(datei, k, [&](const Ziel &z) {
        // Removing the name is the moment the save is done. A name that cannot be removed
        // is changed to one no load takes for a copy, which the next save removes;
        // otherwise the copy would undo the save the next time the file is opened.
        if (sys::unlinkat(fd(z.ort->ordner), k.name.c_str(), 0) != 0) {
            std::string erledigt = dateinamen::tempname<char>(zufall());
            geprueft(sys::renameat(fd(z.ort->ordner), k.name.c_str(), fd(z.ort->ordner), erledigt.c_str()));
            k.name = std::move(erledigt);
            k.verbleib->behalten = true;  // another unlink would fail as well
        } else {
            k.name.clear();
        }
        // Until the folder is synced, a power cut can bring the copy's name back, and the
        // next load would put the old content back over a save already reported done.
        const int fehler = ordner_syncen(z);
        if (fehler != 0) throw aus_errno(fehler);
    });
}

void marke_entfernen(const Datei &ziel) noexcept {
    // Not synced either: a mark that a power cut brings back finds no copy.
    sys::fremovexattr(fd(ziel), dateimarke_name);
}

}  // namespace plattform
