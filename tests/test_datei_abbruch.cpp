// A save killed right before any one of its system calls, and what the next load and
// save make of it; two copies of the program at the same file.
//
// The kill is made through the seam of storage/linux/systemaufrufe.h: the save runs in
// a forked child (the support header's), which sends itself SIGKILL right before the
// call, so that nothing of the program runs after it, as when the user kills it or the
// machine stops. That works as root and as an ordinary user alike. Locks of another copy
// of the program are taken by the test itself on a descriptor of its own: open file
// description locks conflict between descriptions, also within one process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "kopiehilfe.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

namespace {

// The ways a save can take: replacing the file, writing in place (the file has a
// second hard link), writing in place where the file system has no unnamed files, and
// making a new file.
enum class Weg { ersetzen, an_ort_und_stelle, an_ort_und_stelle_benannt, neu };
constexpr Weg alle_wege[] = {Weg::ersetzen, Weg::an_ort_und_stelle, Weg::an_ort_und_stelle_benannt, Weg::neu};

const char *name_von(Weg w) {
    switch (w) {
        case Weg::ersetzen: return "ersetzen";
        case Weg::an_ort_und_stelle: return "an ort und stelle";
        case Weg::an_ort_und_stelle_benannt: return "an ort und stelle, ohne O_TMPFILE";
        case Weg::neu: return "neue datei";
    }
    return "?";
}

// Seven old customers, three new ones: a file cut too late or written only in part
// shows as a mix of both.
const Bytes alt = bytes_von(beispielliste(7, "alt"));
const KundenListe neu = beispielliste(3, "neu");
const KundenListe dritte = beispielliste(5, "dritt");

struct Aufbau {
    std::string ordner, ziel;
    std::vector<std::string> namen;  // what the folder holds besides leftovers
};

Aufbau aufbauen(Weg weg, const std::string &ordner) {
    Aufbau a{ordner, ordner + "/kunden", {}};
    if (weg != Weg::neu) {
        datei_schreiben(a.ziel, alt);
        a.namen.push_back("kunden");
    }
    if (weg == Weg::an_ort_und_stelle || weg == Weg::an_ort_und_stelle_benannt) {
        ::link(a.ziel.c_str(), (ordner + "/zweit").c_str());
        a.namen.push_back("zweit");
    }
    return a;
}

// The seam for a way: the one without unnamed files is refused them.
int wie_das_dateisystem(Weg weg, std::string_view aufruf) {
    return weg == Weg::an_ort_und_stelle_benannt && aufruf == "open_tmpfile" ? EOPNOTSUPP : 0;
}

std::vector<std::string> aufrufe_des_speicherns(Weg weg, const std::string &ordner) {
    QDir().mkpath(QString::fromStdString(ordner));
    const Aufbau a = aufbauen(weg, ordner);
    std::vector<std::string> aufrufe;
    sys::stoerung_setzen([&](std::string_view aufruf) {
        aufrufe.emplace_back(aufruf);
        return wie_das_dateisystem(weg, aufruf);
    });
    kundendatei_schreiben(a.ziel, neu);
    sys::stoerung_setzen({});
    return aufrufe;
}

// Runs the save in a child that kills itself right before the `nummer`-th call.
Kindergebnis speichern_und_toeten(Weg weg, const std::string &ziel, const KundenListe &liste,
                                  const std::function<bool(int nummer, std::string_view aufruf)> &toeten) {
    return im_geforkten_kind(
        [&] {
            sys::stoerung_setzen([weg, &toeten, zaehler = 0](std::string_view aufruf) mutable {
                if (toeten(++zaehler, aufruf)) ::kill(::getpid(), SIGKILL);
                return wie_das_dateisystem(weg, aufruf);
            });
        },
        [&] {
            kundendatei_schreiben(ziel, liste);
            return std::string("fertig");
        });
}

// An open file description lock on the whole file, as another copy of the program
// holds it while it saves (F_WRLCK) or loads (F_RDLCK).
struct FremdeSperre {
    int fd = -1;
    FremdeSperre(const std::string &pfad, short art) {
        fd = ::open(pfad.c_str(), art == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock f {};
        f.l_type = art;
        f.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &f) != 0) qFatal("no lock on %s", pfad.c_str());
    }
    // Let go for every descriptor of the description: a child forked meanwhile shares it.
    ~FremdeSperre() {
        struct flock f {};
        f.l_type = F_UNLCK;
        f.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &f);
        ::close(fd);
    }
};

