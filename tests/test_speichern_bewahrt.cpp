// Saving keeps the file what it was (owner, group, extended attributes and ACLs, hard
// links, permission bits without set-user-ID), shows the new customers to nobody on the
// way, leaves nothing behind when killed, and works in a folder the user may write but
// not read and for paths near the length limit.
//
// Owners other than the test's own can only be made by root: those cases make the
// file as root and save it in a forked child that takes the saving user's uid and
// groups; run by an ordinary user they are skipped. Faults the system cannot be made to
// give on demand (a file system without O_TMPFILE, one that refuses to rename) are
// given through the seam of storage/linux/systemaufrufe.h.
#include <fcntl.h>
#include <grp.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "kopiehilfe.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

namespace {

struct stat status(const std::string &pfad) {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

// The value of an extended attribute, or "(fehlt)".
QByteArray xattr(const std::string &pfad, const char *name) {
    QByteArray wert(65536, '\0');
    const ssize_t n = ::getxattr(pfad.c_str(), name, wert.data(), static_cast<std::size_t>(wert.size()));
    if (n < 0) return "(fehlt)";
    wert.resize(n);
    return wert;
}

// An access ACL as the kernel stores it: owner rw, user 1003 rw, group r, mask rw,
// others nothing.
QByteArray acl_fuer_1003() {
    struct Eintrag {
        std::uint16_t tag, rechte;
        std::uint32_t id;
    };
    const std::uint32_t version = 2, keine = 0xffffffff;
    const Eintrag eintraege[] = {
        {0x01, 6, keine}, {0x02, 6, 1003}, {0x04, 4, keine}, {0x10, 6, keine}, {0x20, 0, keine}};
    QByteArray acl(reinterpret_cast<const char *>(&version), 4);
    acl.append(reinterpret_cast<const char *>(eintraege), sizeof eintraege);
    return acl;
}

// Runs `arbeit` in a forked child as uid/gid with the supplementary groups given, and
// reports how it ended; `wechseln` false: the child keeps the test's own rights.
Ausgang als_benutzer(uid_t uid, gid_t gid, const std::vector<gid_t> &gruppen, const std::function<void()> &arbeit,
                     bool wechseln = true) {
    if (!wechseln) return im_kindprozess(keine_vorbereitung, arbeit);
    return im_kindprozess([&] { als_nutzer(uid, gid, gruppen); }, arbeit);
}

bool ist_root() { return ::geteuid() == 0; }

// Whether files in `ordner` take user.* attributes (tmpfs on older kernels does not).
bool nimmt_user_xattrs(const std::string &ordner) {
    const std::string probe = ordner + "/.xattr-probe";
    datei_schreiben(probe, "");
    const bool ja = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return ja;
}

// Sets the seam for the lifetime of the object, and takes it away again.
struct Seam {
    explicit Seam(sys::Stoerung s) { sys::stoerung_setzen(std::move(s)); }
    ~Seam() { sys::stoerung_setzen({}); }
};

// ---- file systems of their own -----------------------------------------------------

// Where this machine can make file systems of its own on loop devices: root, the loop
// control device, and the file system's mkfs. Empty where it can; else why not.
std::string ohne_eigenes_dateisystem(const std::string &art) {
    if (::geteuid() != 0) return "loop devices and mounts need root";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "no /dev/loop-control";
    const std::string mkfs = "/usr/sbin/mkfs." + art, mkfs_bin = "/sbin/mkfs." + art;
    if (::access(mkfs.c_str(), X_OK) != 0 && ::access(mkfs_bin.c_str(), X_OK) != 0) return "no mkfs." + art;
    return {};
}

// An image attached to a free loop device that lets go of it by itself once nothing
// holds it open or mounted (LO_FLAGS_AUTOCLEAR): so a test that fails half-way, or a
// child that dies, leaves no loop device behind. -1 where none could be had.
int schleife_anhaengen(const std::string &abbild, std::string &geraet) {
    const int steuerung = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (steuerung < 0) return -1;
    int ergebnis = -1;
    for (int versuch = 0; versuch < 20 && ergebnis < 0; ++versuch) {
        // Another process may take the free one first: then the next is asked for.
        const int nummer = ::ioctl(steuerung, LOOP_CTL_GET_FREE);
        if (nummer < 0) break;
        geraet = "/dev/loop" + std::to_string(nummer);
        if (::access(geraet.c_str(), F_OK) != 0)
            ::mknod(geraet.c_str(), S_IFBLK | 0600, ::makedev(7, static_cast<unsigned>(nummer)));
        const int schleife = ::open(geraet.c_str(), O_RDWR | O_CLOEXEC);
        const int datei = ::open(abbild.c_str(), O_RDWR | O_CLOEXEC);
        struct loop_config c {};
        c.fd = static_cast<__u32>(datei);
        c.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (schleife >= 0 && datei >= 0 && ::ioctl(schleife, LOOP_CONFIGURE, &c) == 0)
            ergebnis = schleife;
        else if (schleife >= 0)
            ::close(schleife);
        if (datei >= 0) ::close(datei);
    }
    ::close(steuerung);
    return ergebnis;
}

// Runs `arbeit` in a forked child with a mount namespace of its own, where a new file
// system of `art` (made with `mkfs_optionen`) is mounted; the child's mounts go with it
// however it ends, and the loop devices then let go. `arbeit` gets the mount point and
// a way to unmount and mount the image again under another device number (another
// loop device for ext4 and xfs, whose number is the device's; for btrfs, whose number
// is given at mount, after a tmpfs took the old one).
Kindergebnis in_eigenem_dateisystem(
    const std::string &ordner, const std::string &art, const std::string &mkfs_optionen,
    const std::function<std::string(const std::string &, const std::function<bool()> &)> &arbeit) {
    const std::string abbild = ordner + "/abbild", punkt = ordner + "/mnt", dazwischen = ordner + "/dazwischen";
    return im_geforkten_kind(keine_vorbereitung, [&]() -> std::string {
        {
            const int fd = ::open(abbild.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // Sparse; xfs wants 300 MB at least.
            if (fd < 0 || ::ftruncate(fd, off_t{320} << 20) != 0) return "kein abbild";
            ::close(fd);
        }
        const std::string mkfs = "mkfs." + art + " -q " + mkfs_optionen + " " + abbild + " >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) return "mkfs." + art + " fehlgeschlagen";
        if (::mkdir(punkt.c_str(), 0755) != 0 || ::mkdir(dazwischen.c_str(), 0755) != 0) return "kein ordner";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "kein eigener namensraum";
        std::string geraet;
        int schleife = schleife_anhaengen(abbild, geraet);
        if (schleife < 0) return "kein loop-geraet";
        if (::mount(geraet.c_str(), punkt.c_str(), art.c_str(), 0, nullptr) != 0) return "nicht eingehaengt";
        const auto anders_einhaengen = [&]() -> bool {
            if (::umount(punkt.c_str()) != 0) return false;
            if (art == "btrfs") {
                if (::mount("tmpfs", dazwischen.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
                return ::mount(geraet.c_str(), punkt.c_str(), art.c_str(), 0, nullptr) == 0;
            }
            // The first loop device stays attached (its descriptor open) until the second
            // has the image, so that the second is another one.
            std::string zweites;
            const int neu = schleife_anhaengen(abbild, zweites);
            if (neu < 0) return false;
            ::close(schleife);
            schleife = neu;
            geraet = zweites;
            return ::mount(geraet.c_str(), punkt.c_str(), art.c_str(), 0, nullptr) == 0;
        };
        std::string bericht = arbeit(punkt, anders_einhaengen);
        ::umount2(punkt.c_str(), MNT_DETACH);
        ::umount2(dazwischen.c_str(), MNT_DETACH);
        ::close(schleife);
        return bericht;
    });
}

// A file system that keeps no user attributes (vfat, NFS without them), as the seam
// makes one: every call on extended attributes answers EOPNOTSUPP. ACLs are refused
// with them, which the files here do without.
int ohne_attribute(std::string_view aufruf) {
    return aufruf == "fgetxattr" || aufruf == "fsetxattr" || aufruf == "fremovexattr" || aufruf == "flistxattr"
               ? EOPNOTSUPP
               : 0;
}

// A save in place of `ziel` killed once the new customers are in the file, before it
// is cut (the 2nd ftruncate), on a file system with or without user attributes.
Kindergebnis torn_hinterlassen(const std::string &ziel, const KundenListe &liste, bool attribute) {
    if (attribute) return speichern_getoetet(ziel, liste, "ftruncate", 2);
    return im_geforkten_kind(
        [] {
            sys::stoerung_setzen([zaehler = 0](std::string_view a) mutable {
                if (a == "ftruncate" && ++zaehler == 2) ::kill(::getpid(), SIGKILL);
                return ohne_attribute(a);
            });
        },
        [&] { return std::to_string(ausfuehren([&] { kundendatei_schreiben(ziel, liste); }).code); });
}

// Loads `ziel` and reports the code, whether the list is `alt`, `neu` or neither,
// and whether the notice tells of a save put right, or of something else.
std::string laden_bericht(const std::string &ziel, const Bytes &alt, const Bytes &neu = Bytes::keine_datei()) {
    Hinweis hinweis;
    KundenListe l;
    const Ausgang a = ausfuehren([&] { l.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
    const Bytes ist = bytes_von(l);
    const bool zurueck = hinweis.find("wiederhergestellt") != std::string::npos;
    return std::to_string(a.code) +
           (ist == alt   ? " alt"
            : ist == neu ? " neu"
                         : " anders") +
           (zurueck           ? ", wiederhergestellt"
            : hinweis.empty() ? ""
                              : ", anderer hinweis");
}

}  // namespace

class TestSpeichernBewahrt : public QObject {
    Q_OBJECT
private slots:
    void init();
    void besitzer_und_gruppe_bleiben_data();
    void besitzer_und_gruppe_bleiben();
    void attribute_und_acls_bleiben_data();
    void attribute_und_acls_bleiben();
    void harte_verknuepfungen_bleiben_eine_datei();
    void fruehere_kopie_bleibt_data();
    void fruehere_kopie_bleibt();
    void neue_datei_nach_umask_data();
    void neue_datei_nach_umask();
    void keine_set_id_bits_data();
    void keine_set_id_bits();
    void ersatz_unmoeglich_schreibt_an_ort_und_stelle_data();
    void ersatz_unmoeglich_schreibt_an_ort_und_stelle();
    void fehler_an_ort_und_stelle_stellt_alten_inhalt_her_data();
    void fehler_an_ort_und_stelle_stellt_alten_inhalt_her();
    void niemand_liest_unterwegs_mit_data();
    void niemand_liest_unterwegs_mit();
    void abgebrochen_bleibt_nichts_data();
    void abgebrochen_bleibt_nichts();
    void briefkasten_ordner_data();
    void briefkasten_ordner();
    void lange_pfade_speichern_data();
    void lange_pfade_speichern();
    void haengender_verweis_in_fehlenden_ordner_data();
    void haengender_verweis_in_fehlenden_ordner();
    void eingebundene_datei_findet_ihre_kopie();
    void datei_beschreibbar_ordner_nicht_data();
    void datei_beschreibbar_ordner_nicht();
    void andere_namen_finden_die_kopie_data();
    void andere_namen_finden_die_kopie();
    void wieder_eingehaengt_findet_die_kopie_data();
    void wieder_eingehaengt_findet_die_kopie();
    void neue_datei_mit_alter_nummer_findet_keine_kopie_data();
    void neue_datei_mit_alter_nummer_findet_keine_kopie();
    void fremder_zustandsordner_nimmt_keine_kopie_data();
    void fremder_zustandsordner_nimmt_keine_kopie();
    void andere_schreiber_verbieten_die_private_kopie_data();
    void andere_schreiber_verbieten_die_private_kopie();

private:
    std::unique_ptr<QTemporaryDir> temp;
    std::string ordner;
};

void TestSpeichernBewahrt::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    ordner = temp->path().toStdString();
    ::chmod(ordner.c_str(), 0777);  // children with other uids work here too
}

void TestSpeichernBewahrt::besitzer_und_gruppe_bleiben_data() {
    QTest::addColumn<uid_t>("besitzer");
    QTest::addColumn<gid_t>("gruppe");
    QTest::addColumn<uid_t>("speichernder");  // who saves, with 2000 among his groups
    QTest::newRow("gruppenmitglied speichert fremde datei (an ort und stelle)") << 1001u << 2000u << 1002u;
    QTest::newRow("besitzer speichert, gruppe ist eine seiner gruppen") << 1002u << 2000u << 1002u;
    QTest::newRow("root speichert die datei eines benutzers") << 1001u << 2000u << 0u;
}

// The saved file stays its owner's and group's, whoever saves it (1001:2000 must not
// become 1002:1002 or root's).
void TestSpeichernBewahrt::besitzer_und_gruppe_bleiben() {
    QFETCH(uid_t, besitzer);
    QFETCH(gid_t, gruppe);
    QFETCH(uid_t, speichernder);
    if (!ist_root()) QSKIP("files owned by other users can only be made by root");
    const std::string ziel = ordner + "/kunden";
    datei_schreiben(ziel, bytes_von(beispielliste(3, "alt")));
    QCOMPARE(::chown(ziel.c_str(), besitzer, gruppe), 0);
    QCOMPARE(::chmod(ziel.c_str(), 0660), 0);
    const ino_t inode = status(ziel).st_ino;
    const KundenListe neu = beispielliste(5, "neu");

    const Ausgang a = als_benutzer(
        speichernder, speichernder, {2000}, [&] { kundendatei_schreiben(ziel, neu); }, speichernder != 0);
    QCOMPARE(a.code, 0);
    const struct stat st = status(ziel);
    QCOMPARE(st.st_uid, besitzer);
    QCOMPARE(st.st_gid, gruppe);
    QCOMPARE(st.st_mode & 07777, mode_t{0660});
    QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    QCOMPARE(eintraege(ordner), std::vector<std::string>{"kunden"});
    // Who could not give the file its owner wrote into it: it is still the same file.
    if (speichernder != 0 && speichernder != besitzer) QCOMPARE(st.st_ino, inode);
    // And its owner, alone in his own group, can load it again.
    const Ausgang laden = als_benutzer(besitzer, besitzer, {}, [&] {
        if (kundendatei_lesen(ziel).size() != 5) throw std::runtime_error("wrong count");
    });
    QCOMPARE(laden.code, 0);
}

void TestSpeichernBewahrt::attribute_und_acls_bleiben_data() {
    QTest::addColumn<bool>("datei_acl");       // the file has an ACL for user 1003
    QTest::addColumn<bool>("ordner_vorgabe");  // the folder has a default ACL for new files
    QTest::addColumn<bool>("zweiter_name");    // a hard link: the save writes in place
    QTest::newRow("acl und attribute") << true << false << false;
    QTest::newRow("acl, ordner mit vorgabe") << true << true << false;
    QTest::newRow("ohne acl, ordner mit vorgabe") << false << true << false;
    QTest::newRow("acl und attribute, an ort und stelle") << true << false << true;
}

// Every extended attribute stays: an ACL that lets user 1003 read and write the file,
// and the user.* attributes. Nor may the saved file get an ACL of its own that the
// old one did not have, from the folder's default for new files.
void TestSpeichernBewahrt::attribute_und_acls_bleiben() {
    QFETCH(bool, datei_acl);
    QFETCH(bool, ordner_vorgabe);
    QFETCH(bool, zweiter_name);
    // tmpfs takes user.* attributes only on newer kernels: then a folder beside the test.
    std::string ablage = ordner;
    std::unique_ptr<QTemporaryDir> anderswo;
    if (!nimmt_user_xattrs(ablage)) {
        anderswo = std::make_unique<QTemporaryDir>(QDir::currentPath() + QStringLiteral("/xattr-XXXXXX"));
        QVERIFY(anderswo->isValid());
        ablage = anderswo->path().toStdString();
        if (!nimmt_user_xattrs(ablage))
            QSKIP("neither the temporary folder's nor the working folder's file system takes user.* attributes");
    }
    const std::string ziel = ablage + "/kunden";
    datei_schreiben(ziel, bytes_von(beispielliste(3, "alt")));
    const QByteArray acl = acl_fuer_1003();
    if (datei_acl)
        QCOMPARE(
            ::setxattr(ziel.c_str(), "system.posix_acl_access", acl.data(), static_cast<std::size_t>(acl.size()), 0),
            0);
    QCOMPARE(::setxattr(ziel.c_str(), "user.kunden.herkunft", "Messe 2026", 10, 0), 0);
    QCOMPARE(::setxattr(ziel.c_str(), "user.leer", "", 0, 0), 0);
    if (zweiter_name) QCOMPARE(::link(ziel.c_str(), (ablage + "/zweit").c_str()), 0);
    if (ordner_vorgabe)
        QCOMPARE(
            ::setxattr(ablage.c_str(), "system.posix_acl_default", acl.data(), static_cast<std::size_t>(acl.size()), 0),
            0);
    const mode_t rechte = status(ziel).st_mode & 07777;

    const KundenListe neu = beispielliste(4, "neu");
    kundendatei_schreiben(ziel, neu);
    QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    QCOMPARE(xattr(ziel, "system.posix_acl_access"), datei_acl ? acl : QByteArray("(fehlt)"));
    QCOMPARE(xattr(ziel, "user.kunden.herkunft"), QByteArray("Messe 2026"));
    QCOMPARE(xattr(ziel, "user.leer"), QByteArray(""));
    QCOMPARE(status(ziel).st_mode & 07777, rechte);
    QCOMPARE(eintraege(ablage), std::vector<std::string>(zweiter_name ? std::vector<std::string>{"kunden", "zweit"}
                                                                      : std::vector<std::string>{"kunden"}));
    // The user the ACL names can still load and save it (in the temporary folder, which
    // every user can reach; the working folder may lie in root's home).
    if (ist_root() && datei_acl && !anderswo) {
        const Ausgang a = als_benutzer(1003, 1003, {}, [&] {
            kundendatei_lesen(ziel);
            kundendatei_schreiben(ziel, neu);
        });
        QCOMPARE(a.code, 0);
        QCOMPARE(xattr(ziel, "system.posix_acl_access"), acl);
    }
}

// A file of two names stays one file: both names show the new customers.
void TestSpeichernBewahrt::harte_verknuepfungen_bleiben_eine_datei() {
    const std::string ziel = ordner + "/kunden.kdn", zweit = ordner + "/sicherung.kdn";
    datei_schreiben(ziel, bytes_von(beispielliste(7, "alt")));
    QCOMPARE(::link(ziel.c_str(), zweit.c_str()), 0);
    const ino_t inode = status(ziel).st_ino;
    for (const int anzahl : {2, 9, 0}) {  // shorter, longer, empty: cut to the new length
        const KundenListe neu = beispielliste(anzahl, "neu");
        kundendatei_schreiben(ziel, neu);
        QCOMPARE(datei_bytes(ziel), bytes_von(neu));
        QCOMPARE(datei_bytes(zweit), bytes_von(neu));
        QCOMPARE(status(ziel).st_ino, inode);
        QCOMPARE(status(ziel).st_nlink, nlink_t{2});
        QCOMPARE(eintraege(ordner), (std::vector<std::string>{"kunden.kdn", "sicherung.kdn"}));
    }
}

void TestSpeichernBewahrt::fruehere_kopie_bleibt_data() {
    QTest::addColumn<int>("namenslaenge");
    QTest::addColumn<bool>("abgebrochen");      // a killed save in place left its copy
    QTest::addColumn<QStringList>("bleibend");  // names beside it that are no copy of the program's
    QTest::newRow("kopie eines abgebrochenen speicherns") << 6 << true << QStringList{};
    QTest::newRow("sicherung von hand") << 6 << false << QStringList{".sicherung"};
    QTest::newRow("von hand unter dem namen einer kopie, ohne marke")
        << 6 << false << QStringList{".sicherung-0123456789abcdef"};
    QTest::newRow("name einer anderen art bleibt") << 6 << false << QStringList{".sicherung-2"};
    QTest::newRow("name an der laengengrenze") << NAME_MAX << false << QStringList{};
    QTest::newRow("name an der laengengrenze, abgebrochen") << NAME_MAX << true << QStringList{};
}

// A copy a killed save in place left holds the old customers whole: the next save
// puts them back first, removes the copy and says so; then it saves. A file that only
// looks like a copy (the user's own backup of that name, one without the program's
// mark) is neither put back nor removed. A save finds a name for its own copy also
// where the file's name is as long as a name can be.
void TestSpeichernBewahrt::fruehere_kopie_bleibt() {
    QFETCH(int, namenslaenge);
    QFETCH(bool, abgebrochen);
    QFETCH(QStringList, bleibend);
    const std::string name = "kunden" + std::string(static_cast<std::size_t>(namenslaenge) - 6, 'k');
    const std::string ziel = ordner + "/" + name;
    const Bytes vorgestern = bytes_von(beispielliste(2, "vorgestern"));
    datei_schreiben(ziel, abgebrochen ? vorgestern : bytes_von(beispielliste(3, "alt")));
    QCOMPARE(::link(ziel.c_str(), (ordner + "/zweit").c_str()), 0);
    // Killed once the three new customers are in the file, before it is cut.
    if (abgebrochen) QCOMPARE(speichern_getoetet(ziel, beispielliste(3, "alt"), "ftruncate", 2).signal, SIGKILL);
    for (const QString &endung : bleibend) datei_schreiben(ziel + endung.toStdString(), vorgestern);
    const auto vorher = eintraege(ordner);
    const ino_t inode = status(ziel).st_ino;
    int kopien = 0;
    bool vorgestern_zurueck = false;
    std::string hinweis;
    {
        // A copy of its own: a name that was not there before, or one that was gone
        // for a while (the earlier copy, taken away once put back).
        std::vector<std::string> weg;
        Seam seam([&](std::string_view) {
            const auto jetzt = eintraege(ordner);
            for (const std::string &n : vorher)
                if (std::find(jetzt.begin(), jetzt.end(), n) == jetzt.end()) weg.push_back(n);
            for (const std::string &n : jetzt)
                if (n.find(".sicherung") != std::string::npos &&
                    (std::find(vorher.begin(), vorher.end(), n) == vorher.end() ||
                     std::find(weg.begin(), weg.end(), n) != weg.end()))
                    ++kopien;
            if (datei_bytes(ziel) == vorgestern) vorgestern_zurueck = true;
            return 0;
        });
        kundendatei_schreiben(ziel, beispielliste(5, "neu"), &hinweis);
    }
    QVERIFY(kopien > 0);  // it did make a copy of its own
    QCOMPARE(datei_bytes(ziel), bytes_von(beispielliste(5, "neu")));
    QCOMPARE(status(ziel).st_ino, inode);
    const bool zurueckgenommen = abgebrochen;
    QCOMPARE(vorgestern_zurueck, zurueckgenommen);
    QCOMPARE(hinweis.find("wiederhergestellt") != std::string::npos, zurueckgenommen);
    std::vector<std::string> danach{name, "zweit"};
    for (const QString &endung : bleibend) danach.push_back(name + endung.toStdString());
    std::sort(danach.begin(), danach.end());
    QCOMPARE(eintraege(ordner), danach);
    for (const QString &endung : bleibend) QCOMPARE(datei_bytes(ziel + endung.toStdString()), vorgestern);
}

void TestSpeichernBewahrt::neue_datei_nach_umask_data() {
    QTest::addColumn<mode_t>("maske");
    QTest::addColumn<bool>("ohne_tmpfile");
    for (const mode_t maske : {mode_t{022}, mode_t{077}, mode_t{027}, mode_t{0}}) {
        const QByteArray m = QByteArray::number(maske, 8);
        QTest::newRow("umask " + m) << maske << false;
        QTest::newRow("umask " + m + ", benannt (ohne O_TMPFILE)") << maske << true;
    }
}

// A new file ends as any new file: 0666 less the umask, also on the way without an
// unnamed file, where the temporary file is 0600 until it gets that mode.
void TestSpeichernBewahrt::neue_datei_nach_umask() {
    QFETCH(mode_t, maske);
    QFETCH(bool, ohne_tmpfile);
    const std::string ziel = ordner + "/kunden";
    const mode_t alte_maske = ::umask(maske);
    Ausgang a;
    {
        Seam seam([&](std::string_view aufruf) { return ohne_tmpfile && aufruf == "open_tmpfile" ? EOPNOTSUPP : 0; });
        a = ausfuehren([&] { kundendatei_schreiben(ziel, beispielliste(1, "neu")); });
    }
    ::umask(alte_maske);
    QCOMPARE(a.code, 0);
    QCOMPARE(status(ziel).st_mode & 07777, mode_t{0666} & ~maske);
}

void TestSpeichernBewahrt::keine_set_id_bits_data() {
    QTest::addColumn<mode_t>("rechte");
    QTest::addColumn<bool>("zweiter_name");
    QTest::newRow("set-user-ID") << mode_t{04755} << false;
    QTest::newRow("set-group-ID") << mode_t{02750} << false;
    QTest::newRow("sticky") << mode_t{01644} << false;
    QTest::newRow("alle drei") << mode_t{07700} << false;
    QTest::newRow("set-user-ID, an ort und stelle") << mode_t{04755} << true;
    QTest::newRow("sticky, an ort und stelle") << mode_t{01644} << true;
}

// A loaded file can come from anyone: the program never makes a set-user-ID file of
// it, also when root saves: of the twelve bits only the nine of the rights stay, on
// either way of saving.
void TestSpeichernBewahrt::keine_set_id_bits() {
    QFETCH(mode_t, rechte);
    QFETCH(bool, zweiter_name);
    const std::string ziel = ordner + "/kunden";
    datei_schreiben(ziel, bytes_von(beispielliste(2, "alt")));
    QCOMPARE(::chmod(ziel.c_str(), rechte), 0);
    if ((status(ziel).st_mode & 07777) != rechte) QSKIP("this user may not set these bits");
    if (zweiter_name) QCOMPARE(::link(ziel.c_str(), (ordner + "/zweit").c_str()), 0);
    kundendatei_schreiben(ziel, beispielliste(3, "neu"));
    QCOMPARE(status(ziel).st_mode & 07777, rechte & 0777);
    QCOMPARE(datei_bytes(ziel), bytes_von(beispielliste(3, "neu")));
}

void TestSpeichernBewahrt::ersatz_unmoeglich_schreibt_an_ort_und_stelle_data() {
    QTest::addColumn<QString>("aufruf");
    QTest::addColumn<int>("fehler");
    QTest::addColumn<bool>("gleiche_datei");  // false: replaced all the same, by another way
    // Only the first call fails: the attribute refused to the new file; the mark the
    // save in place then gives the file must be set (where it cannot, the save stops:
    // fehler_an_ort_und_stelle_stellt_alten_inhalt_her).
    QTest::addColumn<bool>("nur_der_erste");
    QTest::newRow("rename: eingebundene datei (EBUSY)") << "renameat" << EBUSY << true << false;
    QTest::newRow("rename: anderes dateisystem (EXDEV)") << "renameat" << EXDEV << true << false;
    QTest::newRow("rename: sticky-ordner (EPERM)") << "renameat" << EPERM << true << false;
    QTest::newRow("link: keine harten links (EPERM)") << "linkat" << EPERM << true << false;
    QTest::newRow("attribut nicht setzbar (EPERM)") << "fsetxattr" << EPERM << true << true;
    QTest::newRow("attribute nicht lesbar (ENOMEM)") << "flistxattr" << ENOMEM << true << false;
    QTest::newRow("ohne O_TMPFILE (EOPNOTSUPP)") << "open_tmpfile" << EOPNOTSUPP << false << false;
    QTest::newRow("ohne O_TMPFILE (EISDIR)") << "open_tmpfile" << EISDIR << false << false;
}

// Where a new file could not take the old one's place as its equal, the save writes
// into the old file; where only the unnamed temporary file is refused, a named one
// does. Either way the content is new, the attributes stay and nothing is left over.
void TestSpeichernBewahrt::ersatz_unmoeglich_schreibt_an_ort_und_stelle() {
    QFETCH(QString, aufruf);
    QFETCH(int, fehler);
    QFETCH(bool, gleiche_datei);
    QFETCH(bool, nur_der_erste);
    const std::string ziel = ordner + "/kunden";
    datei_schreiben(ziel, bytes_von(beispielliste(3, "alt")));
    ::chmod(ziel.c_str(), 0640);
    const bool mit_xattr = ::setxattr(ziel.c_str(), "user.kunden", "x", 1, 0) == 0;
    if (aufruf == "fsetxattr" && !mit_xattr) QSKIP("the temporary folder's file system takes no user.* attributes");
    const ino_t inode = status(ziel).st_ino;
    const KundenListe neu = beispielliste(5, "neu");
    int gesehen = 0;
    Ausgang a;
    {
        const std::string name = aufruf.toStdString();
        Seam seam([&](std::string_view n) {
            if (n != name) return 0;
            ++gesehen;
            return nur_der_erste && gesehen > 1 ? 0 : fehler;
        });
        a = ausfuehren([&] { kundendatei_schreiben(ziel, neu); });
    }
    QCOMPARE(a.code, 0);
    QVERIFY(gesehen > 0);
    QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    QCOMPARE(status(ziel).st_ino == inode, gleiche_datei);
    QCOMPARE(status(ziel).st_mode & 07777, mode_t{0640});
    if (mit_xattr) QCOMPARE(xattr(ziel, "user.kunden"), QByteArray("x"));
    QCOMPARE(eintraege(ordner), std::vector<std::string>{"kunden"});
}

void TestSpeichernBewahrt::fehler_an_ort_und_stelle_stellt_alten_inhalt_her_data() {
    QTest::addColumn<QString>("aufruf");
    QTest::addColumn<int>("nummer");  // which call of that name fails
    QTest::addColumn<int>("fehler");
    QTest::addColumn<int>("code");
    // The first write goes to the copy, the second is its mark, the third into the
    // file; the first fsync syncs the copy's content, the second its mark, the third
    // the file's own mark (its only fsetxattr: the file has no ACL), the fourth the
    // copy's folder, the fifth the file. The file has two names, so the first unnamed
    // file made is the copy.
    QTest::newRow("schreiben in die datei, platte voll") << "write" << 3 << ENOSPC << 101;
    QTest::newRow("schreiben in die datei, E/A-Fehler") << "write" << 3 << EIO << EIO;
    QTest::newRow("kuerzen") << "ftruncate" << 1 << EIO << EIO;
    QTest::newRow("syncen der datei") << "fsync" << 5 << EIO << EIO;
    QTest::newRow("marke der datei, kein platz") << "fsetxattr" << 1 << ENOSPC << 101;
    QTest::newRow("marke der datei, verweigert") << "fsetxattr" << 1 << EPERM << 5;
    QTest::newRow("marke der datei syncen") << "fsync" << 3 << EIO << EIO;
    QTest::newRow("schreiben der kopie") << "write" << 1 << EDQUOT << 101;
    QTest::newRow("schreiben der marke") << "write" << 2 << ENOSPC << 101;
    QTest::newRow("kopie anlegen") << "open_tmpfile" << 1 << EACCES << 5;
}

// A save in place that fails half-way puts the old content back from the copy and
// removes the copy: the file is what it was, byte for byte, and the same file.
void TestSpeichernBewahrt::fehler_an_ort_und_stelle_stellt_alten_inhalt_her() {
    QFETCH(QString, aufruf);
    QFETCH(int, nummer);
    QFETCH(int, fehler);
    QFETCH(int, code);
    const std::string ziel = ordner + "/kunden", zweit = ordner + "/zweit";
    const Bytes alt = bytes_von(beispielliste(4, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::link(ziel.c_str(), zweit.c_str()), 0);
    const ino_t inode = status(ziel).st_ino;
    Ausgang a;
    {
        const std::string name = aufruf.toStdString();
        int zaehler = 0;
        Seam seam([&](std::string_view n) { return n == name && ++zaehler == nummer ? fehler : 0; });
        a = ausfuehren([&] { kundendatei_schreiben(ziel, beispielliste(9, "neu")); });
    }
    QCOMPARE(a.code, code);
    QCOMPARE(datei_bytes(ziel), alt);
    QCOMPARE(status(ziel).st_ino, inode);
    QCOMPARE(status(zweit).st_ino, inode);
    QCOMPARE(eintraege(ordner), (std::vector<std::string>{"kunden", "zweit"}));
    QCOMPARE(xattr(ziel, "user.kunden.sicherung"), QByteArray("(fehlt)"));
}

void TestSpeichernBewahrt::niemand_liest_unterwegs_mit_data() {
    QTest::addColumn<bool>("ohne_tmpfile");
    QTest::addColumn<bool>("zweiter_name");
    QTest::addColumn<bool>("vorhanden");
    QTest::newRow("unbenannte datei") << false << false << true;
    QTest::newRow("benannte datei (ohne O_TMPFILE)") << true << false << true;
    QTest::newRow("neue datei, benannt (ohne O_TMPFILE)") << true << false << false;
    QTest::newRow("an ort und stelle, kopie") << false << true << true;
}

// At every system call of the save, every name in the folder but the target holds
// nothing others may read: a temporary file is never readable by all, not even for a
// moment before its rights are narrowed.
void TestSpeichernBewahrt::niemand_liest_unterwegs_mit() {
    QFETCH(bool, ohne_tmpfile);
    QFETCH(bool, zweiter_name);
    QFETCH(bool, vorhanden);
    const mode_t alte_maske = ::umask(022);
    const std::string ziel = ordner + "/kunden";
    if (vorhanden) {
        datei_schreiben(ziel, bytes_von(beispielliste(3, "alt")));
        QCOMPARE(::chmod(ziel.c_str(), 0600), 0);
    }
    if (zweiter_name) QCOMPARE(::link(ziel.c_str(), (ordner + "/zweit").c_str()), 0);
    int aufrufe = 0, fremde_namen = 0;
    std::vector<std::string> offen;
    {
        Seam seam([&](std::string_view aufruf) {
            if (ohne_tmpfile && aufruf == "open_tmpfile") return EOPNOTSUPP;
            ++aufrufe;
            for (const std::string &n : eintraege(ordner)) {
                if (n == "kunden" || n == "zweit") continue;
                ++fremde_namen;
                const struct stat st = status(ordner + "/" + n);
                // Readable by others only once it is final: the new file's own mode
                // (0644 for a new file under umask 022) with the whole new content.
                const bool fertig =
                    (st.st_mode & 0777) == 0644 && datei_bytes(ordner + "/" + n) == bytes_von(beispielliste(6, "neu"));
                if ((st.st_mode & 0077) != 0 && !(fertig && !vorhanden))
                    offen.push_back(n + " " + std::to_string(st.st_mode & 0777) + " bei " + std::string(aufruf));
            }
            return 0;
        });
        kundendatei_schreiben(ziel, beispielliste(6, "neu"));
    }
    ::umask(alte_maske);
    QVERIFY(aufrufe > 5);
    QVERIFY2(offen.empty(), offen.empty() ? "" : offen.front().c_str());
    // The named ways were seen at work, so the check above had something to check.
    if (ohne_tmpfile || zweiter_name) QVERIFY(fremde_namen > 0);
    QCOMPARE(datei_bytes(ziel), bytes_von(beispielliste(6, "neu")));
    QCOMPARE(status(ziel).st_mode & 0777, mode_t{vorhanden ? 0600u : 0644u});
}

void TestSpeichernBewahrt::abgebrochen_bleibt_nichts_data() {
    QTest::addColumn<bool>("vorhanden");
    QTest::addColumn<bool>("zweiter_name");
    QTest::addColumn<QString>("aufruf");  // killed when it makes this call
    QTest::addColumn<int>("nummer");      // for the n-th time
    QTest::newRow("neue datei, beim schreiben") << false << false << "write" << 1;
    QTest::newRow("neue datei, beim syncen") << false << false << "fsync" << 1;
    QTest::newRow("ersetzen, beim schreiben") << true << false << "write" << 1;
    QTest::newRow("ersetzen, beim syncen") << true << false << "fsync" << 1;
    // In place the first write fills the copy, the second marks it, the third goes into
    // the file; the first cut ends the copy, the second comes after the new content is
    // in the file.
    QTest::newRow("an ort und stelle, beim schreiben") << true << true << "write" << 3;
    QTest::newRow("an ort und stelle, beim kuerzen") << true << true << "ftruncate" << 2;
}

// A save killed half-way leaves the target as it was and no temporary file. A save in
// place that is killed while writing into the file leaves the copy beside it, whole,
// for the next load to put back.
void TestSpeichernBewahrt::abgebrochen_bleibt_nichts() {
    QFETCH(bool, vorhanden);
    QFETCH(bool, zweiter_name);
    QFETCH(QString, aufruf);
    QFETCH(int, nummer);
    const std::string ziel = ordner + "/kunden";
    const Bytes alt = bytes_von(beispielliste(3000, "alt"));
    if (vorhanden) datei_schreiben(ziel, alt);
    if (zweiter_name) QCOMPARE(::link(ziel.c_str(), (ordner + "/zweit").c_str()), 0);
    const KundenListe neu = beispielliste(30000, "neu");
    const Kindergebnis k = speichern_getoetet(ziel, neu, aufruf.toStdString(), nummer);
    QVERIFY2(k.signal == SIGKILL, "the save ended before the call that was to kill it");

    std::vector<std::string> erwartet;
    if (vorhanden) erwartet.push_back("kunden");
    if (zweiter_name) {
        const auto kopien = kopien_in(ordner);
        QCOMPARE(kopien.size(), std::size_t{1});
        erwartet = {"kunden", kopien[0], "zweit"};
        QCOMPARE(inhalt_der_kopie(ordner + "/" + kopien[0]), alt);
    } else if (vorhanden) {
        QCOMPARE(datei_bytes(ziel), alt);
    }
    QCOMPARE(eintraege(ordner), erwartet);
}

void TestSpeichernBewahrt::briefkasten_ordner_data() {
    QTest::addColumn<bool>("vorhanden");
    QTest::addColumn<bool>("getoetet");  // a save in place (two names) killed, then a load
    QTest::newRow("neue datei") << false << false;
    QTest::newRow("vorhandene datei") << true << false;
    QTest::newRow("an ort und stelle getoetet, dann laden") << true << true;
}

// A folder the saving user may write and enter but not read (a drop box, 0733): the
// save works, and says so, although the folder cannot be opened to sync it. A save in
// place killed there is put right by the next load, which finds the copy by its name
// without listing the folder. As root the saver is a child with another uid; as an
// ordinary user the folder is 0333, its owner's read right taken away.
void TestSpeichernBewahrt::briefkasten_ordner() {
    QFETCH(bool, vorhanden);
    QFETCH(bool, getoetet);
    const std::string kasten = ordner + "/kasten", ziel = kasten + "/kunden";
    QCOMPARE(::mkdir(kasten.c_str(), 0777), 0);
    const Bytes alt = bytes_von(beispielliste(2, "alt"));
    if (vorhanden) {
        datei_schreiben(ziel, alt);
        ::chmod(ziel.c_str(), 0666);
    }
    if (getoetet) QCOMPARE(::link(ziel.c_str(), (kasten + "/zweit").c_str()), 0);
    QCOMPARE(::chmod(kasten.c_str(), ist_root() ? 0733 : 0333), 0);
    const KundenListe neu = beispielliste(4, "neu");
    std::vector<std::string> erwartet{"kunden"};
    if (getoetet) {
        QCOMPARE(speichern_getoetet(ziel, neu, "ftruncate", 2, als_gewoehnlicher_nutzer).signal, SIGKILL);
        const Kindergebnis k = im_geforkten_kind(als_gewoehnlicher_nutzer, [&] {
            Hinweis hinweis;
            KundenListe l;
            const Ausgang e = ausfuehren([&] { l.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
            return std::to_string(e.code) + (bytes_von(l) == alt ? " alt " : " anders ") + hinweis;
        });
        ::chmod(kasten.c_str(), 0777);
        QVERIFY2(k.bericht.rfind("0 alt ", 0) == 0 && k.bericht.find("wiederhergestellt") != std::string::npos,
                 k.bericht.c_str());
        QCOMPARE(datei_bytes(ziel), alt);
        erwartet.push_back("zweit");
    } else {
        const Ausgang a = als_benutzer(
            65534, 65534, {}, [&] { kundendatei_schreiben(ziel, neu); }, ist_root());
        ::chmod(kasten.c_str(), 0777);
        QCOMPARE(a.code, 0);
        QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    }
    QCOMPARE(eintraege(kasten), erwartet);
}

void TestSpeichernBewahrt::lange_pfade_speichern_data() {
    QTest::addColumn<bool>("vorhanden");
    QTest::addColumn<bool>("zweiter_name");
    QTest::newRow("neue datei") << false << false;
    QTest::newRow("vorhandene datei") << true << false;
    QTest::newRow("an ort und stelle") << true << true;
}

// A name of 4,086 characters loads; it saves too: the temporary name, 29 characters
// more, is never put into the whole path, which would pass the limit of 4,095.
void TestSpeichernBewahrt::lange_pfade_speichern() {
    QFETCH(bool, vorhanden);
    QFETCH(bool, zweiter_name);
    const std::string name = "kunden";
    const std::size_t laenge = 4086;
    std::string pfad = ordner;
    for (std::size_t fehlt; (fehlt = laenge - 1 - name.size() - pfad.size()) > 0;) {
        // "/" and a folder name of up to 200 characters; never leave one character over.
        const std::size_t ordnername = fehlt - 1 <= 200 ? fehlt - 1 : (fehlt - 1 - 200 > 1 ? 200 : 150);
        pfad += '/';
        pfad.append(ordnername, 'o');
        QCOMPARE(::mkdir(pfad.c_str(), 0777), 0);
    }
    const std::string ziel = pfad + "/" + name;
    QCOMPARE(ziel.size(), laenge);
    if (vorhanden) datei_schreiben(ziel, bytes_von(beispielliste(2, "alt")));
    if (zweiter_name) QCOMPARE(::link(ziel.c_str(), (pfad + "/zweit").c_str()), 0);
    const KundenListe neu = beispielliste(4, "neu");
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(ziel, neu); });
    QCOMPARE(QString::fromStdString(a.meldung), QString());
    QCOMPARE(a.code, 0);
    KundenListe zurueck;
    zurueck.ersetzen(kundendatei_lesen(ziel));
    QCOMPARE(bytes_von(zurueck), bytes_von(neu));
    if (zweiter_name) QCOMPARE(datei_bytes(pfad + "/zweit"), bytes_von(neu));
}

void TestSpeichernBewahrt::haengender_verweis_in_fehlenden_ordner_data() {
    QTest::addColumn<QString>("verweis");
    QTest::newRow("relativ") << "fehlt/kunden";
    QTest::newRow("relativ, eine ebene hoeher") << "../fehlt/kunden";
    QTest::newRow("absolut") << "/kunden-ordner-den-es-nicht-gibt/kunden";
    QTest::newRow("ordner ist eine datei") << "datei/kunden";
    QTest::newRow("ueber einen zweiten verweis") << "weiter";
}

// A link whose target lies in a folder that does not exist: the message is about the
// folder of the link's target, as for any name in a missing folder.
void TestSpeichernBewahrt::haengender_verweis_in_fehlenden_ordner() {
    QFETCH(QString, verweis);
    const std::string unter = ordner + "/unter";
    QCOMPARE(::mkdir(unter.c_str(), 0777), 0);
    datei_schreiben(unter + "/datei", "");
    QCOMPARE(::symlink("fehlt/kunden", (unter + "/weiter").c_str()), 0);
    const std::string link = unter + "/verweis";
    QCOMPARE(::symlink(verweis.toStdString().c_str(), link.c_str()), 0);
    const auto vorher = eintraege(unter);
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(link, beispielliste(2, "neu")); });
    QCOMPARE(a.code, 3);
    QCOMPARE(QString::fromUtf8(a.meldung.c_str()), QString::fromUtf8("Ungültiger Dateiname"));
    QCOMPARE(eintraege(unter), vorher);
    QVERIFY(status(link).st_ino != 0 && S_ISLNK(status(link).st_mode));
}

// A file of another file system bind-mounted onto a name in the folder is saved in
// place (nothing can be renamed over a mount point), its copy made in the folder, on
// the folder's file system. Killed while the copy is there, the save is put right by
// the next load, which finds the copy there and says so. All of it runs in a child with
// a mount namespace of its own, where the file system is a tmpfs of its own.
void TestSpeichernBewahrt::eingebundene_datei_findet_ihre_kopie() {
    if (!ist_root()) QSKIP("a bind mount needs root, in a mount namespace of the test's own");
    const std::string ziel = ordner + "/kunden", anderswo = ordner + "/anderswo";
    datei_schreiben(ziel, "");
    QCOMPARE(::mkdir(anderswo.c_str(), 0755), 0);
    const Bytes alt = bytes_von(beispielliste(6, "alt"));
    const Kindergebnis k = im_geforkten_kind(keine_vorbereitung, [&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "kein eigener namensraum";
        if (::mount("tmpfs", anderswo.c_str(), "tmpfs", 0, "size=4m") != 0) return "kein tmpfs";
        const std::string quelle = anderswo + "/kunden";
        const int fd = ::open(quelle.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, alt.inhalt.constData(), static_cast<std::size_t>(alt.size())) != alt.size())
            return "nicht geschrieben";
        ::close(fd);
        if (::mount(quelle.c_str(), ziel.c_str(), nullptr, MS_BIND, nullptr) != 0) return "nicht eingebunden";
        if (status(ziel).st_dev == status(ordner).st_dev) return "dasselbe dateisystem";
        if (speichern_getoetet(ziel, beispielliste(2, "neu"), "ftruncate", 2).signal != SIGKILL)
            return "nicht getoetet";
        const std::size_t vorher = kopien_in(ordner).size();
        Hinweis hinweis;
        KundenListe l;
        const Ausgang a = ausfuehren([&] { l.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
        return std::to_string(a.code) + (bytes_von(l) == alt ? " alt, kopien " : " anders, kopien ") +
               std::to_string(vorher) + " " + std::to_string(kopien_in(ordner).size()) +
               (hinweis.find("wiederhergestellt") != std::string::npos ? ", gemeldet" : ", still");
    });
    QVERIFY(k.normal);
    QCOMPARE(k.bericht, std::string("0 alt, kopien 1 0, gemeldet"));
}

void TestSpeichernBewahrt::datei_beschreibbar_ordner_nicht_data() {
    QTest::addColumn<bool>("getoetet");
    QTest::newRow("speichern") << false;
    QTest::newRow("getoetet, dann laden") << true;
}

// A user who may write the file but not its folder (a share of files open to all) saves
// it in place, the copy kept meanwhile in the user's own state folder
// ($XDG_STATE_HOME/kunden). Killed while the copy is there, the save is put right by
// the same user's next load, which finds the copy there. Nothing is left in either
// folder. As root the user is a child of uid 65534 and the folder root's 0755; as an
// ordinary user the folder is the user's, made 0555. The file is the user's, 0644.
void TestSpeichernBewahrt::datei_beschreibbar_ordner_nicht() {
    QFETCH(bool, getoetet);
    const std::string geteilt = ordner + "/geteilt", ziel = geteilt + "/kunden", zustand = ordner + "/zustand";
    // Sticky, as /tmp: the state folder the user makes in it stays the user's.
    QCOMPARE(::chmod(ordner.c_str(), 01777), 0);
    QCOMPARE(::mkdir(geteilt.c_str(), 0755), 0);
    const Bytes alt = bytes_von(beispielliste(4, "alt"));
    datei_schreiben(ziel, alt);
    // The user's alone to write: a copy only the user sees is found by every writer.
    QCOMPARE(::chmod(ziel.c_str(), 0644), 0);
    if (ist_root()) QCOMPARE(::chown(ziel.c_str(), 65534, 65534), 0);
    if (!ist_root()) QCOMPARE(::chmod(geteilt.c_str(), 0555), 0);
    const ino_t inode = status(ziel).st_ino;
    const KundenListe neu = beispielliste(7, "neu");
    const auto nutzer_mit_ablage = [&] {
        als_gewoehnlicher_nutzer();
        ::setenv("XDG_STATE_HOME", zustand.c_str(), 1);
    };
    Ausgang a;
    Hinweis hinweis;
    KundenListe geladen;
    if (getoetet) {
        QCOMPARE(speichern_getoetet(ziel, neu, "ftruncate", 2, nutzer_mit_ablage).signal, SIGKILL);
        QCOMPARE(kopien_in(zustand + "/kunden").size(), std::size_t{1});
        QVERIFY(datei_bytes(ziel) != alt);
        const Kindergebnis k = im_geforkten_kind(nutzer_mit_ablage, [&] {
            const Ausgang e = ausfuehren([&] { geladen.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
            return std::to_string(e.code) + (bytes_von(geladen) == alt ? " alt " : " anders ") + hinweis;
        });
        QVERIFY2(k.bericht.rfind("0 alt ", 0) == 0 && k.bericht.find("wiederhergestellt") != std::string::npos,
                 k.bericht.c_str());
        QCOMPARE(datei_bytes(ziel), alt);
    } else {
        a = im_kindprozess(nutzer_mit_ablage, [&] { kundendatei_schreiben(ziel, neu); });
        QCOMPARE(QString::fromStdString(a.meldung), QString());
        QCOMPARE(a.code, 0);
        QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    }
    ::chmod(geteilt.c_str(), 0755);
    QCOMPARE(status(ziel).st_ino, inode);
    QCOMPARE(eintraege(zustand + "/kunden"), std::vector<std::string>{});
    QCOMPARE(eintraege(geteilt), std::vector<std::string>{"kunden"});
}

void TestSpeichernBewahrt::andere_namen_finden_die_kopie_data() {
    QTest::addColumn<QString>("danach");   // the name the file is reached by after the kill
    QTest::addColumn<bool>("umbenennen");  // the first name moved there, else a second name
    QTest::newRow("zweiter name im selben ordner") << "zweit" << false;
    QTest::newRow("zweiter name in einem anderen ordner") << "anderswo/kunden" << false;
    QTest::newRow("umbenannt") << "umbenannt" << true;
}

// A save in place killed with the file torn (new customers at its start, old ones
// after) is put right by a load through any name of the file: another hard link, in
// the same folder or another, or the name the file was renamed to since. A save
// through that name afterwards stays, and the first name loads it, with no word of a
// copy: the copy was found through the file, and is gone.
void TestSpeichernBewahrt::andere_namen_finden_die_kopie() {
    QFETCH(QString, danach);
    QFETCH(bool, umbenennen);
    const std::string ziel = ordner + "/kunden", anders = ordner + "/" + danach.toStdString();
    QCOMPARE(::mkdir((ordner + "/anderswo").c_str(), 0777), 0);
    const Bytes alt = bytes_von(beispielliste(5, "alt"));
    datei_schreiben(ziel, alt);
    // Two names, so the save is in place; for the rename the second one is beside it.
    QCOMPARE(::link(ziel.c_str(), (umbenennen ? ordner + "/zweit" : anders).c_str()), 0);
    QCOMPARE(speichern_getoetet(ziel, beispielliste(3, "neu"), "ftruncate", 2).signal, SIGKILL);
    QVERIFY(datei_bytes(ziel) != alt);  // torn
    if (umbenennen) QCOMPARE(::rename(ziel.c_str(), anders.c_str()), 0);

    QCOMPARE(laden_bericht(anders, alt), std::string("0 alt, wiederhergestellt"));
    QVERIFY(kopien_in(ordner).empty());
    const KundenListe sieben = beispielliste(7, "sieben");
    Hinweis hinweis;
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(anders, sieben, &hinweis); }).code, 0);
    QCOMPARE(hinweis, std::string());
    const std::string erster = umbenennen ? ordner + "/zweit" : ziel;
    QCOMPARE(laden_bericht(erster, alt, bytes_von(sieben)), std::string("0 neu"));
    QCOMPARE(xattr(erster, "user.kunden.sicherung"), QByteArray("(fehlt)"));
}

void TestSpeichernBewahrt::wieder_eingehaengt_findet_die_kopie_data() {
    QTest::addColumn<QString>("art");
    QTest::addColumn<bool>("attribute");  // false: found by the copy's own mark alone
    QTest::newRow("ext4, anderes loop-geraet") << "ext4" << true;
    QTest::newRow("xfs, anderes loop-geraet") << "xfs" << true;
    QTest::newRow("btrfs, andere geraetenummer") << "btrfs" << true;
    QTest::newRow("ext4 ohne benutzerattribute, anderes loop-geraet") << "ext4" << false;
    QTest::newRow("xfs ohne benutzerattribute, anderes loop-geraet") << "xfs" << false;
    QTest::newRow("btrfs ohne benutzerattribute, andere geraetenummer") << "btrfs" << false;
}

// A disk that comes back under another device number (plugged in again on another
// loop device; btrfs mounted after a tmpfs took its number) still finds the copy of a
// save killed with the file torn, through the file's other name: the load puts the
// old customers back and says so. The file system is the test's own, on a loop
// device, in a mount namespace of a child's own.
void TestSpeichernBewahrt::wieder_eingehaengt_findet_die_kopie() {
    QFETCH(QString, art);
    QFETCH(bool, attribute);
    if (const std::string warum = ohne_eigenes_dateisystem(art.toStdString()); !warum.empty()) QSKIP(warum.c_str());
    const Bytes alt = bytes_von(beispielliste(5, "alt"));
    const Kindergebnis k = in_eigenem_dateisystem(
        ordner, art.toStdString(), "", [&](const std::string &punkt, const std::function<bool()> &anders_einhaengen) {
            const std::string ziel = punkt + "/kunden";
            datei_schreiben(ziel, alt);
            if (::link(ziel.c_str(), (punkt + "/zweit").c_str()) != 0) return std::string("kein link");
            if (torn_hinterlassen(ziel, beispielliste(3, "neu"), attribute).signal != SIGKILL)
                return std::string("nicht getoetet");
            const dev_t vorher = status(ziel).st_dev;
            if (!anders_einhaengen()) return std::string("nicht wieder eingehaengt");
            if (status(ziel).st_dev == vorher) return std::string("dieselbe geraetenummer");
            // The load first, then the folder it left. Without attributes, by the name
            // the save used, which the copy's own mark names.
            if (!attribute) sys::stoerung_setzen(ohne_attribute);
            const std::string bericht = laden_bericht(punkt + (attribute ? "/zweit" : "/kunden"), alt);
            sys::stoerung_setzen({});
            return bericht + ", kopien " + std::to_string(kopien_in(punkt).size());
        });
    QVERIFY(k.normal);
    QVERIFY2(k.bericht == "0 alt, wiederhergestellt, kopien 0", k.bericht.c_str());
}

void TestSpeichernBewahrt::neue_datei_mit_alter_nummer_findet_keine_kopie_data() {
    QTest::addColumn<bool>("attribute");  // false: the copy's own mark tells by the inode's generation
    QTest::newRow("mit benutzerattributen") << true;
    QTest::newRow("ohne benutzerattribute") << false;
}

// ext4 with 128-byte inodes keeps no birth time. A save killed with the file torn,
// then both names deleted and a new file of 4 customers saved under the name, which
// gets the old inode number: the load gives the 4, never the old copy, which is not
// the new file's (the notice says so and leaves the copy alone).
void TestSpeichernBewahrt::neue_datei_mit_alter_nummer_findet_keine_kopie() {
    QFETCH(bool, attribute);
    if (const std::string warum = ohne_eigenes_dateisystem("ext4"); !warum.empty()) QSKIP(warum.c_str());
    const Bytes alt = bytes_von(beispielliste(5, "alt"));
    const KundenListe vier = beispielliste(4, "vier");
    const Kindergebnis k = in_eigenem_dateisystem(
        ordner, "ext4", "-F -I 128", [&](const std::string &punkt, const std::function<bool()> &) {
            const std::string ziel = punkt + "/kunden", zweit = punkt + "/zweit";
            struct statx sx {};
            datei_schreiben(ziel, alt);
            if (::statx(AT_FDCWD, ziel.c_str(), 0, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) != 0)
                return std::string("mit geburtszeit");
            if (::link(ziel.c_str(), zweit.c_str()) != 0) return std::string("kein link");
            if (torn_hinterlassen(ziel, beispielliste(3, "neu"), attribute).signal != SIGKILL)
                return std::string("nicht getoetet");
            const ino_t nummer = status(ziel).st_ino;
            ::unlink(ziel.c_str());
            ::unlink(zweit.c_str());
            if (!attribute) sys::stoerung_setzen(ohne_attribute);
            const Ausgang a = ausfuehren([&] { kundendatei_schreiben(ziel, vier); });
            if (a.code != 0) return a.meldung;
            if (status(ziel).st_ino != nummer) return std::string("andere inode-nummer");
            const std::string bericht = laden_bericht(ziel, alt, bytes_von(vier));
            sys::stoerung_setzen({});
            return bericht + ", kopien " + std::to_string(kopien_in(punkt).size());
        });
    QVERIFY(k.normal);
    QVERIFY2(k.bericht == "0 neu, anderer hinweis, kopien 1", k.bericht.c_str());
}

void TestSpeichernBewahrt::fremder_zustandsordner_nimmt_keine_kopie_data() {
    QTest::addColumn<bool>("verweis");  // false: XDG_STATE_HOME names it; true: ~/.local/state links to it
    QTest::newRow("XDG_STATE_HOME in einem fremden ordner") << false;
    QTest::newRow("~/.local/state verweist auf einen fremden ordner") << true;
}

// A state folder another user could move is no place for a copy: here uid 1001 made
// the folder first (0777) in a sticky shared folder, and the saving user (uid 65534,
// who may write the file but not its folder) is pointed there by XDG_STATE_HOME or by
// a link ~/.local/state. The save keeps no copy there and so writes nothing in place:
// it refuses, the file as it was; nothing of the save lies in the other user's folder.
void TestSpeichernBewahrt::fremder_zustandsordner_nimmt_keine_kopie() {
    QFETCH(bool, verweis);
    if (!ist_root()) QSKIP("a folder of another user (uid 1001) needs root to make");
    QCOMPARE(::chmod(ordner.c_str(), 01777), 0);
    const std::string geteilt = ordner + "/geteilt", ziel = geteilt + "/kunden", fremd = ordner + "/fremd",
                      heim = ordner + "/heim";
    QCOMPARE(::mkdir(geteilt.c_str(), 0755), 0);
    const Bytes alt = bytes_von(beispielliste(4, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::chmod(ziel.c_str(), 0666), 0);
    QCOMPARE(::mkdir(fremd.c_str(), 0777), 0);
    QCOMPARE(::chown(fremd.c_str(), 1001, 1001), 0);
    QCOMPARE(::chmod(fremd.c_str(), 0777), 0);
    QCOMPARE(::mkdir(heim.c_str(), 0700), 0);
    QCOMPARE(::mkdir((heim + "/.local").c_str(), 0700), 0);
    QCOMPARE(::symlink(fremd.c_str(), (heim + "/.local/state").c_str()), 0);
    for (const std::string &n : {heim + "/.local/state", heim + "/.local", heim})
        QCOMPARE(::lchown(n.c_str(), 65534, 65534), 0);
    const Ausgang a = im_kindprozess(
        [&] {
            als_nutzer(65534, 65534);
            if (verweis) {
                ::unsetenv("XDG_STATE_HOME");
                ::setenv("HOME", heim.c_str(), 1);
            } else {
                ::setenv("XDG_STATE_HOME", fremd.c_str(), 1);
            }
        },
        [&] { kundendatei_schreiben(ziel, beispielliste(7, "neu")); });
    QCOMPARE(a.code, int(zugriff_verweigert));
    QCOMPARE(datei_bytes(ziel), alt);
    QCOMPARE(eintraege(fremd), std::vector<std::string>{});
    QCOMPARE(eintraege(geteilt), std::vector<std::string>{"kunden"});
}

void TestSpeichernBewahrt::andere_schreiber_verbieten_die_private_kopie_data() {
    QTest::addColumn<mode_t>("rechte");
    QTest::addColumn<QString>("acl");  // for setfacl -m, or none
    QTest::newRow("die gruppe darf schreiben (0664)") << mode_t{0664} << "";
    QTest::newRow("alle duerfen schreiben (0666)") << mode_t{0666} << "";
    QTest::newRow("ein anderer nutzer durch die acl (u:1003:rw)") << mode_t{0644} << "u:1003:rw";
}

// A file others may write too, whose folder takes no new file from the user: the copy
// could only be kept in the user's own state folder, where the others' loads and saves
// would not find it. So the save refuses, says why and what to do, and changes
// nothing. The file is the user's (uid 65534 as root; the user's own otherwise) in a
// folder the user may not write (root's 0755; the user's own made 0555).
void TestSpeichernBewahrt::andere_schreiber_verbieten_die_private_kopie() {
    QFETCH(mode_t, rechte);
    QFETCH(QString, acl);
    const std::string geteilt = ordner + "/geteilt", ziel = geteilt + "/kunden", zustand = ordner + "/zustand";
    QCOMPARE(::chmod(ordner.c_str(), 01777), 0);
    QCOMPARE(::mkdir(geteilt.c_str(), 0755), 0);
    const Bytes alt = bytes_von(beispielliste(4, "alt"));
    datei_schreiben(ziel, alt);
    if (ist_root()) QCOMPARE(::chown(ziel.c_str(), 65534, 65534), 0);
    QCOMPARE(::chmod(ziel.c_str(), rechte), 0);
    if (!acl.isEmpty()) {
        const std::string befehl = "setfacl -m " + acl.toStdString() + " " + ziel;
        QCOMPARE(std::system(befehl.c_str()), 0);
    }
    if (!ist_root()) QCOMPARE(::chmod(geteilt.c_str(), 0555), 0);
    const Ausgang a = im_kindprozess(
        [&] {
            als_gewoehnlicher_nutzer();
            ::setenv("XDG_STATE_HOME", zustand.c_str(), 1);
        },
        [&] { kundendatei_schreiben(ziel, beispielliste(7, "neu")); });
    ::chmod(geteilt.c_str(), 0755);
    QCOMPARE(a.code, int(zugriff_verweigert));
    for (const std::string &teil : {std::string("„kunden“ ist nicht gespeichert worden"),
                                    std::string("ebenfalls ändern dürfen"), std::string("Was zu tun ist")})
        QVERIFY2(a.meldung.find(teil) != std::string::npos, a.meldung.c_str());
    QCOMPARE(datei_bytes(ziel), alt);
    QCOMPARE(eintraege(geteilt), std::vector<std::string>{"kunden"});
    QVERIFY(kopien_in(zustand + "/kunden").empty());
}

QTEST_APPLESS_MAIN(TestSpeichernBewahrt)
#include "test_speichern_bewahrt.moc"
