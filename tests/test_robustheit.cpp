// Faults from outside: a save killed at random moments, a full disk, too little memory,
// hostile files at "Laden", and a megabyte pasted into an entry field. Whatever
// happens, a saved customer is never lost, the list is never half-replaced, nothing
// hangs, and the user reads what went wrong.
//
// Faults that must not reach the test process itself (a kill, a file size limit, an
// address-space limit, a file that might block) are provoked in a child: this test
// program started again with "--kind ...", which does one job and prints what it saw.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "customers/tkunde.h"
#include "hilfe_dateien.h"
#include "hilfe_dialoge.h"
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "window/fehlerbox.h"
#include "window/unit1.h"

#if defined(__SANITIZE_ADDRESS__)
#define KUNDEN_MIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUNDEN_MIT_ASAN 1
#endif
#endif

namespace {

#ifdef KUNDEN_MIT_ASAN
// AddressSanitizer reserves terabytes of address space for its shadow memory, so no
// address-space limit can be set, and its operator new ends the process on lack of
// memory instead of throwing. The plain build runs these cases.
constexpr bool adressraum_begrenzbar = false;
#else
constexpr bool adressraum_begrenzbar = true;
#endif

const QString meldung_dateiende = QStringLiteral("Versuch hinter dem Dateiende zu lesen.");
const QString meldung_verweigert = QStringLiteral("Dateizugriff verweigert.");
const QString meldung_speicherplatz = QStringLiteral("Zu wenig Speicherplatz.");
const QString meldung_arbeitsspeicher = QStringLiteral("Zu wenig Arbeitsspeicher.");

// ---- helpers shared by the test and its child --------------------------------------

// A list that tells its generation in every record, so that a file of one generation
// can never be taken for another; the two generations also differ in length.
KundenListe liste_der_generation(std::size_t anzahl, int generation) {
    TKunde vorlage{};
    vorlage.vorname.setzen(generation % 2 ? "Neu" : "Alt");
    vorlage.nachname.setzen("Generation " + std::to_string(generation));
    vorlage.strasse.setzen("Sicherungsweg 12");
    vorlage.plz_ort.setzen("04109");
    KundenSpeicher s(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        s[i] = vorlage;
        s[i].frei[0] = static_cast<std::uint8_t>(i);
        s[i].kundennummer = static_cast<std::int32_t>(generation % 2 ? i : ~i);
    }
    KundenListe liste;
    liste.ersetzen(std::move(s));
    return liste;
}

// How much address space the process has mapped now.
rlim_t adressraum_jetzt() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &zeile : status.readAll().split('\n')) {
        if (zeile.startsWith("VmSize:")) return zeile.mid(7).trimmed().split(' ').front().toULongLong() * 1024;
    }
    return 0;
}

// What the dialogs of one command showed: the texts of the error boxes, and how many
// file dialogs came up.
struct Dialogprotokoll {
    QStringList meldungen;
    int dialoge = 0;
};

// Answers every modal dialog a command opens, as a user would: the file dialog with a
// name (optionally doing something to the file first, while the dialog is open), the
// error box with OK after noting its text.
Antworten::Handler wie_ein_nutzer(Dialogprotokoll &protokoll, QString name = {},
                                  std::function<void()> vor_dem_ok = {}) {
    return [&protokoll, name = std::move(name), vor_dem_ok = std::move(vor_dem_ok)](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            name_eintragen(*dialog, name);
            if (vor_dem_ok) vor_dem_ok();
            ++protokoll.dialoge;
            // The name as the dialog hands it over, whatever it is (its own accept
            // would open a folder instead of handing it over): what follows is the
            // program's business, not the dialog's.
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            protokoll.meldungen << box->text();
            box->done(QMessageBox::Ok);
        }
    };
}

// What one "Laden" through the real window did, and what came after it.
struct Ergebnis {
    QStringList meldungen;      // error boxes during "Laden"
    bool wie_vorher = false;    // the list holds exactly what it held before
    qint64 anzahl = 0;          // customers after "Laden"
    QByteArray inhalt;          // the list's bytes, when they are at most a megabyte
    bool alles_null = false;    // every byte of the list is zero
    qint64 zeilen = 0;          // rows the table shows after "Laden"
    QStringList erste_zeile;    // the table's first row as shown
    QStringList meldungen_neu;  // error boxes while a customer is added afterwards
    qint64 anzahl_danach = 0;   // customers after that
    qint64 letzte_nummer = 0;   // number of the last customer then
    qint64 zeilen_danach = 0;   // rows the table shows then
};

