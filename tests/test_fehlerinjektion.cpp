// Every system call of a save and of a load failing, one at a time, with every error
// number it can meet, through the seam in storage/linux/systemaufrufe.h.
//
// The cases follow the code, not a list kept here: each operation is first run
// cleanly and the names of its calls recorded; then, for every n, it is run again
// with call n failing once (read and write also once interrupted by a signal, and
// once moving only part of what they were asked to). Whatever the code does next,
// the user must be left with a consistent outcome:
// - a save that fails leaves the target byte for byte as it was (or the new content
//   whole, where the failing call came after the new content was already in place),
//   and no temporary or backup file beside it; a save that reports success has
//   written the new content whole;
// - a load that fails leaves the window's list exactly as it was; one that succeeds
//   has loaded the file;
// - the message is the one the table gives for the error number, unless the failure
//   could be got round (a retry, another way to the same end) and the operation ended
//   as it ends without a fault.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <set>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/fehler.h"
#include "storage/linux/systemaufrufe.h"
#include "window/unit1.h"

namespace {

// The cases: a save to a new file, over an old one, over one that has a second hard
// link; a load of whole records, of a file whose size is not whole records, and of
// a pseudo-file whose partial record shows only when it has been read to its end.
enum class Fall {
    neue_datei,
    ueber_alte_datei,
    ueber_harten_verweis,
    ganze_datei_laden,
    teildatensatz_laden,
    pseudodatei_laden,
};
enum class Art { fehler, unterbrochen, kurz };

constexpr Fall alle_faelle[] = {Fall::neue_datei,        Fall::ueber_alte_datei,    Fall::ueber_harten_verweis,
                                Fall::ganze_datei_laden, Fall::teildatensatz_laden, Fall::pseudodatei_laden};

const char *name_von(Fall f) {
    switch (f) {
        case Fall::neue_datei: return "speichern neu";
        case Fall::ueber_alte_datei: return "speichern ueber alte";
        case Fall::ueber_harten_verweis: return "speichern ueber harten verweis";
        case Fall::ganze_datei_laden: return "laden ganz";
        case Fall::teildatensatz_laden: return "laden mit teildatensatz";
        case Fall::pseudodatei_laden: return "laden pseudodatei";
    }
    return "?";
}

bool ist_speichern(Fall f) {
    return f != Fall::ganze_datei_laden && f != Fall::teildatensatz_laden && f != Fall::pseudodatei_laden;
}

// A file that reports a size of 0 and holds 250 bytes, read in several calls to its
// end: the environment of a sleeping process, as /proc shows it (set up once).
std::string pseudodatei;

// The error numbers a file call meets: the disk (EIO, a full disk or quota), rights
// (EACCES, EPERM), the kernel's memory. EINTR is made separately, for every call but
// close.
struct Fehlernummer {
    int nummer;
    const char *name;
};
constexpr Fehlernummer fehlernummern[] = {{EIO, "EIO"},       {ENOSPC, "ENOSPC"}, {EDQUOT, "EDQUOT"},
                                          {EACCES, "EACCES"}, {EPERM, "EPERM"},   {ENOMEM, "ENOMEM"}};

// One case's files, made fresh in `ordner`.
struct Aufbau {
    std::string ziel;                  // the file saved or loaded
    Bytes alt = Bytes::keine_datei();  // its bytes before
    KundenListe neu;                   // what a save writes
    Bytes datei;                       // what a load reads
};

Aufbau aufbauen(Fall fall, const std::string &ordner) {
    Aufbau a;
    a.ziel = ordner + "/kunden";
    a.neu = beispielliste(3, "Neu");
    switch (fall) {
        case Fall::neue_datei: break;
        case Fall::ueber_alte_datei:
        case Fall::ueber_harten_verweis:
            a.alt = bytes_von(beispielliste(2, "Alt"));
            datei_schreiben(a.ziel, a.alt);
            ::chmod(a.ziel.c_str(), 0640);
            if (fall == Fall::ueber_harten_verweis) ::link(a.ziel.c_str(), (ordner + "/sicherung").c_str());
            break;
        case Fall::ganze_datei_laden: a.datei = bytes_von(beispielliste(3, "Datei")); break;
        case Fall::teildatensatz_laden:
            a.datei = bytes_von(beispielliste(3, "Datei")).inhalt + QByteArray(40, 't');
            break;
        case Fall::pseudodatei_laden:
            a.ziel = pseudodatei;
            a.datei = datei_bytes(a.ziel);
            break;
    }
    if (fall == Fall::ganze_datei_laden || fall == Fall::teildatensatz_laden) datei_schreiben(a.ziel, a.datei);
    if (!ist_speichern(fall)) a.alt = a.datei;
    return a;
}

QString text(const Ausgang &a) {
    return a.code == 0 ? QStringLiteral("success") : QStringLiteral("%1 \"%2\"").arg(a.code).arg(a.meldung.c_str());
}

// The list the window holds before each load.
KundenListe liste_vorher() { return beispielliste(2, "Fenster"); }

// Runs the case's operation: a save through the file layer as the window makes it
// (the look before its question, then the save), a load through the window, which
// takes the file's records only when the whole load succeeded. `liste` is the
// window's list afterwards.
Ausgang fall_ausfuehren(Fall fall, const Aufbau &a, KundenListe &liste) {
    return ausfuehren([&] {
        if (ist_speichern(fall)) {
            (void)kundendatei_vor_dem_speichern(a.ziel, nullptr);
            kundendatei_schreiben(a.ziel, a.neu);
        } else {
            TForm1 form(liste);
            form.array_laden(QFile::decodeName(QByteArray::fromStdString(a.ziel)));
        }
    });
}

// What a clean run of a case does.
struct SaubererLauf {
    std::vector<std::string> aufrufe;
    Ausgang ausgang;
    // Saves: the first call before which the target already held the new content
    // whole; a failure from there on may leave it so. Past the last call if never.
    int neu_ab = 0;
};

SaubererLauf sauber(Fall fall, const std::string &ordner) {
    QDir().mkpath(QString::fromStdString(ordner));
    const Aufbau a = aufbauen(fall, ordner);
    const Bytes neu = bytes_von(a.neu);
    SaubererLauf s;
    sys::stoerung_setzen([&](std::string_view aufruf) {
        s.aufrufe.emplace_back(aufruf);
        if (s.neu_ab == 0 && ist_speichern(fall) && datei_bytes(a.ziel) == neu)
            s.neu_ab = static_cast<int>(s.aufrufe.size());
        return 0;
    });
    KundenListe liste = liste_vorher();
    s.ausgang = fall_ausfuehren(fall, a, liste);
    sys::stoerung_setzen({});
    if (s.neu_ab == 0) s.neu_ab = static_cast<int>(s.aufrufe.size()) + 1;
    return s;
}

int faelle_gesamt = 0;
int faelle_speichern = 0;
int faelle_laden = 0;

}  // namespace