// Whether some process waits for a lock on `pfad`: the kernel lists each waiter
// under the lock it waits for, marked "->" and named by device and inode.
bool jemand_wartet_auf_sperre(const std::string &pfad) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) return false;
    char kennung[64];
    std::snprintf(kennung, sizeof kennung, " %02x:%02x:%llu ", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream sperren("/proc/locks");
    for (std::string zeile; std::getline(sperren, zeile);)
        if (zeile.find("->") != std::string::npos && (zeile + ' ').find(kennung) != std::string::npos) return true;
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Weg)

class TestDateiAbbruch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void getoetet_vor_jedem_aufruf_data();
    void getoetet_vor_jedem_aufruf();
    void kopie_wird_geladen_wo_die_datei_nicht_beschrieben_werden_darf();
    void kopie_bleibt_wo_der_ordner_nichts_loeschen_laesst();
    void set_id_bits_vor_dem_neuen_inhalt_weg_data();
    void set_id_bits_vor_dem_neuen_inhalt_weg();
    void reste_getoeteter_speichern_verschwinden();
    void laden_wartet_auf_speichern_data();
    void laden_wartet_auf_speichern();
    void gesperrt_bleibt_alles_wie_es_war_data();
    void gesperrt_bleibt_alles_wie_es_war();
    void zwei_speichern_zugleich();
    void ersetzt_waehrend_ein_zweites_speichern_wartet();
    void aufraeumen_nimmt_keine_laufende_temp_datei();
    void platte_voll_beim_zuruecklegen_data();
    void platte_voll_beim_zuruecklegen();
    void eigene_sicherung_wird_nicht_genommen_data();
    void eigene_sicherung_wird_nicht_genommen();
    void veraltete_kopie_wird_nicht_zurueckgespielt();
    void lange_namen_teilen_keine_kopie();

    void cleanupTestCase();

private:
    QTemporaryDir temp;
    int getoetet = 0, zurueckgenommen = 0;
    int fallnummer = 0;
    std::string neuer_ordner() {
        const QString pfad = temp.filePath(QStringLiteral("fall-%1").arg(++fallnummer));
        QDir().mkpath(pfad);
        return pfad.toStdString();
    }
};

void TestDateiAbbruch::initTestCase() {
    QVERIFY(temp.isValid());
    // An ordinary user the test becomes may reach the files.
    QCOMPARE(::chmod(QFile::encodeName(temp.path()).constData(), 0755), 0);
    kundendatei_vorbereiten();
}

void TestDateiAbbruch::eigene_sicherung_wird_nicht_genommen_data() {
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<bool>("name_einer_kopie");  // else "<name>.sicherung"
    const QByteArray zwei = bytes_von(beispielliste(2, "letztes jahr")).inhalt;
    for (const bool kopie : {false, true}) {
        const char *wie = kopie ? "unter dem namen einer kopie" : "<name>.sicherung";
        QTest::addRow("zwei kunden, %s", wie) << zwei << kopie;
        QTest::addRow("100 bytes, %s", wie) << QByteArray(100, 'x') << kopie;
        QTest::addRow("leer, %s", wie) << QByteArray() << kopie;
    }
}

// The user's own backup beside the file, whatever it holds and even under the name the
// program's copy would have, is no copy of an interrupted save: the load gives the
// file's customers and tells of nothing, the save after it writes the file, and the
// backup stays as it was.
void TestDateiAbbruch::eigene_sicherung_wird_nicht_genommen() {
    QFETCH(QByteArray, inhalt);
    QFETCH(bool, name_einer_kopie);
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    const std::string sicherung =
        a.ordner + "/" + (name_einer_kopie ? kopiename_der_datei(a.ziel) : std::string("kunden.sicherung"));
    datei_schreiben(QString::fromStdString(sicherung), inhalt);
    Hinweis hinweis;
    KundenListe geladen;
    QCOMPARE(ausfuehren([&] { geladen.ersetzen(kundendatei_lesen(a.ziel, &hinweis)); }).code, 0);
    QCOMPARE(bytes_von(geladen), alt);
    QCOMPARE(QString::fromStdString(hinweis), QString());
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(a.ziel, neu, &hinweis); }).code, 0);
    QCOMPARE(datei_bytes(a.ziel), bytes_von(neu));
    QCOMPARE(QString::fromStdString(hinweis), QString());
    QCOMPARE(datei_bytes(sicherung), Bytes(inhalt));
}