const KundenListe &alte_liste() {
    static const KundenListe liste = [] {
        KundenListe l;
        l.kunde_anhaengen("Anna", "Alt", "Altweg 1", "11111");
        l.kunde_anhaengen("Bernd", "Bestand", "Bleibeweg 2", "22222");
        l.kunde_anhaengen("Cora", "Da", "Dauerweg 3", "33333");
        return l;
    }();
    return liste;
}

// "Laden" of `name` in a window whose list holds three customers, then a new customer
// through the panel: the whole way a user takes. `vor_dem_ok` runs while the file
// dialog is open, just before it is confirmed.
Ergebnis laden_im_fenster(const QString &name, const std::function<void()> &vor_dem_ok = {}) {
    KundenListe liste = alte_liste();
    const QByteArray vorher = bytes_von(liste).inhalt;
    TForm1 form(liste);
    form.show();
    auto *tabelle = steuerelement<QTableView>(form, "StringGrid1");
    QTest::mouseClick(steuerelement<QPushButton>(form, "Button1"), Qt::LeftButton);  // "Anzeigen": the old list

    Ergebnis e;
    {
        Dialogprotokoll protokoll;
        const auto antworter = Antworten::jeder(wie_ein_nutzer(protokoll, name, vor_dem_ok));
        QTest::mouseClick(steuerelement<QPushButton>(form, "Button5"), Qt::LeftButton);
        e.meldungen = protokoll.meldungen;
        if (protokoll.dialoge != 1) e.meldungen << QStringLiteral("(kein Dateidialog)");
    }
    e.anzahl = static_cast<qint64>(liste.anzahl());
    const auto b = bytes_der_liste(liste);  // no copy: the list may fill what memory there is
    e.wie_vorher =
        b.size() == static_cast<std::size_t>(vorher.size()) && std::memcmp(b.data(), vorher.constData(), b.size()) == 0;
    if (b.size() <= (1u << 20)) e.inhalt = bytes_von(liste).inhalt;
    e.alles_null = std::all_of(b.begin(), b.end(), [](char c) { return c == 0; });
    e.zeilen = tabelle->model()->rowCount();
    for (int spalte = 0; spalte < tabelle->model()->columnCount() && e.zeilen > 0; ++spalte)
        e.erste_zeile << tabelle->model()->index(0, spalte).data().toString();

    {
        Dialogprotokoll protokoll;
        const auto antworter = Antworten::jeder(wie_ein_nutzer(protokoll));
        QTest::mouseClick(steuerelement<QPushButton>(form, "Button6"), Qt::LeftButton);
        steuerelement<QLineEdit>(form, "Edit2")->setText(QStringLiteral("Danach"));
        QTest::mouseClick(steuerelement<QPushButton>(form, "Button8"), Qt::LeftButton);
        e.meldungen_neu = protokoll.meldungen;
    }
    e.anzahl_danach = static_cast<qint64>(liste.anzahl());
    e.letzte_nummer = liste.leer() ? -1 : liste[liste.anzahl() - 1].kundennummer;
    e.zeilen_danach = tabelle->model()->rowCount();
    return e;
}

// The child's report, one "key value" line each, texts in base64.
QByteArray als_bericht(const Ergebnis &e) {
    auto texte = [](const QStringList &l) { return l.join(QChar(0x1f)).toUtf8().toBase64(); };
    QByteArray b;
    b += "meldungen " + texte(e.meldungen) + "\n";
    b += "wie_vorher " + QByteArray::number(e.wie_vorher) + "\n";
    b += "anzahl " + QByteArray::number(e.anzahl) + "\n";
    b += "inhalt " + e.inhalt.toBase64() + "\n";
    b += "alles_null " + QByteArray::number(e.alles_null) + "\n";
    b += "zeilen " + QByteArray::number(e.zeilen) + "\n";
    b += "erste_zeile " + texte(e.erste_zeile) + "\n";
    b += "meldungen_neu " + texte(e.meldungen_neu) + "\n";
    b += "anzahl_danach " + QByteArray::number(e.anzahl_danach) + "\n";
    b += "letzte_nummer " + QByteArray::number(e.letzte_nummer) + "\n";
    b += "zeilen_danach " + QByteArray::number(e.zeilen_danach) + "\n";
    return b;
}