Q_DECLARE_METATYPE(Fall)
Q_DECLARE_METATYPE(Art)

class TestFehlerinjektion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void jeder_aufruf_scheitert_data();
    void jeder_aufruf_scheitert();

private:
    QTemporaryDir temp;
    int fallnummer = 0;
    pid_t schlaefer = -1;
};

void TestFehlerinjektion::initTestCase() {
    QVERIFY(temp.isValid());
    kundendatei_vorbereiten();

    schlaefer = schlaefer_mit_umgebung(250, "600");
    QVERIFY(schlaefer > 0);
    pseudodatei = "/proc/" + std::to_string(schlaefer) + "/environ";
    const Bytes umgebung = datei_bytes(pseudodatei);
    QVERIFY(!umgebung.fehlt);
    QCOMPARE(umgebung.size(), 250);
}

void TestFehlerinjektion::cleanup() {
    sys::stoerung_setzen({});
    sys::kuerzung_setzen({});
}

void TestFehlerinjektion::cleanupTestCase() {
    if (schlaefer > 0) {
        ::kill(schlaefer, SIGKILL);
        ::waitpid(schlaefer, nullptr, 0);
    }
    qInfo("fault injection: %d cases run (%d of saves, %d of loads)", faelle_gesamt, faelle_speichern, faelle_laden);
}