// A save in place killed while its copy is there, and then the file replaced by
// another program (a new file renamed over it): the copy holds an older state than
// the file. The load gives the file as it is now, says why the copy was not put back,
// and leaves the copy for the user.
void TestDateiAbbruch::veraltete_kopie_wird_nicht_zurueckgespielt() {
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    QCOMPARE(speichern_getoetet(a.ziel, neu, "ftruncate", 2).signal, SIGKILL);
    const auto kopien = kopien_in(a.ordner);
    QCOMPARE(kopien.size(), std::size_t{1});
    const std::string ersatz = a.ordner + "/ersatz";
    datei_schreiben(ersatz, bytes_von(dritte));
    QCOMPARE(::rename(ersatz.c_str(), a.ziel.c_str()), 0);
    for (int mal = 0; mal < 2; ++mal) {  // and so each time, the copy unchanged
        Hinweis hinweis;
        KundenListe geladen;
        QCOMPARE(ausfuehren([&] { geladen.ersetzen(kundendatei_lesen(a.ziel, &hinweis)); }).code, 0);
        QCOMPARE(bytes_von(geladen), bytes_von(dritte));
        QVERIFY2(hinweis.find(kopien[0]) != std::string::npos && hinweis.find("ersetzt") != std::string::npos &&
                     hinweis.find("nicht zurückgespielt") != std::string::npos,
                 hinweis.c_str());
        QCOMPARE(datei_bytes(a.ziel), bytes_von(dritte));
        QCOMPARE(inhalt_der_kopie(a.ordner + "/" + kopien[0]), alt);
    }
}

// Two names too long for the copy's ending to follow them whole, alike up to where
// they are cut: the copy of the first, left by a killed save in place, is not the
// second's. The second loads as it is, telling of nothing; the first is put back.
void TestDateiAbbruch::lange_namen_teilen_keine_kopie() {
    const std::string ordner = neuer_ordner(), stamm = ordner + "/" + std::string(245, 'K');
    const std::string erste = stamm + "1.kd", zweite = stamm + "2.kd";
    datei_schreiben(erste, alt);
    QCOMPARE(::link(erste.c_str(), (ordner + "/zweit").c_str()), 0);
    datei_schreiben(zweite, bytes_von(dritte));
    QCOMPARE(speichern_getoetet(erste, neu, "ftruncate", 2).signal, SIGKILL);
    QCOMPARE(kopien_in(ordner).size(), std::size_t{1});
    const auto laden = [](const std::string &pfad, Hinweis &hinweis) {
        KundenListe l;
        const Ausgang a = ausfuehren([&] { l.ersetzen(kundendatei_lesen(pfad, &hinweis)); });
        return a.code == 0 ? bytes_von(l) : Bytes::keine_datei();
    };
    Hinweis hinweis;
    QCOMPARE(laden(zweite, hinweis), bytes_von(dritte));
    QCOMPARE(QString::fromStdString(hinweis), QString());
    QCOMPARE(datei_bytes(zweite), bytes_von(dritte));
    QCOMPARE(kopien_in(ordner).size(), std::size_t{1});
    QCOMPARE(laden(erste, hinweis), alt);
    QVERIFY2(hinweis.find("wiederhergestellt") != std::string::npos, hinweis.c_str());
    QVERIFY(kopien_in(ordner).empty());
}

void TestDateiAbbruch::cleanupTestCase() {
    qInfo("killed saves loaded: %d, of them put back from the copy: %d", getoetet, zurueckgenommen);
}

void TestDateiAbbruch::getoetet_vor_jedem_aufruf_data() {
    QTest::addColumn<Weg>("weg");
    QTest::addColumn<int>("nummer");
    for (const Weg weg : alle_wege) {
        const auto aufrufe = aufrufe_des_speicherns(weg, neuer_ordner());
        if (aufrufe.size() < 5) qFatal("the clean save \"%s\" made %zu calls", name_von(weg), aufrufe.size());
        for (std::size_t n = 1; n <= aufrufe.size(); ++n)
            QTest::addRow("%s, vor dem %zu. aufruf (%s)", name_von(weg), n, aufrufe[n - 1].c_str())
                << weg << static_cast<int>(n);
    }
}