Ergebnis aus_bericht(const QByteArray &bericht) {
    Ergebnis e;
    auto texte = [](const QByteArray &b) {
        const QString s = QString::fromUtf8(QByteArray::fromBase64(b));
        return s.isEmpty() ? QStringList{} : s.split(QChar(0x1f));
    };
    for (const QByteArray &zeile : bericht.split('\n')) {
        const qsizetype leer = zeile.indexOf(' ');
        if (leer < 0) continue;
        const QByteArray k = zeile.left(leer), w = zeile.mid(leer + 1);
        if (k == "meldungen")
            e.meldungen = texte(w);
        else if (k == "wie_vorher")
            e.wie_vorher = w.toInt();
        else if (k == "anzahl")
            e.anzahl = w.toLongLong();
        else if (k == "inhalt")
            e.inhalt = QByteArray::fromBase64(w);
        else if (k == "alles_null")
            e.alles_null = w.toInt();
        else if (k == "zeilen")
            e.zeilen = w.toLongLong();
        else if (k == "erste_zeile")
            e.erste_zeile = texte(w);
        else if (k == "meldungen_neu")
            e.meldungen_neu = texte(w);
        else if (k == "anzahl_danach")
            e.anzahl_danach = w.toLongLong();
        else if (k == "letzte_nummer")
            e.letzte_nummer = w.toLongLong();
        else if (k == "zeilen_danach")
            e.zeilen_danach = w.toLongLong();
    }
    return e;
}

// ---- the child ---------------------------------------------------------------------

// --kind speichern ZIEL ANZAHL GENERATION [DATEIGROESSE]
//   saves a list of that generation to ZIEL, with the file size limited if given;
//   prints "los" just before saving, then "ok" or "fehler CODE MESSAGE".
// --kind laden DATEI SPIELRAUM
//   "Laden" of DATEI in the window; with SPIELRAUM > 0 the address space is limited
//   to what the process uses while the file dialog is open plus SPIELRAUM bytes, so
//   that what the window and the dialog need is there already and the rest is the
//   load's.
int kind_main(int argc, char **argv) {
    const std::string_view job = argc > 2 ? argv[2] : "";
    if (job == "speichern" && argc >= 6) {
        const KundenListe liste = liste_der_generation(std::stoull(argv[4]), std::stoi(argv[5]));
        if (argc >= 7) {
            // As the program does: a size limit is a full disk, not a signal that kills.
            kundendatei_vorbereiten();
            const rlimit grenze{std::stoull(argv[6]), std::stoull(argv[6])};
            if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) return 3;
        }
        std::printf("los\n");
        std::fflush(stdout);
        try {
            kundendatei_schreiben(argv[3], liste);
            std::printf("ok\n");
        } catch (const EInOutError &e) {
            std::printf("fehler %d %s\n", e.code(),
                        meldung_mit_punkt(meldung_der_ausnahme(std::current_exception())).toUtf8().constData());
        }
        return 0;
    }
    if (job == "laden" && argc >= 5) {
        QApplication app(argc, argv);
        const rlim_t spielraum = std::stoull(argv[4]);
        const Ergebnis e = laden_im_fenster(QString::fromLocal8Bit(argv[3]), [spielraum] {
            if (spielraum == 0) return;
            const rlim_t grenze = adressraum_jetzt() + spielraum;
            const rlimit r{grenze, grenze};
            if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
        });
        std::fwrite(als_bericht(e).constData(), 1, static_cast<std::size_t>(als_bericht(e).size()), stdout);
        return 0;
    }
    return 2;
}