void TestFehlerinjektion::jeder_aufruf_scheitert_data() {
    QTest::addColumn<Fall>("fall");
    QTest::addColumn<int>("nummer");  // the call that fails, counted from 1
    QTest::addColumn<QString>("aufruf");
    QTest::addColumn<Art>("art");
    QTest::addColumn<int>("fehler");
    QTest::addColumn<QStringList>("sauber_aufrufe");
    QTest::addColumn<int>("sauber_code");
    QTest::addColumn<QString>("sauber_meldung");
    QTest::addColumn<int>("neu_ab");

    for (const Fall fall : alle_faelle) {
        const SaubererLauf s = sauber(fall, temp.filePath(QStringLiteral("sauber-%1").arg(int(fall))).toStdString());
        // The clean run itself must do what the case is about, or every row below
        // would test the wrong thing.
        const Ausgang erwartet = fall == Fall::teildatensatz_laden || fall == Fall::pseudodatei_laden
                                     ? Ausgang{100, "Versuch hinter dem Dateiende zu lesen"}
                                     : Ausgang{};
        if (!(s.ausgang == erwartet))
            qFatal("clean run of \"%s\" ended with %s", name_von(fall), qPrintable(text(s.ausgang)));
        if (s.aufrufe.empty()) qFatal("clean run of \"%s\" made no system call through the seam", name_von(fall));

        QStringList aufrufe;
        for (const std::string &a : s.aufrufe) aufrufe << QString::fromStdString(a);
        for (int n = 1; n <= static_cast<int>(s.aufrufe.size()); ++n) {
            const std::string &aufruf = s.aufrufe[static_cast<std::size_t>(n - 1)];
            const auto zeile = [&](Art art, int fehler, const char *fehlername) {
                QTest::addRow("%s, %d. %s, %s", name_von(fall), n, aufruf.c_str(), fehlername)
                    << fall << n << QString::fromStdString(aufruf) << art << fehler << aufrufe << s.ausgang.code
                    << QString::fromStdString(s.ausgang.meldung) << s.neu_ab;
            };
            for (const Fehlernummer &f : fehlernummern) zeile(Art::fehler, f.nummer, f.name);
            // A signal may interrupt any call but close (whose descriptor is gone
            // whatever it answers): a load waiting for a lease, a save for a lock.
            if (aufruf != "close") zeile(Art::unterbrochen, EINTR, "EINTR");
            if (aufruf == "read" || aufruf == "write") zeile(Art::kurz, 0, "kurz");
        }
    }
}