// Killed right before any one call, a save leaves a file that loads as the whole old
// or the whole new list: where it was killed while writing in place, the load puts the
// old content back from the copy and says so. A copy that is there at all is whole.
// The next save leaves nothing but the file beside it.
void TestDateiAbbruch::getoetet_vor_jedem_aufruf() {
    QFETCH(Weg, weg);
    QFETCH(int, nummer);
    const Aufbau a = aufbauen(weg, neuer_ordner());
    const Kindergebnis k = speichern_und_toeten(weg, a.ziel, neu, [&](int n, std::string_view) { return n == nummer; });
    QCOMPARE(k.signal, SIGKILL);

    for (const std::string &kopie : kopien_in(a.ordner)) QCOMPARE(inhalt_der_kopie(a.ordner + "/" + kopie), alt);

    Hinweis hinweis;
    KundenListe geladen;
    const Ausgang laden = ausfuehren([&] { geladen.ersetzen(kundendatei_lesen(a.ziel, &hinweis)); });
    if (weg == Weg::neu && laden.code == datei_nicht_gefunden) {
        QVERIFY(!QFile::exists(QString::fromStdString(a.ziel)));  // killed before it had a name: no file
    } else {
        QCOMPARE(laden.code, 0);
        const Bytes ist = bytes_von(geladen);
        ++getoetet;
        if (!hinweis.empty()) {
            ++zurueckgenommen;
            QVERIFY2(hinweis.find("unterbrochen") != std::string::npos, hinweis.c_str());
            QCOMPARE(ist, alt);  // put back from the copy
        } else {
            QVERIFY2(ist == alt || ist == bytes_von(neu), "the file loads as neither the old nor the new list");
        }
        QCOMPARE(datei_bytes(a.ziel), ist);  // and the file holds what was loaded
        QVERIFY(kopien_in(a.ordner).empty());
    }

    sys::stoerung_setzen([weg](std::string_view aufruf) { return wie_das_dateisystem(weg, aufruf); });
    const Ausgang speichern = ausfuehren([&] { kundendatei_schreiben(a.ziel, dritte); });
    sys::stoerung_setzen({});
    QCOMPARE(speichern.code, 0);
    QCOMPARE(datei_bytes(a.ziel), bytes_von(dritte));
    std::vector<std::string> namen = a.namen;
    if (weg == Weg::neu) namen = {"kunden"};
    QCOMPARE(eintraege(a.ordner), namen);
}

// Who may not write the file still gets whole customers after such a kill: those of
// the copy, told so, and the file and the copy stay as they are for someone who may.
// As root the loading user is a child that takes uid 65534; as an ordinary user the
// file is made read-only.
void TestDateiAbbruch::kopie_wird_geladen_wo_die_datei_nicht_beschrieben_werden_darf() {
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    QCOMPARE(::chmod(a.ordner.c_str(), 0755), 0);
    QCOMPARE(::chmod(a.ziel.c_str(), 0644), 0);
    // Killed once the file holds the new customers' first record: a mix of both.
    const Bytes neu_bytes = bytes_von(neu);
    const Kindergebnis k = speichern_und_toeten(Weg::an_ort_und_stelle, a.ziel, neu, [&](int, std::string_view) {
        return datei_bytes(a.ziel).inhalt.startsWith(neu_bytes.inhalt.left(80));
    });
    QCOMPARE(k.signal, SIGKILL);
    const Bytes gemischt = datei_bytes(a.ziel);
    QVERIFY(gemischt != alt && gemischt != neu_bytes);
    const auto kopien = kopien_in(a.ordner);
    QCOMPARE(kopien.size(), std::size_t{1});
    if (::geteuid() != 0) QCOMPARE(::chmod(a.ziel.c_str(), 0444), 0);
    QCOMPARE(::chmod((a.ordner + "/" + kopien[0]).c_str(), 0644), 0);

    const Kindergebnis laden = im_geforkten_kind(als_gewoehnlicher_nutzer, [&] {
        Hinweis hinweis;
        const Ausgang e = ausfuehren([&] {
            KundenListe l;
            l.ersetzen(kundendatei_lesen(a.ziel, &hinweis));
            hinweis.append("\n").append(bytes_von(l).inhalt.toHex().toStdString());
        });
        return std::to_string(e.code) + "\n" + hinweis;
    });
    QVERIFY(laden.normal);
    QVERIFY2(laden.bericht.rfind("0\n", 0) == 0, laden.bericht.c_str());
    QVERIFY2(laden.bericht.find(kopien[0]) != std::string::npos, laden.bericht.c_str());  // names the copy
    QVERIFY(laden.bericht.find("Sicherungskopie") != std::string::npos);
    QCOMPARE(QByteArray::fromHex(QByteArray::fromStdString(laden.bericht.substr(laden.bericht.rfind('\n') + 1))),
             alt.inhalt);
    QCOMPARE(datei_bytes(a.ziel), gemischt);
    QCOMPARE(kopien_in(a.ordner), kopien);
}