// Starts the child; fails the test when it does not end within `sekunden`.
QByteArray kind_ausfuehren(const QStringList &argumente, int sekunden) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One malloc arena for all threads: each further arena reserves 64 MB of address
    // space whenever a thread first allocates, which would make a limit on the address
    // space depend on how many threads Qt has started by then.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    p.setProcessEnvironment(umgebung);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--kind")} + argumente);
    if (!p.waitForStarted(10'000)) qWarning("child did not start");
    if (!p.waitForFinished(sekunden * 1000)) {
        p.kill();
        p.waitForFinished();
        return "haengt";
    }
    if (p.exitStatus() != QProcess::NormalExit) return "abgestuerzt";
    if (p.exitCode() != 0) return "beendet mit " + QByteArray::number(p.exitCode());
    return p.readAllStandardOutput();
}

QStringList temp_dateien(const QString &ordner) {
    return QDir(ordner).entryList({QStringLiteral(".kunden-*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

// One record whose four length bytes are all `laenge`, each field filled with its
// own letters, so that a text read past its field shows the next field's bytes.
const char *const fuellung[4] = {"ABCDEFGHIJ", "abcdefghijklmnopqrstuvwxyz0123", "KLMNOPQRSTUVWXYZ!#$%&()*+", "56789"};

QByteArray datensatz_mit_laenge(int laenge) {
    QByteArray r(80, '\0');
    const int anfang[4] = {0, 11, 42, 68};
    for (int f = 0; f < 4; ++f) {
        r[anfang[f]] = static_cast<char>(laenge);
        std::memcpy(r.data() + anfang[f] + 1, fuellung[f], std::strlen(fuellung[f]));
    }
    r[74] = '\x7f';
    r[75] = '\x80';
    const std::int32_t nummer = laenge - 128;
    std::memcpy(r.data() + 76, &nummer, 4);
    return r;
}

}  // namespace

class TestRobustheit : public QObject {
    Q_OBJECT
private slots:
    void abbruch_beim_speichern();
    void platte_voll_data();
    void platte_voll();
    void feindliche_dateien_data();
    void feindliche_dateien();
    void megabyte_eingefuegt_data();
    void megabyte_eingefuegt();

private:
    QTemporaryDir tmp_;
    int dateinummer_ = 0;
};

// A save of a few million customers is killed at 50 random moments. After each kill
// the target is the complete old file or the complete new one, byte for byte, and no
// temporary file is left: the new content is written to an unnamed file, which a kill
// takes with it. Only a kill in the instant between giving the complete file its
// hidden name and renaming it can leave one; it then holds the whole new list, is
// never read as the target and does not stop the next save.
void TestRobustheit::abbruch_beim_speichern() {
    QVERIFY(tmp_.isValid());
    const QString ordner = tmp_.filePath(QStringLiteral("abbruch"));
    QVERIFY(QDir().mkpath(ordner));
    const QString ziel = ordner + QStringLiteral("/kunden");
    const std::size_t anzahl[2] = {2'000'000, 2'000'003};
    const KundenListe listen[2] = {liste_der_generation(anzahl[0], 0), liste_der_generation(anzahl[1], 1)};
    auto argumente = [&](int gen) {
        return QStringList{QStringLiteral("speichern"), ziel, QString::number(anzahl[gen]), QString::number(gen)};
    };
    auto ist_liste = [&](const KundenSpeicher &s, int gen) {
        const auto b = bytes_der_liste(listen[gen]);
        return s.size() == listen[gen].anzahl() && std::memcmp(s.data(), b.data(), b.size()) == 0;
    };

    // Starts a child that saves generation `gen` and returns once it has begun to save.
    auto speichern_lassen = [&](QProcess &p, int gen) {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--kind")} + argumente(gen));
        if (!p.waitForStarted(10'000)) return false;
        while (!p.canReadLine())
            if (!p.waitForReadyRead(60'000)) return false;
        return p.readLine() == "los\n";
    };

    kundendatei_schreiben(ziel.toStdString(), listen[0]);
    // How long one whole save takes, from its first write to its end.
    qint64 dauer_us = 0;
    {
        QProcess p;
        QVERIFY(speichern_lassen(p, 1));
        QElapsedTimer uhr;
        uhr.start();
        QVERIFY(p.waitForFinished(120'000));
        dauer_us = std::max<qint64>(uhr.nsecsElapsed() / 1000, 1000);
        QCOMPARE(p.readAll(), QByteArray("ok\n"));
    }
    QVERIFY(ist_liste(kundendatei_lesen(ziel.toStdString()), 1));
    int aktuell = 1;

    std::mt19937_64 zufall(20261222);
    int mitten_drin = 0, alt_geblieben = 0, neu_geworden = 0, reste_gesehen = 0;
    QStringList reste_vorher;
    for (int runde = 0; runde < 50; ++runde) {
        const int neu = 1 - aktuell;
        QProcess p;
        QVERIFY2(speichern_lassen(p, neu), "the child never began to save");
        // Anywhere from the first write to a little after the save has ended.
        std::this_thread::sleep_for(std::chrono::microseconds(zufall() % (dauer_us + dauer_us / 10)));
        p.kill();
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(60'000));
        if (p.exitStatus() == QProcess::CrashExit) ++mitten_drin;

        const KundenSpeicher gelesen = kundendatei_lesen(ziel.toStdString());
        if (ist_liste(gelesen, aktuell)) {
            ++alt_geblieben;
            QVERIFY2(p.exitStatus() == QProcess::CrashExit, "a save that ended left the old file");
        } else {
            QVERIFY2(ist_liste(gelesen, neu), qPrintable(QStringLiteral("round %1: the target is neither the old "
                                                                        "nor the new file, whole")
                                                             .arg(runde)));
            ++neu_geworden;
            aktuell = neu;
        }

        // Leftovers from earlier rounds go; this round's stay for the next save to meet.
        const QStringList reste = temp_dateien(ordner);
        for (const QString &r : reste_vorher) QFile::remove(ordner + QLatin1Char('/') + r);
        for (const QString &r : reste) {
            if (reste_vorher.contains(r)) continue;
            ++reste_gesehen;
            QVERIFY2(ist_liste(kundendatei_lesen((ordner + QLatin1Char('/') + r).toStdString()), neu),
                     "a killed save left a temporary file that is not the whole new list");
        }
        reste_vorher = reste;
        QCOMPARE(QDir(ordner).entryList(QDir::Files).size(), 1);  // beside hidden leftovers: the target only
    }

    // With the last round's leftovers beside it, a save runs through, and leaves them be.
    QMap<QString, qint64> reste_groesse;
    for (const QString &r : reste_vorher) reste_groesse[r] = QFileInfo(ordner + QLatin1Char('/') + r).size();
    kundendatei_schreiben(ziel.toStdString(), listen[1 - aktuell]);
    QVERIFY(ist_liste(kundendatei_lesen(ziel.toStdString()), 1 - aktuell));
    for (const QString &r : reste_vorher)
        QCOMPARE(QFileInfo(ordner + QLatin1Char('/') + r).size(), reste_groesse.value(r));

    qInfo(
        "50 kills of a save of %zu customers (%lld ms a save): %d in the middle of saving, %d old file kept, "
        "%d new file whole, %d temporary files left behind, none taken for the target",
        anzahl[0], dauer_us / 1000, mitten_drin, alt_geblieben, neu_geworden, reste_gesehen);
    QVERIFY2(mitten_drin > 0, "no kill hit a save that was still running");
    // The instant in which a kill can leave a file is two system calls long; a kill
    // that hits it twice in 50 rounds means files are left while being written.
    QVERIFY2(reste_gesehen <= 1, "killed saves leave temporary files behind");
}

void TestRobustheit::platte_voll_data() {
    QTest::addColumn<qint64>("grenze");  // the largest file the child may write
    QTest::addColumn<bool>("alte_datei");
    QTest::addColumn<QString>("meldung");
    const qint64 neu = 10'000 * 80;
    QTest::newRow("nicht ein Byte") << qint64{0} << true << meldung_speicherplatz;
    QTest::newRow("ein Byte") << qint64{1} << true << meldung_speicherplatz;
    QTest::newRow("ein Datensatz weniger ein Byte") << qint64{79} << true << meldung_speicherplatz;
    QTest::newRow("genau ein Datensatz") << qint64{80} << true << meldung_speicherplatz;
    QTest::newRow("halb") << neu / 2 << true << meldung_speicherplatz;
    QTest::newRow("ein Byte zu wenig") << neu - 1 << true << meldung_speicherplatz;
    QTest::newRow("ohne alte Datei") << neu / 3 << false << meldung_speicherplatz;
    QTest::newRow("passt genau") << neu << true << QString();
}

// The disk fills up while saving (a file size limit in a child: EFBIG, as a full disk
// gives ENOSPC): the user reads "Zu wenig Speicherplatz.", the old file is whole, no
// temporary file stays behind, and the next save without the limit works.
void TestRobustheit::platte_voll() {
    QFETCH(qint64, grenze);
    QFETCH(bool, alte_datei);
    QFETCH(QString, meldung);
    QVERIFY(tmp_.isValid());
    const QString ordner = tmp_.filePath(QStringLiteral("voll-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(ordner));
    const QString ziel = ordner + QStringLiteral("/kunden");
    const KundenListe alt = liste_der_generation(1234, 0);
    if (alte_datei) kundendatei_schreiben(ziel.toStdString(), alt);

    const QByteArray bericht = kind_ausfuehren(
        {QStringLiteral("speichern"), ziel, QStringLiteral("10000"), QStringLiteral("1"), QString::number(grenze)}, 60);
    if (meldung.isEmpty()) {
        QCOMPARE(bericht, QByteArray("los\nok\n"));
        QCOMPARE(datei_bytes(ziel), bytes_von(liste_der_generation(10'000, 1)));
    } else {
        QCOMPARE(QString::fromUtf8(bericht), QStringLiteral("los\nfehler 101 ") + meldung + QLatin1Char('\n'));
        if (alte_datei)
            QCOMPARE(datei_bytes(ziel), bytes_von(alt));
        else
            QVERIFY(!QFileInfo::exists(ziel));
    }
    QCOMPARE(temp_dateien(ordner), QStringList{});

    QCOMPARE(kind_ausfuehren({QStringLiteral("speichern"), ziel, QStringLiteral("10000"), QStringLiteral("3")}, 60),
             QByteArray("los\nok\n"));
    QCOMPARE(datei_bytes(ziel), bytes_von(liste_der_generation(10'000, 3)));
}

enum class Art { inhalt, ordner, fifo, geraet, schleife, entfernt, duenn };
Q_DECLARE_METATYPE(Art)

void TestRobustheit::feindliche_dateien_data() {
    QTest::addColumn<Art>("art");
    QTest::addColumn<QByteArray>("inhalt");  // the file's bytes (Art::inhalt, Art::entfernt)
    QTest::addColumn<qint64>("groesse");     // a sparse file's size (Art::duenn)
    QTest::addColumn<qint64>("spielraum");   // > 0: in a child with this much address space left
    QTest::addColumn<QString>("meldung");    // the error box of "Laden"; empty: the file loads
    QTest::addColumn<QStringList>("erste_zeile");
    QTest::addColumn<QString>("meldung_neu");  // the error box when a customer is added afterwards

    // Sizes around record boundaries, random bytes: whole records load as they are,
    // anything else is refused.
    std::mt19937 zufall(80);
    for (int groesse : {0, 1, 2, 40, 79, 80, 81, 159, 160, 161, 239, 240, 241, 250, 319, 320, 321, 399, 400, 401}) {
        QByteArray b(groesse, '\0');
        for (char &c : b) c = static_cast<char>(zufall());
        QTest::addRow("%d Bytes", groesse)
            << Art::inhalt << b << qint64{0} << qint64{0} << (groesse % 80 ? meldung_dateiende : QString())
            << QStringList{} << QString();
    }
    // Every length byte in every field: the table shows the field's first
    // min(length, capacity) characters and nothing of the next field.
    for (int laenge = 0; laenge < 256; ++laenge) {
        QStringList zeile{QString::number(laenge - 128)};
        const int kapazitaet[4] = {10, 30, 25, 5};
        for (int f = 0; f < 4; ++f) zeile << QString::fromLatin1(fuellung[f], std::min(laenge, kapazitaet[f]));
        QTest::addRow("Laengenbyte %d", laenge)
            << Art::inhalt << datensatz_mit_laenge(laenge) << qint64{0} << qint64{0} << QString() << zeile << QString();
    }
    QTest::newRow("Ordner") << Art::ordner << QByteArray() << qint64{0} << qint64{0} << meldung_verweigert
                            << QStringList{} << QString();
    QTest::newRow("FIFO ohne Schreiber") << Art::fifo << QByteArray() << qint64{0} << qint64{0} << meldung_verweigert
                                         << QStringList{} << QString();
    QTest::newRow("/dev/zero") << Art::geraet << QByteArray() << qint64{0} << qint64{0} << meldung_verweigert
                               << QStringList{} << QString();
    QTest::newRow("Schleife symbolischer Links")
        << Art::schleife << QByteArray() << qint64{0} << qint64{0}
        << QStringLiteral("Der Dateiname führt über zu viele symbolische Verknüpfungen, vermutlich im Kreis.")
        << QStringList{} << QString();
    QTest::newRow("entfernt zwischen Dialog und Oeffnen")
        << Art::entfernt << bytes_von(alte_liste()).inhalt << qint64{0} << qint64{0}
        << QStringLiteral("Datei nicht gefunden.") << QStringList{} << QString();

    // Sparse files of some GB, in a child whose address space is limited: a size that
    // is not whole records is refused before any memory is asked for; a whole file
    // larger than the limit is lack of memory; so is one that fits but leaves too
    // little for the table's rows (the table's header would need ~270 MB for these
    // 25 million rows, and Qt ends the program when it cannot get them); one that
    // fits with room loads, and then there is no room for the table to take one
    // more row: the next customer is refused before the list changes.
    const qint64 mb = 1 << 20;
    const qint64 zwei_gb = qint64{80} * 25'000'000;
    QTest::newRow("4 GiB + 80 Bytes, duenn") << Art::duenn << QByteArray() << (qint64{1} << 32) + 80 << 512 * mb
                                             << meldung_dateiende << QStringList{} << QString();
    QTest::newRow("2 GB, duenn, mehr als der Speicher")
        << Art::duenn << QByteArray() << zwei_gb << 256 * mb << meldung_arbeitsspeicher << QStringList{} << QString();
    QTest::newRow("2 GB, duenn, kein Platz fuer die Tabelle")
        << Art::duenn << QByteArray() << zwei_gb << zwei_gb + 128 * mb << meldung_arbeitsspeicher << QStringList{}
        << QString();
    QTest::newRow("2 GB, duenn, passt") << Art::duenn << QByteArray() << zwei_gb << zwei_gb + 1024 * mb << QString()
                                        << QStringList{QStringLiteral("0"), QString(), QString(), QString(), QString()}
                                        << meldung_arbeitsspeicher;
}

// "Laden" of files a user should not feed the program, through the real window with
// its dialog and error box: each loads as the format says or shows its message, the
// list unchanged on failure; nothing hangs, and the program goes on working.
void TestRobustheit::feindliche_dateien() {
    QFETCH(Art, art);
    QFETCH(QByteArray, inhalt);
    QFETCH(qint64, groesse);
    QFETCH(qint64, spielraum);
    QFETCH(QString, meldung);
    QFETCH(QStringList, erste_zeile);
    QFETCH(QString, meldung_neu);
    if (spielraum > 0 && !adressraum_begrenzbar) QSKIP("no address-space limit under AddressSanitizer");

    QVERIFY(tmp_.isValid());
    const QString ordner = tmp_.filePath(QStringLiteral("feindlich"));
    QVERIFY(QDir().mkpath(ordner));
    QString name = ordner + QStringLiteral("/datei-") + QString::number(++dateinummer_);
    std::function<void()> vor_dem_ok;
    bool im_kind = spielraum > 0;
    switch (art) {
        case Art::inhalt: datei_schreiben(name, inhalt); break;
        case Art::ordner: QVERIFY(QDir().mkpath(name)); break;
        case Art::fifo:
            QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
            im_kind = true;  // if opening it blocked, the child would hang, not the test
            break;
        case Art::geraet:
            name = QStringLiteral("/dev/zero");
            im_kind = true;  // if it were read, it would never end
            break;
        case Art::schleife:
            QVERIFY(QFile::link(name + QStringLiteral("-b"), name));
            QVERIFY(QFile::link(name, name + QStringLiteral("-b")));
            break;
        case Art::entfernt:
            datei_schreiben(name, inhalt);
            // The dialog has shown the file; it goes before the name reaches the program.
            vor_dem_ok = [name] { QFile::remove(name); };
            break;
        case Art::duenn: {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY2(f.resize(groesse), qPrintable(f.errorString()));
            break;
        }
    }

    if (QTest::currentTestFailed()) return;  // the file could not be made

    Ergebnis e;
    if (im_kind) {
        const QByteArray bericht = kind_ausfuehren({QStringLiteral("laden"), name, QString::number(spielraum)}, 120);
        QVERIFY2(bericht.startsWith("meldungen "), bericht.constData());
        e = aus_bericht(bericht);
    } else {
        e = laden_im_fenster(name, vor_dem_ok);
    }

    const qint64 alt = static_cast<qint64>(alte_liste().anzahl());
    if (!meldung.isEmpty()) {
        MELDUNGEN_VERGLEICHEN(e.meldungen, QStringList{meldung});
        QVERIFY2(e.wie_vorher, "a failed load changed the list");
        QCOMPARE(e.anzahl, alt);
        QCOMPARE(e.zeilen, alt);  // the table still shows the old list
    } else {
        MELDUNGEN_VERGLEICHEN(e.meldungen, QStringList{});
        const qint64 erwartet = art == Art::duenn ? groesse / 80 : inhalt.size() / 80;
        QCOMPARE(e.anzahl, erwartet);
        if (art == Art::duenn)
            QVERIFY(e.alles_null);
        else
            QCOMPARE(Bytes(e.inhalt), Bytes(inhalt));
        QCOMPARE(e.zeilen, erwartet);
        if (!erste_zeile.isEmpty()) QCOMPARE(e.erste_zeile, erste_zeile);
    }

    // The program goes on: a new customer gets the number of customers there are,
    // or, with no memory left to grow the list, the box says so and the list stays.
    if (meldung_neu.isEmpty()) {
        MELDUNGEN_VERGLEICHEN(e.meldungen_neu, QStringList{});
        QCOMPARE(e.anzahl_danach, e.anzahl + 1);
        QCOMPARE(e.letzte_nummer, e.anzahl);
        QCOMPARE(e.zeilen_danach, e.anzahl + 1);
    } else {
        MELDUNGEN_VERGLEICHEN(e.meldungen_neu, QStringList{meldung_neu});
        QCOMPARE(e.anzahl_danach, e.anzahl);
        QCOMPARE(e.zeilen_danach, e.anzahl);
    }
}

struct Stueck {
    const char16_t *eingabe;    // as typed
    const char *gespeichert;    // its Windows-1252 bytes, "?" for what the code page lacks
    const char16_t *angezeigt;  // what the table shows of it
};

void TestRobustheit::megabyte_eingefuegt_data() {
    QTest::addColumn<QString>("feld");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gespeichert");
    QTest::addColumn<QString>("angezeigt");

    // A megabyte of text made of pieces whose bytes are known; the stored field is
    // the first `kapazitaet` characters of it, each one byte.
    struct Megabyte {
        QString text;
        QByteArray gespeichert;
        QString angezeigt;
    };
    auto megabyte = [](std::initializer_list<Stueck> stuecke) {
        Megabyte m;
        while (m.text.size() < (1 << 20)) {
            for (const Stueck &s : stuecke) {
                m.text += QString::fromUtf16(s.eingabe);
                m.gespeichert += s.gespeichert;
                m.angezeigt += QString::fromUtf16(s.angezeigt);
            }
        }
        return m;
    };
    const Megabyte deutsch = megabyte({{u"Stra\u00dfe ",
                                        "Stra\xdf"
                                        "e ",
                                        u"Stra\u00dfe "},
                                       {u"M\u00fcller-L\u00fcdenscheidt ",
                                        "M\xfcller-L\xfc"
                                        "denscheidt ",
                                        u"M\u00fcller-L\u00fcdenscheidt "}});
    const Megabyte fremd = megabyte({{u"\u20ac", "\x80", u"\u20ac"},
                                     {u"\u03a9", "O", u"O"},  // Windows' best fit: the nearest letter
                                     {u"\U0001F600", "?", u"?"},
                                     {u"\u017d", "\x8e", u"\u017d"},
                                     {u"\u0416", "?", u"?"},
                                     {u"\u00e9", "\xe9", u"\u00e9"},
                                     {u"\u4e2d", "?", u"?"},
                                     {u"a", "a", u"a"}});
    const std::pair<const char *, int> felder[] = {{"Edit2", 10}, {"edit3", 30}, {"Edit4", 25}, {"edit5", 5}};
    for (const auto &[feld, kapazitaet] : felder) {
        QTest::addRow("%s deutsch", feld) << QString::fromLatin1(feld) << deutsch.text
                                          << deutsch.gespeichert.left(kapazitaet) << deutsch.angezeigt.left(kapazitaet);
        QTest::addRow("%s fremd", feld) << QString::fromLatin1(feld) << fremd.text << fremd.gespeichert.left(kapazitaet)
                                        << fremd.angezeigt.left(kapazitaet);
    }
    // A character of two UTF-16 units right at the cut is one character, one "?".
    const Megabyte grenze = megabyte({{u"123456789", "123456789", u"123456789"}, {u"\U0001F600", "?", u"?"}});
    QTest::newRow("Edit2 Emoji an der Grenze")
        << QStringLiteral("Edit2") << grenze.text << QByteArray("123456789?") << QStringLiteral("123456789?");
}

// A megabyte pasted into an entry field of the panel: the field holds all of it,
// the customer stores it cut to the field, characters outside Windows-1252 as their
// nearest letter or "?", and the table shows what was stored.
void TestRobustheit::megabyte_eingefuegt() {
    QFETCH(QString, feld);
    QFETCH(QString, text);
    QFETCH(QByteArray, gespeichert);
    QFETCH(QString, angezeigt);

    KundenListe liste;
    TForm1 form(liste);
    form.show();
    QTest::mouseClick(steuerelement<QPushButton>(form, "Button6"), Qt::LeftButton);
    auto *eingabe = form.findChild<QLineEdit *>(feld);
    QVERIFY(eingabe);
    QApplication::clipboard()->setText(text);
    eingabe->setFocus();
    eingabe->selectAll();
    QTest::keyClick(eingabe, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(eingabe->text().size(), text.size());  // the field itself takes any length
    QTest::mouseClick(steuerelement<QPushButton>(form, "Button8"), Qt::LeftButton);

    QCOMPARE(liste.anzahl(), std::size_t{1});
    const TKunde &k = liste[0];
    const std::string_view texte[4] = {k.vorname.text(), k.nachname.text(), k.strasse.text(), k.plz_ort.text()};
    const QString namen[4] = {QStringLiteral("Edit2"), QStringLiteral("edit3"), QStringLiteral("Edit4"),
                              QStringLiteral("edit5")};
    const auto *tabelle = steuerelement<QTableView>(form, "StringGrid1")->model();
    for (int f = 0; f < 4; ++f) {
        const bool dieses = namen[f] == feld;
        QCOMPARE(QByteArray(texte[f].data(), static_cast<qsizetype>(texte[f].size())),
                 dieses ? gespeichert : QByteArray("Edit1"));
        QCOMPARE(tabelle->index(0, 1 + f).data().toString(), dieses ? angezeigt : QStringLiteral("Edit1"));
    }
}

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--kind") == 0) return kind_main(argc, argv);
    QApplication app(argc, argv);
    TestRobustheit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_robustheit.moc"