void TestFehlerinjektion::jeder_aufruf_scheitert() {
    QFETCH(Fall, fall);
    QFETCH(int, nummer);
    QFETCH(QString, aufruf);
    QFETCH(Art, art);
    QFETCH(int, fehler);
    QFETCH(QStringList, sauber_aufrufe);
    QFETCH(int, sauber_code);
    QFETCH(QString, sauber_meldung);
    QFETCH(int, neu_ab);
    ++faelle_gesamt;
    ++(ist_speichern(fall) ? faelle_speichern : faelle_laden);

    const std::string ordner = temp.filePath(QStringLiteral("fall-%1").arg(++fallnummer)).toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(ordner)));
    const Aufbau a = aufbauen(fall, ordner);
    const auto namen_vorher = eintraege(ordner);

    std::vector<std::string> aufrufe;
    sys::stoerung_setzen([&](std::string_view name) {
        aufrufe.emplace_back(name);
        return static_cast<int>(aufrufe.size()) == nummer && art != Art::kurz ? fehler : 0;
    });
    if (art == Art::kurz)
        sys::kuerzung_setzen([&](std::string_view, std::size_t anzahl) {
            return static_cast<int>(aufrufe.size()) == nummer ? anzahl / 2 : anzahl;
        });
    KundenListe liste = liste_vorher();
    const Ausgang ausgang = fall_ausfuehren(fall, a, liste);
    sys::stoerung_setzen({});
    sys::kuerzung_setzen({});

    // The code went the clean run's way up to the call that failed.
    QVERIFY2(static_cast<int>(aufrufe.size()) >= nummer, "the call to fail was never made");
    QCOMPARE(QString::fromStdString(aufrufe[static_cast<std::size_t>(nummer - 1)]), aufruf);

    const Ausgang ohne_fehler{sauber_code, sauber_meldung.toStdString()};
    const Bytes danach = datei_bytes(a.ziel);
    const Bytes neu = bytes_von(a.neu);
    // The state an operation that failed must leave, and the one it leaves without a fault.
    const bool wie_vorher = ist_speichern(fall) ? danach == a.alt : bytes_von(liste) == bytes_von(liste_vorher());
    const bool wie_ohne_fehler = ist_speichern(fall) ? danach == neu
                                 : sauber_code == 0  ? bytes_von(liste) == a.datei
                                                     : wie_vorher;

    if (art != Art::fehler) {
        // An interrupted or short transfer is carried on: nothing the user can tell.
        QCOMPARE(text(ausgang), text(ohne_fehler));
        QVERIFY2(wie_ohne_fehler, "the result differs from a run without the fault");
    } else {
        const EInOutError e = plattform::aus_errno(fehler);
        const Ausgang gemeldet{e.code(), e.what()};
        if (ausgang == gemeldet) {
            const bool schon_neu = ist_speichern(fall) && nummer >= neu_ab && danach == neu;
            QVERIFY2(wie_vorher || schon_neu,
                     ist_speichern(fall) ? "a failed save changed the file" : "a failed load changed the list");
        } else {
            // The fault did not reach the user: the operation must then have ended
            // as without it. A write, sync, cut or rename that failed may go unsaid
            // only where the new content was already in place or the code took
            // another way after it.
            QVERIFY2(ausgang == ohne_fehler, qPrintable(QStringLiteral("ended with %1, not with the message for "
                                                                       "the error number (%2) nor as without it (%3)")
                                                            .arg(text(ausgang), text(gemeldet), text(ohne_fehler))));
            QVERIFY2(wie_ohne_fehler, "the fault went unreported and the result differs from a run without it");
            std::vector<std::string> rest_sauber;
            for (int i = nummer; i < sauber_aufrufe.size(); ++i) rest_sauber.push_back(sauber_aufrufe[i].toStdString());
            const std::vector<std::string> rest(aufrufe.begin() + nummer, aufrufe.end());
            const bool anderer_weg = rest != rest_sauber;
            const bool darf_nicht_untergehen = aufruf == QLatin1String("write") || aufruf == QLatin1String("fsync") ||
                                               aufruf == QLatin1String("ftruncate") ||
                                               aufruf == QLatin1String("renameat") || aufruf == QLatin1String("linkat");
            QVERIFY2(!darf_nicht_untergehen || nummer >= neu_ab || anderer_weg,
                     "a failed write, sync, cut or rename was ignored");
        }
    }

    // Nothing is left beside the target: a load makes no file, a save only the target.
    // (Only where removing a file is what failed may that file stay.)
    const auto als_liste = [](const auto &namen) {
        QStringList l;
        for (const std::string &n : namen) l << QString::fromStdString(n);
        return l;
    };
    std::set<std::string> erwartet(namen_vorher.begin(), namen_vorher.end());
    if (!danach.fehlt && a.ziel == ordner + "/kunden") erwartet.insert("kunden");
    if (!(fehler != 0 && aufruf == QLatin1String("unlinkat")))
        QCOMPARE(als_liste(eintraege(ordner)), als_liste(erwartet));
    if (!ist_speichern(fall)) QCOMPARE(danach, a.alt);  // loading left the file as it was
}

QTEST_MAIN(TestFehlerinjektion)
#include "test_fehlerinjektion.moc"