// Who may write the file but not remove names from its folder still loads the whole
// old customers after such a kill: the file is put back from the copy, which stays, as
// the notice says. As root the loading user is a child that takes uid 65534 and the
// file is open to all; as an ordinary user the folder is made read-only.
void TestDateiAbbruch::kopie_bleibt_wo_der_ordner_nichts_loeschen_laesst() {
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    QCOMPARE(::chmod(a.ziel.c_str(), 0666), 0);
    const Kindergebnis k = speichern_und_toeten(Weg::an_ort_und_stelle, a.ziel, neu, [&](int, std::string_view) {
        return datei_bytes(a.ziel).inhalt.startsWith(bytes_von(neu).inhalt.left(80));
    });
    QCOMPARE(k.signal, SIGKILL);
    const auto kopien = kopien_in(a.ordner);
    QCOMPARE(kopien.size(), std::size_t{1});
    QCOMPARE(::chmod((a.ordner + "/" + kopien[0]).c_str(), 0644), 0);
    QCOMPARE(::chmod(a.ordner.c_str(), 0555), 0);
    const Kindergebnis laden = im_geforkten_kind(als_gewoehnlicher_nutzer, [&] {
        Hinweis hinweis;
        KundenListe l;
        const Ausgang e = ausfuehren([&] { l.ersetzen(kundendatei_lesen(a.ziel, &hinweis)); });
        return std::to_string(e.code) + (bytes_von(l) == alt ? " alt " : " anders ") + hinweis;
    });
    ::chmod(a.ordner.c_str(), 0755);
    QVERIFY(laden.normal);
    QVERIFY2(laden.bericht.rfind("0 alt ", 0) == 0, laden.bericht.c_str());
    QVERIFY2(laden.bericht.find("nicht entfernt") != std::string::npos, laden.bericht.c_str());
    QCOMPARE(datei_bytes(a.ziel), alt);
    QCOMPARE(kopien_in(a.ordner), kopien);
}

void TestDateiAbbruch::set_id_bits_vor_dem_neuen_inhalt_weg_data() {
    QTest::addColumn<mode_t>("rechte");
    QTest::newRow("set-user-ID und set-group-ID") << mode_t{06755};
    QTest::newRow("set-user-ID") << mode_t{04750};
    QTest::newRow("sticky") << mode_t{01644};
}

// A file written in place loses set-user-ID, set-group-ID and sticky before the first
// byte of new content is in it: a save killed right after that must not leave a
// set-user-ID program of content nobody checked. The user's own file, so any user may
// set the bits.
void TestDateiAbbruch::set_id_bits_vor_dem_neuen_inhalt_weg() {
    QFETCH(mode_t, rechte);
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    QCOMPARE(::chmod(a.ziel.c_str(), rechte), 0);
    struct stat st {};
    ::stat(a.ziel.c_str(), &st);
    if ((st.st_mode & 07777) != rechte) QSKIP("this user may not set these bits on the test's files");
    const QByteArray erster = bytes_von(neu).inhalt.left(80);
    const Kindergebnis k = speichern_und_toeten(Weg::an_ort_und_stelle, a.ziel, neu, [&](int, std::string_view) {
        return datei_bytes(a.ziel).inhalt.startsWith(erster);
    });
    QCOMPARE(k.signal, SIGKILL);
    ::stat(a.ziel.c_str(), &st);
    QCOMPARE(st.st_mode & 07777, rechte & 0777);
}

