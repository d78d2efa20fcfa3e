// Other users beside the customer file: links and files another user planted in a
// folder every user may write to (sticky and world-writable, as /tmp), names another
// user took in advance, and the copy a save in place keeps of someone else's file:
// who may have made it, and who may read it.
//
// The shared folder is made by the test itself (mkdtemp, then mode 01777), never /tmp.
// Other users can only be made by root: the test runs as root and forks children that
// drop to uid 1001 ("eve", who plants things), uid 1002 ("alice", who saves) and uid
// 1003 ("bob", whom an ACL names), with group 2000 ("team") where given; ACLs are set
// with setfacl. Run as an ordinary user, the rows that need them are skipped with that
// reason, and the rows where the user is the folder's owner or plants the link
// themselves still run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "kopiehilfe.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

namespace {

constexpr uid_t eve = 1001, alice = 1002;

bool ist_root() { return ::geteuid() == 0; }

struct stat status(const std::string &pfad) {
    struct stat st {};
    if (::lstat(pfad.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

// Who does something: the test's own user, or one of the two others.
enum class Wer { ich, eve, alice };

// Runs `arbeit` as `wer`: in the test process itself, or in a child that becomes
// that user. Its answer, or "(kind gestorben)".
std::string als(Wer wer, const std::function<std::string()> &arbeit) {
    if (wer == Wer::ich) return arbeit();
    const uid_t uid = wer == Wer::eve ? eve : alice;
    const Kindergebnis k = im_geforkten_kind([uid] { als_nutzer(uid, uid); }, arbeit);
    return k.normal ? k.bericht : "(kind gestorben)";
}

std::string code_von(const std::function<void()> &arbeit) { return std::to_string(ausfuehren(arbeit).code); }

std::string posix(int ergebnis) { return ergebnis == 0 ? "0" : std::string("errno ") + std::to_string(errno); }
std::string posix_fehler(int fehler) { return std::string("errno ") + std::to_string(fehler); }

// Saves `liste` to `ziel` in a forked child that, after `vorbereiten` (becoming
// another user), is killed at the first system call once a name beginning with
// `kopie` that was not there before stands in `ordner`: what a save in place leaves
// when it dies while its copy is there. The child is killed through the file layer's
// seam.
Kindergebnis getoetet_waehrend_die_kopie_da_ist(const std::string &ordner, const std::string &kopie,
                                                const std::string &ziel, const KundenListe &liste,
                                                const std::function<void()> &vorbereiten) {
    const std::vector<std::string> vorher = eintraege(ordner);
    return im_geforkten_kind(
        [&] {
            vorbereiten();
            sys::stoerung_setzen([&](std::string_view) {
                for (const std::string &n : eintraege(ordner))
                    if (n.rfind(kopie, 0) == 0 && std::find(vorher.begin(), vorher.end(), n) == vorher.end())
                        ::kill(::getpid(), SIGKILL);
                return 0;
            });
        },
        [&] {
            // A save that fails instead reports so, and the child ends all the same.
            const Ausgang a = ausfuehren([&] { kundendatei_schreiben(ziel, liste); });
            return a.code == 0 ? std::string("fertig") : a.meldung;
        });
}

// Loads `ziel` and reports the code, whether the list holds `alt`, and the notice:
// "0 alt <notice>" for a load that put the old customers back.
std::string laden_bericht(const std::string &ziel, const Bytes &alt) {
    Hinweis hinweis;
    KundenListe l;
    const Ausgang a = ausfuehren([&] { l.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
    return std::to_string(a.code) + (bytes_von(l) == alt ? " alt " : " anders ") + hinweis;
}

// Changes ACLs with the acl package's setfacl, as a user would.
bool setfacl(const QStringList &argumente) { return QProcess::execute(QStringLiteral("setfacl"), argumente) == 0; }

// Whether user `uid` with the `gruppen` given may open `pfad` for reading: "0", or the
// errno of the refusal.
std::string oeffnet(uid_t uid, const std::vector<gid_t> &gruppen, const std::string &pfad) {
    const Kindergebnis k = im_geforkten_kind([&] { als_nutzer(uid, uid, gruppen); },
                                             [&] {
                                                 const int fd = ::open(pfad.c_str(), O_RDONLY);
                                                 const std::string r = posix(fd < 0 ? -1 : 0);
                                                 if (fd >= 0) ::close(fd);
                                                 return r;
                                             });
    return k.normal ? k.bericht : "(kind gestorben)";
}

// A folder of `besitzer` and `gruppe`, with `rechte`, beside the shared one.
std::string ordner_von(const std::string &basis, uid_t besitzer, gid_t gruppe, mode_t rechte) {
    std::string muster = basis + "/ordner-XXXXXX";
    if (!::mkdtemp(muster.data()) || ::chown(muster.c_str(), besitzer, gruppe) != 0 ||
        ::chmod(muster.c_str(), rechte) != 0)
        return {};
    return muster;
}

constexpr uid_t bob = 1003;
constexpr gid_t team = 2000;

}  // namespace

Q_DECLARE_METATYPE(Wer)

class TestGeteilterOrdner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fremder_verweis_wird_nicht_verfolgt_data();
    void fremder_verweis_wird_nicht_verfolgt();
    void fremde_datei_bekommt_keine_kunden_data();
    void fremde_datei_bekommt_keine_kunden();
    void vorbelegte_namen_halten_nicht_auf();
    void kopie_unter_anderem_namen_wird_gefunden();
    void kopie_gehoert_dem_besitzer_der_datei();
    void kopie_eines_gruppenmitglieds_wird_gefunden();
    void kopie_eines_ungelisteten_mitglieds_wird_gemeldet();
    void fremde_kopie_wird_nicht_zurueckgespielt_data();
    void fremde_kopie_wird_nicht_zurueckgespielt();
    void kopie_fuer_den_besitzer_der_datei_data();
    void kopie_fuer_den_besitzer_der_datei();
    void kopie_liest_nicht_weiter_als_die_datei_data();
    void kopie_liest_nicht_weiter_als_die_datei();
    void kopie_mit_anderer_gruppe_liest_nicht_weiter();

private:
    QTemporaryDir temp;
    std::string basis;   // readable by all, not shared
    std::string ordner;  // sticky and world-writable, made for each test
};

void TestGeteilterOrdner::initTestCase() {
    QVERIFY(temp.isValid());
    kundendatei_vorbereiten();
    basis = temp.path().toStdString();
    QCOMPARE(::chmod(basis.c_str(), 0755), 0);
}

void TestGeteilterOrdner::init() {
    std::string muster = basis + "/geteilt-XXXXXX";
    QVERIFY(::mkdtemp(muster.data()) != nullptr);
    ordner = muster;
    QCOMPARE(::chmod(ordner.c_str(), 01777), 0);
}

void TestGeteilterOrdner::fremder_verweis_wird_nicht_verfolgt_data() {
    QTest::addColumn<Wer>("verweist");    // who made the link in the shared folder
    QTest::addColumn<Wer>("benutzt");     // who saves or loads through it
    QTest::addColumn<bool>("vorhanden");  // the link points to a file that exists
    QTest::addColumn<bool>("laden");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("als_ordner");  // the link names the file's folder, on the way
    QTest::newRow("eve verweist auf eine datei, ich speichere") << Wer::eve << Wer::ich << true << false << 5 << false;
    QTest::newRow("eve verweist ins leere, ich speichere") << Wer::eve << Wer::ich << false << false << 5 << false;
    QTest::newRow("eve verweist, alice speichert") << Wer::eve << Wer::alice << true << false << 5 << false;
    QTest::newRow("eve verweist, ich lade") << Wer::eve << Wer::ich << true << true << 5 << false;
    QTest::newRow("eve verweist, alice laedt") << Wer::eve << Wer::alice << true << true << 5 << false;
    QTest::newRow("der ordnerbesitzer verweist, alice speichert")
        << Wer::ich << Wer::alice << true << false << 0 << false;
    QTest::newRow("der ordnerbesitzer verweist ins leere, alice speichert")
        << Wer::ich << Wer::alice << false << false << 0 << false;
    QTest::newRow("eve verweist, eve speichert") << Wer::eve << Wer::eve << true << false << 0 << false;
    QTest::newRow("eigener verweis, speichern") << Wer::ich << Wer::ich << true << false << 0 << false;
    QTest::newRow("eigener verweis ins leere, speichern") << Wer::ich << Wer::ich << false << false << 0 << false;
    QTest::newRow("eigener verweis, laden") << Wer::ich << Wer::ich << true << true << 0 << false;
    // /tmp/ordner -> a folder, and the file's name through it: the rule holds at every
    // name of the path, not at the last one alone.
    QTest::newRow("eve verweist auf einen ordner, ich speichere") << Wer::eve << Wer::ich << true << false << 5 << true;
    QTest::newRow("eve verweist auf einen ordner, ich speichere neu")
        << Wer::eve << Wer::ich << false << false << 5 << true;
    QTest::newRow("eve verweist auf einen ordner, ich lade") << Wer::eve << Wer::ich << true << true << 5 << true;
    QTest::newRow("eve verweist auf einen ordner, alice speichert")
        << Wer::eve << Wer::alice << true << false << 5 << true;
    QTest::newRow("der ordnerbesitzer verweist auf einen ordner, alice speichert")
        << Wer::ich << Wer::alice << true << false << 0 << true;
    QTest::newRow("eigener verweis auf einen ordner, speichern") << Wer::ich << Wer::ich << true << false << 0 << true;
    QTest::newRow("eigener verweis auf einen ordner, neu") << Wer::ich << Wer::ich << false << false << 0 << true;
    QTest::newRow("eigener verweis auf einen ordner, laden") << Wer::ich << Wer::ich << true << true << 0 << true;
}

// In a shared folder a link is followed only when it belongs to the user who saves or
// loads, or to the folder's owner, as the kernel's protected_symlinks rule has it,
// whatever the machine's setting: otherwise "Dateizugriff verweigert", and the file the
// link names is neither written nor made. The file it points to lies outside the
// shared folder and may be written by all, so that only the rule can stop the save.
// The link names the file itself, or its folder (the name given goes through it).
void TestGeteilterOrdner::fremder_verweis_wird_nicht_verfolgt() {
    QFETCH(Wer, verweist);
    QFETCH(Wer, benutzt);
    QFETCH(bool, vorhanden);
    QFETCH(bool, laden);
    QFETCH(int, code);
    QFETCH(bool, als_ordner);
    if ((verweist != Wer::ich || benutzt != Wer::ich) && !ist_root())
        QSKIP("links and saves of other users (uid 1001, 1002) need root to make");
    std::string opfer_ordner = basis + "/opfer-XXXXXX";
    QVERIFY(::mkdtemp(opfer_ordner.data()) != nullptr);
    QCOMPARE(::chmod(opfer_ordner.c_str(), 0777), 0);
    const std::string opfer = opfer_ordner + "/geheim", verweis = ordner + (als_ordner ? "/ablage" : "/kunden.dat");
    const std::string pfad = als_ordner ? verweis + "/geheim" : verweis;
    const Bytes geheim = bytes_von(beispielliste(2, "geheim"));
    if (vorhanden) {
        datei_schreiben(opfer, geheim);
        QCOMPARE(::chmod(opfer.c_str(), 0666), 0);
    }
    const std::string verwiesen = als_ordner ? opfer_ordner : opfer;
    QCOMPARE(als(verweist, [&] { return posix(::symlink(verwiesen.c_str(), verweis.c_str())); }), std::string("0"));

    const KundenListe neu = beispielliste(3, "neu");
    const std::string ausgang = als(benutzt, [&] {
        return code_von([&] {
            if (laden)
                (void)kundendatei_lesen(pfad);
            else
                kundendatei_schreiben(pfad, neu);
        });
    });
    QCOMPARE(ausgang, std::to_string(code));
    if (code != 0) {
        QCOMPARE(datei_bytes(opfer), vorhanden ? geheim : Bytes::keine_datei());
        QCOMPARE(eintraege(opfer_ordner), vorhanden ? std::vector<std::string>{"geheim"} : std::vector<std::string>{});
    } else if (!laden) {
        QCOMPARE(datei_bytes(opfer), bytes_von(neu));
    }
    QVERIFY(S_ISLNK(status(verweis).st_mode));  // the link stays a link
}

void TestGeteilterOrdner::fremde_datei_bekommt_keine_kunden_data() {
    QTest::addColumn<Wer>("besitzer");  // whose file it is
    QTest::addColumn<Wer>("speichert");
    QTest::addColumn<int>("code");
    QTest::newRow("eves datei, alice speichert") << Wer::eve << Wer::alice << 5;
    QTest::newRow("eves datei, ich speichere") << Wer::eve << Wer::ich << 5;
    QTest::newRow("datei des ordnerbesitzers, alice speichert") << Wer::ich << Wer::alice << 0;
    QTest::newRow("eigene datei") << Wer::ich << Wer::ich << 0;
}

// A file someone else planted in a shared folder, open to all (0666), is not written:
// the customers would go to its owner, who reads them. The kernel's protected_regular
// rule, whatever the machine's setting: the folder's owner and the user are trusted.
void TestGeteilterOrdner::fremde_datei_bekommt_keine_kunden() {
    QFETCH(Wer, besitzer);
    QFETCH(Wer, speichert);
    QFETCH(int, code);
    if ((besitzer != Wer::ich || speichert != Wer::ich) && !ist_root())
        QSKIP("files and saves of other users (uid 1001, 1002) need root to make");
    const std::string falle = ordner + "/k.dat";
    const Bytes vorher = bytes_von(beispielliste(1, "falle"));
    QCOMPARE(als(besitzer,
                 [&] {
                     ::umask(0);
                     const int fd = ::open(falle.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                     const bool ok = fd >= 0 && ::write(fd, vorher.inhalt.constData(), 80) == 80;
                     ::close(fd);
                     return std::string(ok ? "0" : "fehler");
                 }),
             std::string("0"));
    const struct stat st = status(falle);
    const KundenListe neu = beispielliste(4, "neu");
    QCOMPARE(als(speichert, [&] { return code_von([&] { kundendatei_schreiben(falle, neu); }); }),
             std::to_string(code));
    const struct stat danach = status(falle);
    if (code != 0) {
        QCOMPARE(datei_bytes(falle), vorher);
        QCOMPARE(danach.st_ino, st.st_ino);
    } else {
        QCOMPARE(datei_bytes(falle), bytes_von(neu));
    }
    QCOMPARE(danach.st_uid, st.st_uid);
    QCOMPARE(danach.st_mode & 07777, mode_t{0666});
    QCOMPARE(eintraege(ordner), std::vector<std::string>{"k.dat"});
}

// Names another user took in advance for the copy of a save in place
// ("<name>.sicherung" and "-2" to "-100") neither block alice's save nor are taken
// for her copy: her load after it shows her customers and tells of no interrupted
// save, and eve's files stay as they were.
void TestGeteilterOrdner::vorbelegte_namen_halten_nicht_auf() {
    if (!ist_root()) QSKIP("names taken by another user (uid 1001) need root to make; the user's own are copies");
    const std::string ziel = ordner + "/kunden", zweit = ordner + "/zweit";
    const Bytes eves = bytes_von(beispielliste(1, "eve"));
    QCOMPARE(als(Wer::eve,
                 [&] {
                     for (int n = 1; n <= 100; ++n) {
                         std::string name = ziel + ".sicherung";
                         if (n > 1)
                             name.append("-").append(std::to_string(n));  // not "-" + ...: GCC 12's false -Wrestrict
                         const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                         if (fd < 0 || ::write(fd, eves.inhalt.constData(), 80) != 80) return std::string("fehler");
                         ::close(fd);
                     }
                     return std::string("0");
                 }),
             std::string("0"));
    const auto vorher = eintraege(ordner);
    const KundenListe alt = beispielliste(3, "alt"), neu = beispielliste(5, "neu");
    // alice's file has a second name, so that it is saved in place.
    const std::string ausgang = als(Wer::alice, [&] {
        return code_von([&] {
            kundendatei_schreiben(ziel, alt);
            if (::link(ziel.c_str(), zweit.c_str()) != 0) throw std::runtime_error("link");
            kundendatei_schreiben(ziel, neu);
            Hinweis hinweis;
            KundenListe l;
            l.ersetzen(kundendatei_lesen(ziel, &hinweis));
            if (!hinweis.empty()) throw std::runtime_error(hinweis);
            if (!(bytes_von(l) == bytes_von(neu))) throw std::runtime_error("not alice's customers");
        });
    });
    QCOMPARE(ausgang, std::string("0"));
    QCOMPARE(status(ziel).st_nlink, nlink_t{2});
    std::vector<std::string> erwartet = vorher;
    erwartet.push_back("kunden");
    erwartet.push_back("zweit");
    std::sort(erwartet.begin(), erwartet.end());
    QCOMPARE(eintraege(ordner), erwartet);
    for (const std::string &n : vorher) {
        QCOMPARE(datei_bytes(ordner + "/" + n), eves);
        QCOMPARE(status(ordner + "/" + n).st_uid, eve);
    }
}

// Where eve has taken the name alice's copy would get, it gets one with a random part.
// Killed while it is there, alice's save is put right by her next load all the same,
// from her copy, not from eve's file, which stays as it was.
void TestGeteilterOrdner::kopie_unter_anderem_namen_wird_gefunden() {
    if (!ist_root()) QSKIP("a name taken by another user (uid 1001) needs root to make; the user's own is a copy");
    const std::string ziel = ordner + "/kunden";
    const Bytes eves = bytes_von(beispielliste(1, "eve"));
    const KundenListe alt = beispielliste(4, "alt");
    QCOMPARE(als(Wer::alice,
                 [&] {
                     return code_von([&] {
                         kundendatei_schreiben(ziel, alt);
                         if (::link(ziel.c_str(), (ordner + "/zweit").c_str()) != 0) throw std::runtime_error("link");
                     });
                 }),
             std::string("0"));
    const std::string planted = ordner + "/" + kopiename_der_datei(ziel);
    QCOMPARE(als(Wer::eve,
                 [&] {
                     const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                     const bool ok = fd >= 0 && ::write(fd, eves.inhalt.constData(), 80) == 80;
                     ::close(fd);
                     return std::string(ok ? "0" : "fehler");
                 }),
             std::string("0"));
    // alice's save, killed once a second copy name is there.
    const Kindergebnis k = getoetet_waehrend_die_kopie_da_ist(
        ordner, "kunden.sicherung-", ziel, beispielliste(2, "neu"), [] { als_nutzer(alice, alice); });
    QCOMPARE(k.signal, SIGKILL);
    QCOMPARE(kopien_in(ordner).size(), std::size_t{2});
    const std::string bericht = als(Wer::alice, [&] { return laden_bericht(ziel, bytes_von(alt)); });
    QVERIFY2(bericht.rfind("0 alt ", 0) == 0 && bericht.find("kunden.sicherung-") != std::string::npos,
             bericht.c_str());
    QCOMPARE(eintraege(ordner), (std::vector<std::string>{"kunden", planted.substr(ordner.size() + 1), "zweit"}));
    QCOMPARE(datei_bytes(planted), eves);
}

// Root saves alice's file (0600, two names, so in place) and is killed while the copy
// is there: the copy is alice's, of her group, and no more open than her file, so that
// she can load her old customers from it and nobody else can.
void TestGeteilterOrdner::kopie_gehoert_dem_besitzer_der_datei() {
    if (!ist_root()) QSKIP("a file of another user (uid 1002) needs root to make");
    std::string privat = basis + "/privat-XXXXXX";
    QVERIFY(::mkdtemp(privat.data()) != nullptr);
    QCOMPARE(::chmod(privat.c_str(), 0777), 0);
    const std::string ziel = privat + "/kunden";
    const Bytes alt = bytes_von(beispielliste(3, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::link(ziel.c_str(), (privat + "/zweit").c_str()), 0);
    QCOMPARE(::chown(ziel.c_str(), alice, alice), 0);
    QCOMPARE(::chmod(ziel.c_str(), 0600), 0);
    std::string kopie;
    const Kindergebnis k =
        getoetet_waehrend_die_kopie_da_ist(privat, "kunden.sicherung", ziel, beispielliste(4, "neu"), [] {});
    QCOMPARE(k.signal, SIGKILL);
    for (const std::string &n : eintraege(privat))
        if (n.find(".sicherung") != std::string::npos) kopie = privat + "/" + n;
    QVERIFY(!kopie.empty());
    const struct stat st = status(kopie);
    QCOMPARE(st.st_uid, alice);
    QCOMPARE(st.st_gid, gid_t{alice});
    QCOMPARE(st.st_mode & 07777, mode_t{0600});
    QCOMPARE(inhalt_der_kopie(kopie), alt);
    // alice herself reads her old customers, put back from the copy.
    const std::string bericht = als(Wer::alice, [&] { return laden_bericht(ziel, alt); });
    QVERIFY2(bericht.rfind("0 alt ", 0) == 0 && bericht.find("wiederhergestellt") != std::string::npos,
             bericht.c_str());
}

// alice's file that her group may write (0664, group 2000), saved in place by eve, a
// member of the group, and killed while the copy is there: eve may not give the copy
// to alice, but to the group, which may read it as it reads the file; alice's next
// load takes it for the copy it is and puts her old customers back.
void TestGeteilterOrdner::kopie_eines_gruppenmitglieds_wird_gefunden() {
    if (!ist_root()) QSKIP("files of other users (uid 1001, 1002) and their groups need root to make");
    constexpr gid_t gruppe = 2000;
    std::string gemeinsam = basis + "/gemeinsam-XXXXXX";
    QVERIFY(::mkdtemp(gemeinsam.data()) != nullptr);
    QCOMPARE(::chown(gemeinsam.c_str(), alice, gruppe), 0);
    QCOMPARE(::chmod(gemeinsam.c_str(), 0775), 0);
    const std::string ziel = gemeinsam + "/kunden";
    const Bytes alt = bytes_von(beispielliste(3, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::link(ziel.c_str(), (gemeinsam + "/zweit").c_str()), 0);
    QCOMPARE(::chown(ziel.c_str(), alice, gruppe), 0);
    QCOMPARE(::chmod(ziel.c_str(), 0664), 0);
    const Kindergebnis k = getoetet_waehrend_die_kopie_da_ist(
        gemeinsam, "kunden.sicherung", ziel, beispielliste(4, "neu"), [] { als_nutzer(eve, eve, {gruppe}); });
    QCOMPARE(k.signal, SIGKILL);
    QCOMPARE(kopien_in(gemeinsam).size(), std::size_t{1});
    const struct stat kopie = status(gemeinsam + "/" + kopien_in(gemeinsam)[0]);
    QCOMPARE(kopie.st_uid, eve);
    QCOMPARE(kopie.st_gid, gruppe);
    // As open as the file, no more (the group bits are the ACL's mask, for alice's entry).
    QCOMPARE(kopie.st_mode & 07777, mode_t{0664});
    const Kindergebnis laden =
        im_geforkten_kind([] { als_nutzer(alice, alice, {gruppe}); }, [&] { return laden_bericht(ziel, alt); });
    QVERIFY(laden.normal);
    QVERIFY2(laden.bericht.rfind("0 alt ", 0) == 0 && laden.bericht.find("wiederhergestellt") != std::string::npos,
             laden.bericht.c_str());
    QCOMPARE(eintraege(gemeinsam), (std::vector<std::string>{"kunden", "zweit"}));
}

// The same in a set-group-ID folder of the group, where eve belongs to it only by her
// process's groups and the user database lists her in none (uid 1001 is in no
// database here): her copy's group came from the folder, so nothing shows that she
// may write alice's file. alice's "Laden" and "Speichern" stop with a box that names
// the copy, eve and what to do, and change nothing, rather than show the file as if
// whole; eve's own load puts the file back (her copy, a file she may write), and
// then alice loads her old customers.
void TestGeteilterOrdner::kopie_eines_ungelisteten_mitglieds_wird_gemeldet() {
    if (!ist_root()) QSKIP("files of other users (uid 1001, 1002) and their groups need root to make");
    std::string gemeinsam = basis + "/gemeinsam-XXXXXX";
    QVERIFY(::mkdtemp(gemeinsam.data()) != nullptr);
    QCOMPARE(::chown(gemeinsam.c_str(), alice, team), 0);
    QCOMPARE(::chmod(gemeinsam.c_str(), 02775), 0);
    const std::string ziel = gemeinsam + "/kunden";
    const Bytes alt = bytes_von(beispielliste(3, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::link(ziel.c_str(), (gemeinsam + "/zweit").c_str()), 0);  // two names: a save in place
    QCOMPARE(::chown(ziel.c_str(), alice, team), 0);
    QCOMPARE(::chmod(ziel.c_str(), 0664), 0);
    const Kindergebnis k = getoetet_waehrend_die_kopie_da_ist(
        gemeinsam, "kunden.sicherung", ziel, beispielliste(4, "neu"), [] { als_nutzer(eve, eve, {team}); });
    QCOMPARE(k.signal, SIGKILL);
    QCOMPARE(kopien_in(gemeinsam).size(), std::size_t{1});
    const std::string kopie = kopien_in(gemeinsam)[0];
    QCOMPARE(status(gemeinsam + "/" + kopie).st_uid, eve);
    const Bytes vorher = datei_bytes(ziel);

    const Ausgang laden =
        im_kindprozess([] { als_nutzer(alice, alice, {team}); }, [&] { (void)kundendatei_lesen(ziel); });
    const Ausgang speichern = im_kindprozess([] { als_nutzer(alice, alice, {team}); },
                                             [&] { kundendatei_schreiben(ziel, beispielliste(1, "alice")); });
    for (const Ausgang &a : {laden, speichern}) {
        QCOMPARE(a.code, int(zugriff_verweigert));
        for (const std::string &teil :
             {std::string("„kunden“"), std::string("von „Benutzer Nr. 1001“"), std::string("Was zu tun ist"), kopie})
            QVERIFY2(a.meldung.find(teil) != std::string::npos, a.meldung.c_str());
    }
    QCOMPARE(datei_bytes(ziel), vorher);
    QCOMPARE(kopien_in(gemeinsam), std::vector<std::string>{kopie});

    const Kindergebnis eves_laden =
        im_geforkten_kind([] { als_nutzer(eve, eve, {team}); }, [&] { return laden_bericht(ziel, alt); });
    QVERIFY2(
        eves_laden.bericht.rfind("0 alt ", 0) == 0 && eves_laden.bericht.find("Ihr Speichern") != std::string::npos,
        eves_laden.bericht.c_str());
    QVERIFY(kopien_in(gemeinsam).empty());
    const Kindergebnis alices_laden =
        im_geforkten_kind([] { als_nutzer(alice, alice, {team}); }, [&] { return laden_bericht(ziel, alt); });
    QCOMPARE(alices_laden.bericht, std::string("0 alt "));
}

void TestGeteilterOrdner::fremde_kopie_wird_nicht_zurueckgespielt_data() {
    QTest::addColumn<bool>("setgid_ordner");  // else a sticky folder and an ACL entry for bob
    QTest::newRow("setgid-ordner gibt eves dateien die gruppe") << true;
    QTest::newRow("acl-eintrag fuer bob, eve liest nur als gruppenmitglied") << false;
}

// eve cannot write alice's file, but can read it and can plant files beside it: one of
// the name the copy once had, and one of the copy's name with the file's own mark,
// each with eve's customers. alice's load puts neither back and leaves eve's files as
// they are; but a copy of the file's own mark may be a real one of a save that tore the
// file, so the load stops with a message that names the copy and eve, and what to do,
// and changes nothing. (a) The folder is 3777 of the group team,
// the file 0664: eve, not in team, gets the group from the folder. (b) The folder is
// 1777, the file 0640 with an entry u:bob:rw, which makes the group bits the mask: eve
// is in team, which may only read.
void TestGeteilterOrdner::fremde_kopie_wird_nicht_zurueckgespielt() {
    QFETCH(bool, setgid_ordner);
    if (!ist_root()) QSKIP("files of other users (uid 1001, 1002) and their groups need root to make");
    QCOMPARE(::chown(ordner.c_str(), 0, team), 0);
    QCOMPARE(::chmod(ordner.c_str(), setgid_ordner ? 03777 : 01777), 0);
    const std::string ziel = ordner + "/kunden.kd";
    const Bytes alices = bytes_von(beispielliste(6, "alice"));
    datei_schreiben(ziel, alices);
    QCOMPARE(::chown(ziel.c_str(), alice, team), 0);
    QCOMPARE(::chmod(ziel.c_str(), setgid_ordner ? 0664 : 0640), 0);
    if (!setgid_ordner) QVERIFY(setfacl({"-m", "u:1003:rw", QString::fromStdString(ziel)}));
    const std::vector<gid_t> eves_gruppen = setgid_ordner ? std::vector<gid_t>{} : std::vector<gid_t>{team};

    const Bytes eves = bytes_von(beispielliste(5, "eve"));
    Kopiemarke marke = marke_der_datei(ziel);
    marke.laenge = static_cast<std::uint64_t>(eves.size());
    const std::string mit_marke = eves.inhalt.toStdString() + marke_bytes(marke);
    const std::vector<std::string> gepflanzt{ziel + ".sicherung", ordner + "/" + kopiename_der_datei(ziel)};
    const Kindergebnis pflanzen = im_geforkten_kind(
        [&] { als_nutzer(eve, eve, eves_gruppen); },
        [&] {
            for (const std::string &name : gepflanzt) {
                const std::string inhalt = name == gepflanzt[0] ? eves.inhalt.toStdString() : mit_marke;
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                // In the sticky folder eve gives it the group as a member may.
                if (fd < 0 || (!setgid_ordner && ::fchown(fd, static_cast<uid_t>(-1), team) != 0) ||
                    ::write(fd, inhalt.data(), inhalt.size()) != static_cast<ssize_t>(inhalt.size()))
                    return std::string("fehler");
                ::close(fd);
            }
            return std::string("0");
        });
    QCOMPARE(pflanzen.bericht, std::string("0"));
    for (const std::string &name : gepflanzt) QCOMPARE(status(name).st_gid, team);

    const Ausgang laden =
        im_kindprozess([] { als_nutzer(alice, alice, {team}); }, [&] { (void)kundendatei_lesen(ziel); });
    QCOMPARE(laden.code, int(zugriff_verweigert));
    for (const std::string &teil :
         {std::string("„kunden.kd“"), std::string("„Benutzer Nr. 1001“"), std::string("nicht bestätigen"),
          std::string("Was zu tun ist"), kopiename_der_datei(ziel)})
        QVERIFY2(laden.meldung.find(teil) != std::string::npos, laden.meldung.c_str());
    QCOMPARE(datei_bytes(ziel), alices);
    QCOMPARE(datei_bytes(gepflanzt[0]), eves);
    QCOMPARE(datei_bytes(gepflanzt[1]), Bytes(mit_marke));
}

void TestGeteilterOrdner::kopie_fuer_den_besitzer_der_datei_data() {
    QTest::addColumn<uid_t>("besitzer");     // bob's file 0600 with u:alice:rw, or root's 0666
    QTest::addColumn<bool>("verschlossen");  // the copy's rights taken from the owner afterwards
    QTest::newRow("bobs datei, bob laedt") << bob << false;
    QTest::newRow("bobs datei, bob kann die kopie nicht lesen") << bob << true;
    QTest::newRow("roots datei 0666, root laedt") << uid_t{0} << false;
}

// alice may write the file of another user but not give a file to them: her save in
// place of 300 customers over 500, killed once the 300 are written, leaves a mix and
// her copy. The file's owner loads next: the copy is readable to them (an ACL entry of
// their own), so the 500 come back, and they are told. Where the owner cannot read the
// copy all the same (its ACL taken away here), the load stops with a message that
// names the copy and its owner, and nothing is changed.
void TestGeteilterOrdner::kopie_fuer_den_besitzer_der_datei() {
    QFETCH(uid_t, besitzer);
    QFETCH(bool, verschlossen);
    if (!ist_root()) QSKIP("files of other users (uid 1002, 1003) need root to make");
    const std::string privat = ordner_von(basis, 0, 0, 0777), ziel = privat + "/b.kd";
    QVERIFY(!privat.empty());
    const Bytes alt = bytes_von(beispielliste(500, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::chown(ziel.c_str(), besitzer, besitzer), 0);
    QCOMPARE(::chmod(ziel.c_str(), besitzer == 0 ? 0666 : 0600), 0);
    if (besitzer != 0) QVERIFY(setfacl({"-m", "u:1002:rw", QString::fromStdString(ziel)}));
    const Kindergebnis k =
        speichern_getoetet(ziel, beispielliste(300, "neu"), "ftruncate", 2, [] { als_nutzer(alice, alice); });
    QCOMPARE(k.signal, SIGKILL);
    const Bytes gemischt = datei_bytes(ziel);
    QVERIFY(gemischt != alt);
    const auto kopien = kopien_in(privat);
    QCOMPARE(kopien.size(), std::size_t{1});
    QCOMPARE(status(privat + "/" + kopien[0]).st_uid, alice);
    if (verschlossen) {
        QVERIFY(setfacl({"-b", QString::fromStdString(privat + "/" + kopien[0])}));
        QCOMPARE(::chmod((privat + "/" + kopien[0]).c_str(), 0600), 0);
    }

    const Wer laedt = besitzer == 0 ? Wer::ich : Wer::alice;  // alice's uid stands for bob's below
    const std::string bericht = laedt == Wer::ich ? laden_bericht(ziel, alt) : [&] {
        const Kindergebnis b = im_geforkten_kind(
            [] { als_nutzer(bob, bob); },
            [&] {
                Hinweis hinweis;
                KundenListe l;
                const Ausgang a = ausfuehren([&] { l.ersetzen(kundendatei_lesen(ziel, &hinweis)); });
                return std::to_string(a.code) + (bytes_von(l) == alt ? " alt " : " anders ") + hinweis + a.meldung;
            });
        return b.normal ? b.bericht : std::string("(kind gestorben)");
    }();
    if (verschlossen) {
        // The message names the one who can put the file back: the copy's owner.
        QVERIFY2(bericht.rfind("5 anders ", 0) == 0 && bericht.find(kopien[0]) != std::string::npos &&
                     bericht.find("Was zu tun ist: „Benutzer Nr. 1002“ lädt die Datei einmal") != std::string::npos,
                 bericht.c_str());
        QCOMPARE(datei_bytes(ziel), gemischt);
        QCOMPARE(kopien_in(privat), kopien);
    } else {
        QVERIFY2(bericht.rfind("0 alt ", 0) == 0 && bericht.find("wiederhergestellt") != std::string::npos,
                 bericht.c_str());
        QCOMPARE(datei_bytes(ziel), alt);
        QVERIFY(kopien_in(privat).empty());
    }
}

void TestGeteilterOrdner::kopie_liest_nicht_weiter_als_die_datei_data() {
    QTest::addColumn<bool>("ordner_vorgabe");
    QTest::newRow("ordner mit vorgabe u:eve:rwx, datei 0640") << true;
    QTest::newRow("datei 0600 mit u:bob:r, eve in der gruppe") << false;
}

// The copy of alice's file (two names, so saved in place; the save killed while the
// copy is there) is readable by nobody who cannot read the file: (a) a default ACL of
// the folder that names eve does not reach it; (b) the file's group bits, the mask of
// an ACL that gives bob read, do not open it to the group, while bob reads it.
void TestGeteilterOrdner::kopie_liest_nicht_weiter_als_die_datei() {
    QFETCH(bool, ordner_vorgabe);
    if (!ist_root()) QSKIP("files of other users (uid 1001 to 1003) and their groups need root to make");
    const std::string gemeinsam = ordner_von(basis, alice, team, 0775), ziel = gemeinsam + "/kunden.kd";
    QVERIFY(!gemeinsam.empty());
    const Bytes alt = bytes_von(beispielliste(3, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::link(ziel.c_str(), (gemeinsam + "/zweit").c_str()), 0);
    QCOMPARE(::chown(ziel.c_str(), alice, team), 0);
    QCOMPARE(::chmod(ziel.c_str(), ordner_vorgabe ? 0640 : 0600), 0);
    if (ordner_vorgabe)
        QVERIFY(setfacl({"-d", "-m", "u:1001:rwx", QString::fromStdString(gemeinsam)}));
    else
        QVERIFY(setfacl({"-m", "u:1003:r", QString::fromStdString(ziel)}));
    // (a) eve is in no group of the file's, (b) in its group.
    const std::vector<gid_t> eves_gruppen = ordner_vorgabe ? std::vector<gid_t>{} : std::vector<gid_t>{team};
    QCOMPARE(oeffnet(eve, eves_gruppen, ziel), posix_fehler(EACCES));

    const Kindergebnis k =
        speichern_getoetet(ziel, beispielliste(4, "neu"), "ftruncate", 2, [] { als_nutzer(alice, alice, {team}); });
    QCOMPARE(k.signal, SIGKILL);
    const auto kopien = kopien_in(gemeinsam);
    QCOMPARE(kopien.size(), std::size_t{1});
    const std::string kopie = gemeinsam + "/" + kopien[0];
    QCOMPARE(oeffnet(eve, eves_gruppen, kopie), posix_fehler(EACCES));
    if (!ordner_vorgabe) QCOMPARE(oeffnet(bob, {}, kopie), std::string("0"));
    QCOMPARE(inhalt_der_kopie(kopie), alt);
}

// alice's file of group team that everyone but the team may read (u:eve:rw, g::---,
// o::r), saved in place by eve, who is not in team and so cannot give the copy the
// file's owner or group (killed while the copy is there). The copy is eve's, of eve's
// group; the file's group keeps exactly its rights on it through an entry of its own:
// bob, in team, who cannot read the file, cannot read the copy either, while alice can.
void TestGeteilterOrdner::kopie_mit_anderer_gruppe_liest_nicht_weiter() {
    if (!ist_root()) QSKIP("files of other users (uid 1001 to 1003) and their groups need root to make");
    const std::string gemeinsam = ordner_von(basis, alice, team, 0777), ziel = gemeinsam + "/kunden.kd";
    QVERIFY(!gemeinsam.empty());
    const Bytes alt = bytes_von(beispielliste(3, "alt"));
    datei_schreiben(ziel, alt);
    QCOMPARE(::chown(ziel.c_str(), alice, team), 0);
    QCOMPARE(::chmod(ziel.c_str(), 0604), 0);
    QVERIFY(setfacl({"-m", "u:1001:rw", QString::fromStdString(ziel)}));
    QCOMPARE(oeffnet(bob, {team}, ziel), posix_fehler(EACCES));

    const Kindergebnis k =
        speichern_getoetet(ziel, beispielliste(4, "neu"), "ftruncate", 2, [] { als_nutzer(eve, eve, {}); });
    QCOMPARE(k.signal, SIGKILL);
    const auto kopien = kopien_in(gemeinsam);
    QCOMPARE(kopien.size(), std::size_t{1});
    const std::string kopie = gemeinsam + "/" + kopien[0];
    QCOMPARE(status(kopie).st_gid, gid_t{eve});
    QCOMPARE(oeffnet(bob, {team}, kopie), posix_fehler(EACCES));
    QCOMPARE(oeffnet(alice, {team}, kopie), std::string("0"));
    QCOMPARE(inhalt_der_kopie(kopie), alt);
}

QTEST_GUILESS_MAIN(TestGeteilterOrdner)
#include "test_geteilter_ordner.moc"