// A save killed between giving its new file a hidden name and renaming it over the
// target leaves that file, complete; the next save in the folder removes it. The
// temporary file of a save that is still running (it holds it locked) stays.
void TestDateiAbbruch::reste_getoeteter_speichern_verschwinden() {
    const Aufbau a = aufbauen(Weg::ersetzen, neuer_ordner());
    const Kindergebnis k = speichern_und_toeten(Weg::ersetzen, a.ziel, neu,
                                                [](int, std::string_view aufruf) { return aufruf == "renameat"; });
    QCOMPARE(k.signal, SIGKILL);
    const auto nach_dem_abbruch = eintraege(a.ordner);
    QCOMPARE(nach_dem_abbruch.size(), std::size_t{2});  // the file and the hidden one
    QCOMPARE(datei_bytes(a.ziel), alt);

    const std::string laufend = a.ordner + "/.kunden-0123456789abcdef.tmp";
    datei_schreiben(laufend, bytes_von(beispielliste(1, "laufend")));
    const FremdeSperre sperre(laufend, F_WRLCK);

    kundendatei_schreiben(a.ziel, dritte);
    QCOMPARE(datei_bytes(a.ziel), bytes_von(dritte));
    QCOMPARE(eintraege(a.ordner), (std::vector<std::string>{".kunden-0123456789abcdef.tmp", "kunden"}));
}

void TestDateiAbbruch::laden_wartet_auf_speichern_data() {
    QTest::addColumn<bool>("laden");  // false: a second save waits as well
    QTest::newRow("laden") << true;
    QTest::newRow("speichern an ort und stelle") << false;
}

// While another copy of the program saves the file in place (it holds the exclusive
// lock), a load or a second save waits, and then goes on with the file as that save
// left it. The other copy lets go once the kernel shows the child waiting for the
// lock, however long the child takes to get there on a busy machine.
void TestDateiAbbruch::laden_wartet_auf_speichern() {
    QFETCH(bool, laden);
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    auto sperre = std::make_unique<FremdeSperre>(a.ziel, F_WRLCK);
    Kindprozess wartender(keine_vorbereitung, [&] {
        const Ausgang e = ausfuehren([&] {
            if (laden) {
                KundenListe l;
                l.ersetzen(kundendatei_lesen(a.ziel));
                if (!(bytes_von(l) == alt)) throw std::runtime_error("not the old list");
            } else {
                kundendatei_schreiben(a.ziel, neu);
            }
        });
        return std::to_string(e.code) + " " + e.meldung;
    });
    QTRY_VERIFY_WITH_TIMEOUT(jemand_wartet_auf_sperre(a.ziel), 60'000);
    sperre.reset();  // the other copy's save ends
    const Kindergebnis k = wartender.abwarten();
    QVERIFY(k.normal);
    QCOMPARE(QString::fromStdString(k.bericht), QStringLiteral("0 "));
    QCOMPARE(datei_bytes(a.ziel), laden ? alt : bytes_von(neu));
}

void TestDateiAbbruch::gesperrt_bleibt_alles_wie_es_war_data() {
    QTest::addColumn<bool>("laden");
    QTest::addColumn<short>("art");  // the lock the other copy holds
    QTest::newRow("laden, anderer speichert") << true << short{F_WRLCK};
    QTest::newRow("speichern an ort und stelle, anderer laedt") << false << short{F_RDLCK};
}

// A lock that is not given within a few seconds ends the command with a message that
// says why: another program holds the file, which no number of tries soon after
// changes. Nothing has changed: the file, its folder, the list.
void TestDateiAbbruch::gesperrt_bleibt_alles_wie_es_war() {
    QFETCH(bool, laden);
    QFETCH(short, art);
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    const FremdeSperre sperre(a.ziel, art);
    const Ausgang e = ausfuehren([&] {
        if (laden)
            (void)kundendatei_lesen(a.ziel);
        else
            kundendatei_schreiben(a.ziel, neu);
    });
    QCOMPARE(e.code, int{datei_in_benutzung});
    QVERIFY2(e.meldung.find("anderes Programm hält die Datei gesperrt") != std::string::npos, e.meldung.c_str());
    QVERIFY2(e.meldung.find("gleich noch einmal") == std::string::npos, e.meldung.c_str());
    QCOMPARE(datei_bytes(a.ziel), alt);
    QCOMPARE(eintraege(a.ordner), a.namen);
}

// Two copies of the program saving the same file in place at the same time run one
// after the other: the file ends as the whole list of one of them, every time.
void TestDateiAbbruch::zwei_speichern_zugleich() {
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    const KundenListe erste = beispielliste(20000, "erst"), zweite = beispielliste(12000, "zweit");
    int gemischt = 0;
    for (int runde = 0; runde < 20; ++runde) {
        Kindprozess andere(keine_vorbereitung, [&] {
            return std::to_string(ausfuehren([&] { kundendatei_schreiben(a.ziel, zweite); }).code);
        });
        const Ausgang e = ausfuehren([&] { kundendatei_schreiben(a.ziel, erste); });
        const Kindergebnis k = andere.abwarten();
        QCOMPARE(e.code, 0);
        QVERIFY(k.normal);
        QCOMPARE(k.bericht, std::string("0"));
        const Bytes ist = datei_bytes(a.ziel);
        if (ist != bytes_von(erste) && ist != bytes_von(zweite)) ++gemischt;
    }
    QCOMPARE(gemischt, 0);
    QCOMPARE(eintraege(a.ordner), a.namen);
}

// A save by replacement (the other copy of the program, in a child) is slowed at its
// sync through the seam until the kernel shows the test's own save waiting for a lock
// on the file; meanwhile the file gets a second name, so that the test's own save
// must write in place, and waits for the other one's lock. When that lock is
// let go, the other save has put a new file under the name: the waiting save must
// write into that one, not into the old file it had opened, which no name but the
// second one names any more. It reported success, so the name holds its customers.
void TestDateiAbbruch::ersetzt_waehrend_ein_zweites_speichern_wartet() {
    const Aufbau a = aufbauen(Weg::ersetzen, neuer_ordner());
    int signal[2];
    QCOMPARE(::pipe(signal), 0);
    Kindprozess ersetzender(
        [&] {
            ::close(signal[0]);
            sys::stoerung_setzen([&, gebremst = false](std::string_view aufruf) mutable {
                if (aufruf == "fsync" && !gebremst) {
                    gebremst = true;
                    (void)::write(signal[1], "s", 1);
                    // A save that never waits finds the file replaced under it and
                    // fails the checks below, after this much time.
                    for (int i = 0; i < 3000 && !jemand_wartet_auf_sperre(a.ziel); ++i) ::usleep(10'000);
                }
                return 0;
            });
        },
        [&] { return std::to_string(ausfuehren([&] { kundendatei_schreiben(a.ziel, neu); }).code); });
    ::close(signal[1]);
    char zeichen = 0;
    QCOMPARE(::read(signal[0], &zeichen, 1), ssize_t{1});  // the other save is at its sync
    ::close(signal[0]);
    const std::string zweit = a.ordner + "/zweit";
    QCOMPARE(::link(a.ziel.c_str(), zweit.c_str()), 0);
    const Ausgang e = ausfuehren([&] { kundendatei_schreiben(a.ziel, dritte); });
    const Kindergebnis k = ersetzender.abwarten();
    QVERIFY(k.normal);
    QCOMPARE(k.bericht, std::string("0"));
    QCOMPARE(e.code, 0);
    QCOMPARE(datei_bytes(a.ziel), bytes_von(dritte));
    QCOMPARE(datei_bytes(zweit), alt);  // the old file, replaced under the first name
    QCOMPARE(eintraege(a.ordner), (std::vector<std::string>{"kunden", "zweit"}));
}

// Where the file system has no unnamed files, a save's temporary file has a name
// from its creation on, and is locked a moment later. The seam runs a second save in
// the same folder in exactly that moment; its cleanup of leftovers must not take the
// first one's file, and the first save ends as if nothing had happened.
void TestDateiAbbruch::aufraeumen_nimmt_keine_laufende_temp_datei() {
    const std::string ordner = neuer_ordner(), erste = ordner + "/erste", zweite = ordner + "/zweite";
    bool dazwischen = false;
    sys::stoerung_setzen([&](std::string_view aufruf) {
        if (aufruf == "open_tmpfile") return EOPNOTSUPP;
        if (aufruf == "sperre" && !dazwischen) {
            dazwischen = true;
            kundendatei_schreiben(zweite, dritte);
        }
        return 0;
    });
    const Ausgang e = ausfuehren([&] { kundendatei_schreiben(erste, neu); });
    sys::stoerung_setzen({});
    QVERIFY(dazwischen);
    QCOMPARE(e.code, 0);
    QCOMPARE(datei_bytes(erste), bytes_von(neu));
    QCOMPARE(datei_bytes(zweite), bytes_von(dritte));
    QCOMPARE(eintraege(ordner), (std::vector<std::string>{"erste", "zweite"}));
}

void TestDateiAbbruch::platte_voll_beim_zuruecklegen_data() {
    QTest::addColumn<rlim_t>("grenze");  // the largest file the loading child may write
    QTest::addColumn<int>("fallocate");  // the errno the seam gives fallocate, 0: none
    QTest::addColumn<bool>("zurueckgelegt");
    QTest::newRow("kein byte mehr") << rlim_t{240} << 0 << false;
    QTest::newRow("mitten in einem datensatz") << rlim_t{300} << 0 << false;
    QTest::newRow("ein byte zu wenig") << rlim_t{559} << 0 << false;
    QTest::newRow("passt genau") << rlim_t{560} << 0 << true;
    // A disk without free blocks says so when the room is asked for ahead.
    QTest::newRow("keine freien bloecke (ENOSPC)") << RLIM_INFINITY << ENOSPC << false;
    // A file system that promises no room ahead: the file grows first, up to the limit.
    QTest::newRow("ohne fallocate, mitten in einem datensatz") << rlim_t{300} << EOPNOTSUPP << false;
    QTest::newRow("ohne fallocate, passt genau") << rlim_t{560} << EOPNOTSUPP << true;
}

// A save in place of 3 customers over 7, killed once the file holds the 3 and before
// its copy went: putting the 7 back makes the file grow, and the disk is full (a file
// size limit in the loading child, which gives EFBIG; a disk without free blocks,
// whose ENOSPC the seam gives).
// The load then gives the 7 from the copy and says why; the file is left as it was,
// whole records, and the copy stays, so that a load with room puts the 7 back.
void TestDateiAbbruch::platte_voll_beim_zuruecklegen() {
    QFETCH(rlim_t, grenze);
    QFETCH(int, fallocate);
    QFETCH(bool, zurueckgelegt);
    const Aufbau a = aufbauen(Weg::an_ort_und_stelle, neuer_ordner());
    const Kindergebnis k = speichern_und_toeten(Weg::an_ort_und_stelle, a.ziel, neu,
                                                [](int, std::string_view aufruf) { return aufruf == "unlinkat"; });
    QCOMPARE(k.signal, SIGKILL);
    QCOMPARE(datei_bytes(a.ziel), bytes_von(neu));
    const auto kopien = kopien_in(a.ordner);
    QCOMPARE(kopien.size(), std::size_t{1});

    const Kindergebnis laden = im_geforkten_kind(
        [grenze, fallocate] {
            const rlimit r{grenze, grenze};
            ::setrlimit(RLIMIT_FSIZE, &r);
            sys::stoerung_setzen(
                [fallocate](std::string_view aufruf) { return aufruf == "fallocate" ? fallocate : 0; });
        },
        [&] {
            Hinweis hinweis;
            KundenListe l;
            const Ausgang e = ausfuehren([&] { l.ersetzen(kundendatei_lesen(a.ziel, &hinweis)); });
            return std::to_string(e.code) + (bytes_von(l) == alt ? " alt " : " anders ") + e.meldung + hinweis;
        });
    QVERIFY(laden.normal);
    QVERIFY2(laden.bericht.rfind("0 alt ", 0) == 0, laden.bericht.c_str());
    if (zurueckgelegt) {
        QVERIFY2(laden.bericht.find("wiederhergestellt worden") != std::string::npos, laden.bericht.c_str());
        QCOMPARE(datei_bytes(a.ziel), alt);
        QCOMPARE(kopien_in(a.ordner), std::vector<std::string>{});
        return;
    }
    QVERIFY2(laden.bericht.find("zu wenig Speicherplatz") != std::string::npos, laden.bericht.c_str());
    QVERIFY2(laden.bericht.find(kopien.front()) != std::string::npos, laden.bericht.c_str());
    QCOMPARE(datei_bytes(a.ziel), bytes_von(neu));
    QCOMPARE(kopien_in(a.ordner), kopien);

    Hinweis hinweis;
    KundenListe l;
    l.ersetzen(kundendatei_lesen(a.ziel, &hinweis));
    QCOMPARE(bytes_von(l), alt);
    QCOMPARE(datei_bytes(a.ziel), alt);
    QCOMPARE(kopien_in(a.ordner), std::vector<std::string>{});
}

QTEST_GUILESS_MAIN(TestDateiAbbruch)
#include "test_datei_abbruch.moc"
