// The customer file on Windows: the Win32 file layer (storage/windows/) saving and
// loading through ReplaceFileW, MoveFileExW and the in-place way, the error codes the
// Windows file services give, and names as Windows has them (devices, long paths,
// umlauts). Run under wine by build.sh test; where wine does not behave as Windows
// does, the case says so and is kept for a run on Windows itself.
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hilfe_dateien.h"
#include "storage/dateinamen.h"
#include "storage/kundendatei.h"
#include "storage/windows/intern.h"
#include "storage/windows/systemaufrufe.h"

namespace {

std::string utf8(const QString &pfad) { return pfad.toUtf8().toStdString(); }
std::wstring breit(const QString &pfad) { return QDir::toNativeSeparators(pfad).toStdWString(); }

DWORD attribute(const QString &pfad) { return ::GetFileAttributesW(breit(pfad).c_str()); }

// What the user reads where another program keeps the file to itself.
const std::string in_anderem_programm =
    "Die Datei ist in einem anderen Programm geöffnet, das sie nicht mit anderen teilt. Nichts wurde verändert; "
    "bitte die Datei dort schließen und noch einmal versuchen";

// The names in a folder, hidden ones included, sorted.
QStringList namen_in(const QString &ordner) {
    QStringList namen = QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    namen.sort();
    return namen;
}

// The copies of interrupted saves in a folder: "<name>.sicherung-<random part>".
QStringList kopien_in(const QString &ordner) {
    return namen_in(ordner).filter(QRegularExpression("\\.sicherung-[0-9a-f]{16}$"));
}

// Another program's handle on a file, with the sharing it grants others.
struct FremderGriff {
    HANDLE h;
    FremderGriff(const QString &pfad, DWORD zugriff, DWORD teilen)
        : h(::CreateFileW(breit(pfad).c_str(), zugriff, teilen, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr)) {}
    ~FremderGriff() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

// The seam counts every wrapped call; the n-th fails with `fehler`.
struct NterAufrufScheitert {
    int n;
    DWORD fehler;
    int gezaehlt = 0;
    std::string getroffen;
};

// ---- a save killed before its n-th call ----------------------------------------------
//
// The suite's program started again with "--getoetet ART N" and the customer file in
// KUNDEN_GETOETET_ZIEL: it does one piece of work on the file and ends itself through
// TerminateProcess just before the N-th call of the Win32 layer, with nothing of its
// own cleaned up, as a process that is killed or a machine that loses its program.

constexpr int getoetet_code = 77;    // ended before the n-th call
constexpr int fertig_code = 0;       // the work ended before it came to the n-th call
constexpr int gescheitert_code = 1;  // the work ended with an error
const KundenListe &liste_alt() {
    static const KundenListe l = beispielliste(4, "Alt");
    return l;
}
const KundenListe &liste_neu() {
    static const KundenListe l = beispielliste(9, "Neu");
    return l;
}

// What the killed program does: "neu" saves to a file that is not there, "ersetzt"
// saves over one (ReplaceFileW), "ort" saves over one it holds open without delete
// sharing (so that the save writes in place), "laden" and "speichern" load and save a
// file beside the copy of an interrupted save.
int getoetet_arbeiten(const std::string &art, int n) {
    const wchar_t *ziel_breit = ::_wgetenv(L"KUNDEN_GETOETET_ZIEL");
    if (!ziel_breit) return gescheitert_code;
    const std::string ziel = QString::fromWCharArray(ziel_breit).toUtf8().toStdString();
    HANDLE halter = INVALID_HANDLE_VALUE;
    if (art == "ort") {
        halter = ::CreateFileW(ziel_breit, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (halter == INVALID_HANDLE_VALUE) return gescheitert_code;
    }
    int gezaehlt = 0;
    win::stoerung_setzen([&](std::string_view) -> DWORD {
        if (++gezaehlt == n) ::TerminateProcess(::GetCurrentProcess(), getoetet_code);
        return 0;
    });
    try {
        if (art == "laden") {
            Hinweis hinweis;
            kundendatei_lesen(ziel, &hinweis);
        } else {
            kundendatei_schreiben(ziel, liste_neu());
        }
    } catch (const EInOutError &) {
        return gescheitert_code;
    }
    if (halter != INVALID_HANDLE_VALUE) ::CloseHandle(halter);
    return fertig_code;
}

// Starts the killed program and waits for it; its exit code.
int getoetet(const QString &ziel, const QString &art, int n) {
    QProcess p;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("KUNDEN_GETOETET_ZIEL", QDir::toNativeSeparators(ziel));
    p.setProcessEnvironment(umgebung);
    p.start(QCoreApplication::applicationFilePath(), {"--getoetet", art, QString::number(n)});
    if (!p.waitForFinished(60'000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// ---- drives of an office -------------------------------------------------------------
//
// packaging/windows/pruefung/mit_laufwerken.sh maps them into the prefix before the suites run:
// one folder of a server mounted twice through sshfs, each mount a drive letter of its
// own, as two PCs map one network drive (KUNDEN_NETZLAUFWERKE, "N:;O:", the server's
// folder in KUNDEN_NETZ_SERVER); a FAT image through fusefat (KUNDEN_FAT_LAUFWERK).
// Where it could not, *_FEHLT says why.

struct Laufwerke {
    QStringList pcs;  // the same folder as each PC sees it
    QString server;   // as the server sees it, through wine's Z: drive
    QString fehlt;
};

Laufwerke laufwerke(const QString &art) {
    Laufwerke l;
    const QString name = art == "netz" ? "KUNDEN_NETZLAUFWERKE" : "KUNDEN_FAT_LAUFWERK";
    const QStringList buchstaben = qEnvironmentVariable(qPrintable(name)).split(';', Qt::SkipEmptyParts);
    if (buchstaben.isEmpty()) {
        l.fehlt = qEnvironmentVariable(qPrintable(name + "_FEHLT"));
        if (l.fehlt.isEmpty())
            l.fehlt =
                "needs the drives that packaging/windows/pruefung/mit_laufwerken.sh maps (build.sh test runs the "
                "suites through it)";
        return l;
    }
    for (const QString &b : buchstaben) l.pcs << b + "/";
    l.server = art == "netz" ? "Z:" + qEnvironmentVariable("KUNDEN_NETZ_SERVER") + "/" : l.pcs.front();
    return l;
}

// fusefat's fault, with plain Win32 calls and none of the storage layer: fusefat reads
// from where the handle's last read ended, not from the offset asked for, and the
// kernel asks again from the start once another open has dropped its cache. A file
// read in part (as wine does on every open), another handle on it opened and closed
// (as a load's look at the file is), then read from its start. The bytes read.
QByteArray fusefat_folge(const QString &pfad, qsizetype laenge) {
    const std::wstring name = breit(pfad);
    constexpr DWORD alle = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE a =
        ::CreateFileW(name.c_str(), GENERIC_READ, alle, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (a == INVALID_HANDLE_VALUE) return {};
    QByteArray gelesen(laenge, '\x7f');
    DWORD n = 0;
    OVERLAPPED anfang{};
    ::ReadFile(a, gelesen.data(), 23, &n, &anfang);
    const HANDLE b =
        ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, alle, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (b != INVALID_HANDLE_VALUE) ::CloseHandle(b);
    LARGE_INTEGER null{};
    ::SetFilePointerEx(a, null, nullptr, FILE_BEGIN);
    const BOOL ok = ::ReadFile(a, gelesen.data(), static_cast<DWORD>(laenge), &n, nullptr);
    ::CloseHandle(a);
    return ok ? gelesen.left(static_cast<qsizetype>(n)) : QByteArray();
}

// A save stopped at its first write: the suite's program started again with
// "--angehalten ZIEL EREIGNIS" saves liste_neu() to ZIEL; once its temporary file is
// there it sets the event "EREIGNIS-bereit" and goes on when "EREIGNIS-weiter" is set.
int angehalten_arbeiten(const char *ziel, const char *ereignis) {
    const std::wstring name = QString::fromUtf8(ereignis).toStdWString();
    const HANDLE bereit = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-bereit").c_str());
    const HANDLE weiter = ::OpenEventW(SYNCHRONIZE, FALSE, (name + L"-weiter").c_str());
    if (!bereit || !weiter) return gescheitert_code;
    bool erste = true;
    win::stoerung_setzen([&](std::string_view aufruf) -> DWORD {
        if (aufruf == "WriteFile" && erste) {
            erste = false;
            ::SetEvent(bereit);
            ::WaitForSingleObject(weiter, INFINITE);
        }
        return 0;
    });
    try {
        kundendatei_schreiben(ziel, liste_neu());
    } catch (const EInOutError &) {
        return gescheitert_code;
    }
    return fertig_code;
}

}  // namespace

class TestKundendateiWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void speichern_und_laden_data();
    void speichern_und_laden();
    void ersetzen_behaelt_attribute_data();
    void ersetzen_behaelt_attribute();
    void schreibgeschuetzt_wird_nicht_geschrieben();
    void offen_gehaltenes_ziel_data();
    void offen_gehaltenes_ziel();
    void laden_eines_offen_gehaltenen_data();
    void laden_eines_offen_gehaltenen();
    void geraete_und_rohre_verweigert_data();
    void geraete_und_rohre_verweigert();
    void fehlende_namen_data();
    void fehlende_namen();
    void ordner_als_ziel();
    void langer_pfad();
    void umlaute_im_namen();
    void kurze_uebertragungen();
    void jeder_aufruf_scheitert_data();
    void jeder_aufruf_scheitert();
    void reste_getoeteter_speicherungen();
    void reste_nach_herkunft();
    void unterbrochenes_speichern_data();
    void unterbrochenes_speichern();
    void keine_kopie_ohne_marke_data();
    void keine_kopie_ohne_marke();
    void veraltete_kopie();
    void fremde_kopie();
    void voller_datentraeger();
    void laufwerk_ohne_attribute();
    void getoetet_vor_jedem_aufruf_data();
    void getoetet_vor_jedem_aufruf();
    void meldungen_von_windows_data();
    void meldungen_von_windows();
    void acl_und_sperren_nur_unter_windows();
    void auf_laufwerken_data();
    void auf_laufwerken();
    void netzlaufwerke_nebeneinander();
    void netzlaufwerk_ersetzen_scheitert_data();
    void netzlaufwerk_ersetzen_scheitert();

private:
    std::unique_ptr<QTemporaryDir> temp;
    QString pfad(const QString &name) const { return temp->filePath(name); }
    // A save in place of the old list killed where its copy is there: the call to kill
    // it before, found by the first rows of getoetet_vor_jedem_aufruf.
    int kopie_da_bei = 0;
    // The same where that row has not run: a save in place killed before each call in
    // turn, in a folder of its own, until its copy is gone again.
    void kopie_da_bei_finden() {
        const QTemporaryDir ordner;
        QVERIFY(ordner.isValid());
        const QString ziel = ordner.filePath("kunden.dat");
        for (int n = 1; n < 1000; ++n) {
            kundendatei_schreiben(utf8(ziel), liste_alt());
            if (getoetet(ziel, "ort", n) != getoetet_code) break;
            const bool da = !kopien_in(ordner.path()).isEmpty();
            if (da) kopie_da_bei = n;
            if (!da && kopie_da_bei > 0) break;
            kundendatei_lesen(utf8(ziel));  // puts the old list back
        }
        QVERIFY2(kopie_da_bei > 0, "no kill left the copy of a save in place");
    }
    // The old list in `ziel`, and a save of the new one in place killed while its copy
    // is there: the name of the copy.
    QString unterbrochen(const QString &ziel) {
        if (kopie_da_bei == 0) kopie_da_bei_finden();
        kundendatei_schreiben(utf8(ziel), liste_alt());
        const int ende = getoetet(ziel, "ort", kopie_da_bei);
        const QStringList kopien = kopien_in(QFileInfo(ziel).path());
        return ende == getoetet_code && kopien.size() == 1 ? kopien.front() : QString();
    }
};

void TestKundendateiWindows::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
}

void TestKundendateiWindows::cleanup() {
    win::stoerung_setzen({});
    win::kuerzung_setzen({});
    // Attributes that would keep QTemporaryDir from removing the folder.
    for (const QString &n : namen_in(temp->path())) ::SetFileAttributesW(breit(pfad(n)).c_str(), FILE_ATTRIBUTE_NORMAL);
    temp.reset();
}

// A new target (MoveFileExW), an existing one (ReplaceFileW), and shrinking it: the file
// holds exactly the list's records, loads back as the same bytes, and nothing else is
// left in the folder.
void TestKundendateiWindows::speichern_und_laden_data() {
    QTest::addColumn<int>("vorher");  // customers in the file before, -1: no file
    QTest::addColumn<int>("anzahl");
    QTest::newRow("neu, leer") << -1 << 0;
    QTest::newRow("neu, drei") << -1 << 3;
    QTest::newRow("ersetzt, mehr") << 2 << 1000;
    QTest::newRow("ersetzt, weniger") << 1000 << 3;
    QTest::newRow("ersetzt, leer") << 5 << 0;
}

void TestKundendateiWindows::speichern_und_laden() {
    QFETCH(int, vorher);
    QFETCH(int, anzahl);
    const QString ziel = pfad("kunden.dat");
    if (vorher >= 0) kundendatei_schreiben(utf8(ziel), beispielliste(vorher, "Alt"));
    const KundenListe liste = beispielliste(anzahl);
    kundendatei_schreiben(utf8(ziel), liste);
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel))), bytes_von(liste));
    QCOMPARE(namen_in(temp->path()), QStringList{"kunden.dat"});
}

// ReplaceFileW gives the new file the old one's attributes: hidden, system and archive
// stay as they were, on the replace path and on the in-place path (a handle that
// refuses delete sharing holds the file).
void TestKundendateiWindows::ersetzen_behaelt_attribute_data() {
    QTest::addColumn<DWORD>("gesetzt");
    QTest::addColumn<bool>("in_place");
    QTest::newRow("versteckt") << DWORD{FILE_ATTRIBUTE_HIDDEN} << false;
    QTest::newRow("versteckt, System") << DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM} << false;
    QTest::newRow("versteckt, an Ort und Stelle") << DWORD{FILE_ATTRIBUTE_HIDDEN} << true;
}

void TestKundendateiWindows::ersetzen_behaelt_attribute() {
    QFETCH(DWORD, gesetzt);
    QFETCH(bool, in_place);
    const QString ziel = pfad("kunden.dat");
    kundendatei_schreiben(utf8(ziel), beispielliste(4, "Alt"));
    QVERIFY(::SetFileAttributesW(breit(ziel).c_str(), gesetzt));
    const DWORD vorher = attribute(ziel);
    const KundenListe liste = beispielliste(7);
    {
        std::unique_ptr<FremderGriff> halter;
        if (in_place) {
            halter = std::make_unique<FremderGriff>(ziel, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            QVERIFY(halter->h != INVALID_HANDLE_VALUE);
        }
        kundendatei_schreiben(utf8(ziel), liste);
    }
    QCOMPARE(attribute(ziel), vorher);
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    QCOMPARE(namen_in(temp->path()), QStringList{"kunden.dat"});
}

// A read-only file is not written, whether or not its folder would let it be
// replaced, and loads as any other.
void TestKundendateiWindows::schreibgeschuetzt_wird_nicht_geschrieben() {
    const QString ziel = pfad("kunden.dat");
    const KundenListe alt = beispielliste(3, "Alt");
    kundendatei_schreiben(utf8(ziel), alt);
    QVERIFY(::SetFileAttributesW(breit(ziel).c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD vorher = attribute(ziel);
    QVERIFY((vorher & FILE_ATTRIBUTE_READONLY) != 0);
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), beispielliste(5)); });
    QCOMPARE(a, (Ausgang{5, "Dateizugriff verweigert"}));
    QCOMPARE(datei_bytes(ziel), bytes_von(alt));
    QCOMPARE(attribute(ziel), vorher);
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel))), bytes_von(alt));
    QCOMPARE(namen_in(temp->path()), QStringList{"kunden.dat"});
}

// The target held open by another program. Without delete sharing ReplaceFileW is
// refused, and the save writes in place (behind a copy that is gone afterwards); a
// program that shares no writing keeps everyone from writing: the user reads that
// another program has the file open, and the file is untouched.
void TestKundendateiWindows::offen_gehaltenes_ziel_data() {
    QTest::addColumn<DWORD>("zugriff");
    QTest::addColumn<DWORD>("teilen");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("meldung");
    QTest::newRow("liest, teilt Lesen und Schreiben")
        << DWORD{GENERIC_READ} << DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE} << 0 << QString();
    QTest::newRow("schreibt, teilt Lesen und Schreiben")
        << DWORD{GENERIC_READ | GENERIC_WRITE} << DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE} << 0 << QString();
    QTest::newRow("liest, teilt alles") << DWORD{GENERIC_READ}
                                        << DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE} << 0
                                        << QString();
    QTest::newRow("liest, teilt nur Lesen")
        << DWORD{GENERIC_READ} << DWORD{FILE_SHARE_READ} << 33 << QString::fromStdString(in_anderem_programm);
    QTest::newRow("teilt nichts") << DWORD{GENERIC_READ} << DWORD{0} << 33
                                  << QString::fromStdString(in_anderem_programm);
}

void TestKundendateiWindows::offen_gehaltenes_ziel() {
    QFETCH(DWORD, zugriff);
    QFETCH(DWORD, teilen);
    QFETCH(int, code);
    QFETCH(QString, meldung);
    const QString ziel = pfad("kunden.dat");
    const KundenListe alt = beispielliste(5, "Alt");
    kundendatei_schreiben(utf8(ziel), alt);
    const KundenListe neu = beispielliste(2);
    {
        const FremderGriff halter(ziel, zugriff, teilen);
        QVERIFY(halter.h != INVALID_HANDLE_VALUE);
        const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), neu); });
        QCOMPARE(a, (Ausgang{code, meldung.toStdString()}));
    }
    QCOMPARE(datei_bytes(ziel), code == 0 ? bytes_von(neu) : bytes_von(alt));
    QCOMPARE(namen_in(temp->path()), QStringList{"kunden.dat"});
}

// A file another program holds open: it is read where that program shares reading
// (Windows' byte-range lock, not the sharing, keeps writers out while it is read), and
// refused, as open in another program, where it shares nothing.
void TestKundendateiWindows::laden_eines_offen_gehaltenen_data() {
    QTest::addColumn<DWORD>("zugriff");
    QTest::addColumn<DWORD>("teilen");
    QTest::addColumn<int>("code");
    QTest::newRow("schreibt, teilt Lesen und Schreiben")
        << DWORD{GENERIC_WRITE} << DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE} << 0;
    QTest::newRow("schreibt, teilt Lesen") << DWORD{GENERIC_WRITE} << DWORD{FILE_SHARE_READ} << 0;
    QTest::newRow("liest, teilt nichts") << DWORD{GENERIC_READ} << DWORD{0} << 33;
}

void TestKundendateiWindows::laden_eines_offen_gehaltenen() {
    QFETCH(DWORD, zugriff);
    QFETCH(DWORD, teilen);
    QFETCH(int, code);
    const QString ziel = pfad("kunden.dat");
    const KundenListe liste = beispielliste(3);
    kundendatei_schreiben(utf8(ziel), liste);
    const FremderGriff halter(ziel, zugriff, teilen);
    QVERIFY(halter.h != INVALID_HANDLE_VALUE);
    Bytes gelesen;
    const Ausgang a = ausfuehren([&] { gelesen = bytes_von(kundendatei_lesen(utf8(ziel))); });
    QCOMPARE(a, code == 0 ? Ausgang{} : (Ausgang{33, in_anderem_programm}));
    if (code == 0) QCOMPARE(gelesen, bytes_von(liste));
}

// Device names and pipes are refused, for loading and saving, before anything is
// opened: a save to "NUL" would otherwise "succeed" and keep nothing.
void TestKundendateiWindows::geraete_und_rohre_verweigert_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("im_ordner");  // in the test's folder, as "<folder>\CON"
    QTest::newRow("CON") << "CON" << false;
    QTest::newRow("NUL") << "NUL" << false;
    QTest::newRow("nul klein") << "nul" << false;
    QTest::newRow("COM1") << "COM1" << false;
    QTest::newRow("LPT1") << "LPT1" << false;
    QTest::newRow("\\\\.\\NUL") << "\\\\.\\NUL" << false;
    QTest::newRow("//./NUL") << "//./NUL" << false;
    QTest::newRow("Rohr") << "\\\\.\\pipe\\kunden-test" << false;
    QTest::newRow("Ordner\\NUL") << "NUL" << true;
    QTest::newRow("Ordner\\CON") << "CON" << true;
}

void TestKundendateiWindows::geraete_und_rohre_verweigert() {
    QFETCH(QString, name);
    QFETCH(bool, im_ordner);
    // A pipe that exists, so that refusing it is not just "not found".
    HANDLE rohr =
        ::CreateNamedPipeW(L"\\\\.\\pipe\\kunden-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    QVERIFY(rohr != INVALID_HANDLE_VALUE);
    const std::string p = utf8(im_ordner ? QDir::toNativeSeparators(pfad(name)) : name);
    const Ausgang zugriff{5, "Dateizugriff verweigert"};
    QCOMPARE(ausfuehren([&] { kundendatei_lesen(p); }), zugriff);
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(p, beispielliste(2)); }), zugriff);
    ::CloseHandle(rohr);
    QCOMPARE(namen_in(temp->path()), QStringList{});
}

// Windows tells a missing folder (ERROR_PATH_NOT_FOUND, 3) from a missing file
// (ERROR_FILE_NOT_FOUND, 2); the codes are passed on as they come.
void TestKundendateiWindows::fehlende_namen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("speichern");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("meldung");
    QTest::newRow("Datei fehlt, laden") << "fehlt.dat" << false << 2 << "Datei nicht gefunden";
    QTest::newRow("Ordner fehlt, laden") << "fehlt/k.dat" << false << 3 << QStringLiteral("Ungültiger Dateiname");
    QTest::newRow("Ordner fehlt, speichern") << "fehlt/k.dat" << true << 3 << QStringLiteral("Ungültiger Dateiname");
    QTest::newRow("leerer Name, laden") << "" << false << 2 << "Datei nicht gefunden";
}

void TestKundendateiWindows::fehlende_namen() {
    QFETCH(QString, name);
    QFETCH(bool, speichern);
    QFETCH(int, code);
    QFETCH(QString, meldung);
    const std::string p = name.isEmpty() ? std::string() : utf8(pfad(name));
    const Ausgang a = ausfuehren([&] {
        if (speichern)
            kundendatei_schreiben(p, beispielliste(1));
        else
            kundendatei_lesen(p);
    });
    QCOMPARE(a, (Ausgang{code, meldung.toStdString()}));
    QCOMPARE(namen_in(temp->path()), QStringList{});
}

void TestKundendateiWindows::ordner_als_ziel() {
    QVERIFY(QDir(temp->path()).mkdir("ordner"));
    const Ausgang zugriff{5, "Dateizugriff verweigert"};
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(utf8(pfad("ordner")), beispielliste(1)); }), zugriff);
    QCOMPARE(ausfuehren([&] { kundendatei_lesen(utf8(pfad("ordner"))); }), zugriff);
    QCOMPARE(namen_in(temp->path()), QStringList{"ordner"});
}

// Beyond MAX_PATH (260) only the "\\?\" form reaches a file: the layer makes it.
void TestKundendateiWindows::langer_pfad() {
    QString ordner = temp->path();
    while (ordner.size() < 300) ordner += "/" + QString(40, QLatin1Char('o'));
    QVERIFY(QDir().mkpath(ordner));
    const QString ziel = ordner + "/kunden-mit-einem-langen-namen.dat";
    QVERIFY(ziel.size() > MAX_PATH);
    const KundenListe liste = beispielliste(3);
    kundendatei_schreiben(utf8(ziel), liste);
    kundendatei_schreiben(utf8(ziel), liste);  // once new, once replaced
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel))), bytes_von(liste));
    QCOMPARE(namen_in(ordner), QStringList{"kunden-mit-einem-langen-namen.dat"});
    QVERIFY(QDir(temp->path() + "/" + QString(40, QLatin1Char('o'))).removeRecursively());
}

// The window passes UTF-8; the file gets the name as typed, not its ANSI or OEM form.
void TestKundendateiWindows::umlaute_im_namen() {
    const QString name = QStringLiteral("Kunden äöü ÄÖÜ ß €.dat");
    const KundenListe liste = beispielliste(2);
    kundendatei_schreiben(utf8(pfad(name)), liste);
    QCOMPARE(namen_in(temp->path()), QStringList{name});
    kundendatei_schreiben(utf8(pfad(name)), liste);
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(pfad(name)))), bytes_von(liste));
    QCOMPARE(namen_in(temp->path()), QStringList{name});
}

// ReadFile and WriteFile moving a few bytes at a time are carried on, not taken for the
// end of the file or a full disk.
void TestKundendateiWindows::kurze_uebertragungen() {
    win::kuerzung_setzen([](std::string_view, DWORD) -> DWORD { return 7; });
    const QString ziel = pfad("kunden.dat");
    const KundenListe liste = beispielliste(30);
    kundendatei_schreiben(utf8(ziel), liste);
    kundendatei_schreiben(utf8(ziel), liste);
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel))), bytes_von(liste));
    win::kuerzung_setzen({});
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
}

// Every call of a save failing in turn, through the seam, with an error code outside
// the table (ERROR_IO_DEVICE, 1117): the save either reports that code and leaves the
// target with its old content, whole, or (where the failure only turned it to the
// in-place way, or hit the setting of attributes that Windows has carried over itself)
// saves; nothing is left beside the target either way. The removal of the
// save's own files is not failed: a removal that fails leaves that file, and that alone.
void TestKundendateiWindows::jeder_aufruf_scheitert_data() {
    QTest::addColumn<QString>("weg");
    QTest::newRow("neues Ziel") << "neu";
    QTest::newRow("ersetzt") << "ersetzt";
    QTest::newRow("an Ort und Stelle") << "in_place";
    QTest::newRow("laden") << "laden";
}

void TestKundendateiWindows::jeder_aufruf_scheitert() {
    QFETCH(QString, weg);
    const QString ziel = pfad("kunden.dat");
    const KundenListe alt = beispielliste(4, "Alt");
    const KundenListe neu = beispielliste(9);
    int getroffen = 0;
    for (int n = 1;; ++n) {
        if (weg == "neu")
            QFile::remove(ziel);
        else
            kundendatei_schreiben(utf8(ziel), alt);
        NterAufrufScheitert s{n, ERROR_IO_DEVICE, 0, {}};
        win::stoerung_setzen([&s](std::string_view aufruf) -> DWORD {
            if (aufruf == "DeleteFileW" || ++s.gezaehlt != s.n) return 0;
            s.getroffen = aufruf;
            return s.fehler;
        });
        Ausgang a;
        {
            std::unique_ptr<FremderGriff> halter;
            if (weg == "in_place")
                halter = std::make_unique<FremderGriff>(ziel, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            a = ausfuehren([&] {
                if (weg == "laden")
                    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel))), bytes_von(alt));
                else
                    kundendatei_schreiben(utf8(ziel), neu);
            });
        }
        win::stoerung_setzen({});
        if (s.getroffen.empty()) break;  // every call has failed once
        ++getroffen;
        const QByteArray wo = QByteArray("call ") + QByteArray::number(n) + " (" + s.getroffen.c_str() + ")";
        if (a.code != 0) {
            QVERIFY2(a == (Ausgang{1117, "E/A-Fehler 1117"}), wo + ": " + a.meldung.c_str());
            const Bytes vorher = weg == "neu" ? Bytes::keine_datei() : bytes_von(alt);
            QVERIFY2(datei_bytes(ziel) == vorher, wo);
        } else {
            // A load that could not close its handle has read the file all the same.
            QVERIFY2(weg != "laden" || s.getroffen == "CloseHandle", wo);
            QVERIFY2(datei_bytes(ziel) == bytes_von(weg == "laden" ? alt : neu), wo);
        }
        const QStringList uebrig = namen_in(temp->path());
        QVERIFY2(uebrig.isEmpty() || uebrig == QStringList{"kunden.dat"}, wo + ": " + uebrig.join(' ').toUtf8());
    }
    QVERIFY(getroffen >= 3);
}

// A save killed between writing its new file and putting it in place leaves
// ".kunden-<16 hex digits>.tmp" (or ReplaceFileW's ".alt"); the next save in the folder
// removes those, but not one a running save holds open, nor a file that only looks
// alike.
void TestKundendateiWindows::reste_getoeteter_speicherungen() {
    const QString ziel = pfad("kunden.dat");
    datei_schreiben(pfad(".kunden-0123456789abcdef.tmp"), QByteArray("alt"));
    datei_schreiben(pfad(".kunden-fedcba9876543210.alt"), QByteArray("alt"));
    datei_schreiben(pfad(".kunden-laufend000000000.tmp"), QByteArray("fremd"));
    datei_schreiben(pfad(".kunden-00000000000000aa.tmp"), QByteArray("laeuft"));
    const FremderGriff laufend(pfad(".kunden-00000000000000aa.tmp"), GENERIC_WRITE, 0);
    QVERIFY(laufend.h != INVALID_HANDLE_VALUE);
    const KundenListe liste = beispielliste(2);
    kundendatei_schreiben(utf8(ziel), liste);
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    QCOMPARE(namen_in(temp->path()),
             (QStringList{".kunden-00000000000000aa.tmp", ".kunden-laufend000000000.tmp", "kunden.dat"}));
}

// A leftover named with its maker is taken only where this machine's process that made
// it has ended: a share need not keep another PC's open file from being removed.
void TestKundendateiWindows::reste_nach_herkunft() {
    const std::wstring eigener = plattform::zufallsname(dateinamen::temp_hinten);
    const auto ich = dateinamen::herkunft_von<wchar_t>(eigener);
    QVERIFY(ich);
    QProcess kurz;  // this suite once more, which lists its cases and ends
    kurz.start(QCoreApplication::applicationFilePath(), {"-functions"});
    QVERIFY(kurz.waitForStarted());
    dateinamen::Herkunft beendet = *ich, fremd = *ich;
    beendet.prozess = static_cast<std::uint32_t>(kurz.processId());
    QVERIFY(kurz.waitForFinished());
    fremd.rechner ^= 1;
    const QString namen[] = {QString::fromStdWString(dateinamen::restname<wchar_t>(beendet, 1)),
                             QString::fromStdWString(dateinamen::restname<wchar_t>(fremd, 2)),
                             QString::fromStdWString(eigener)};
    for (const QString &name : namen) datei_schreiben(pfad(name), QByteArray("rest"));
    kundendatei_schreiben(utf8(pfad("kunden.dat")), beispielliste(2));
    QStringList bleiben{namen[1], namen[2], "kunden.dat"};
    bleiben.sort();
    QCOMPARE(namen_in(temp->path()), bleiben);
}

// A save in place killed while its copy is there leaves "<name>.sicherung-<random
// part>" beside a file that may hold part old, part new customers. The next load or
// save puts the old content back from the copy, removes the copy and says so, with
// the path as Windows users write it, though the window passes it with "/".
void TestKundendateiWindows::unterbrochenes_speichern_data() {
    QTest::addColumn<bool>("speichern");
    QTest::addColumn<QString>("name");  // as the next load or save is given it
    QTest::newRow("laden") << false << "kunden.dat";
    QTest::newRow("speichern") << true << "kunden.dat";
    // Windows takes a name in any case for the same file, and so for the same copy.
    QTest::newRow("laden, in Großbuchstaben") << false << "KUNDEN.DAT";
    QTest::newRow("speichern, in Großbuchstaben") << true << "KUNDEN.DAT";
}

void TestKundendateiWindows::unterbrochenes_speichern() {
    QFETCH(bool, speichern);
    QFETCH(QString, name);
    const QString kopie = unterbrochen(pfad("kunden.dat"));
    const QString ziel = pfad(name);
    QVERIFY(!kopie.isEmpty());
    Hinweis hinweis;
    const KundenListe neu = beispielliste(3);
    if (speichern) {
        kundendatei_schreiben(utf8(ziel), neu, &hinweis);
        QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    } else {
        QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel), &hinweis)), bytes_von(liste_alt()));
        QCOMPARE(datei_bytes(ziel), bytes_von(liste_alt()));
    }
    const QString h = QString::fromStdString(hinweis);
    QVERIFY2(h.contains(QStringLiteral("unterbrochen")), hinweis.c_str());
    QVERIFY2(h.contains(kopie), hinweis.c_str());
    QVERIFY2(h.contains(QDir::toNativeSeparators(ziel)), hinweis.c_str());
    // The file alone, in the case the user gave it where it was replaced.
    QCOMPARE(namen_in(temp->path()).join('/').toLower(), QStringLiteral("kunden.dat"));
}

// Files that look like a copy but are not this file's copy of one of its saves are
// never put back and never removed: the user's own backup of the everyday name, a
// file of the copy's form made by hand, the copy of another file renamed to this
// file's stem, and the copy of a file whose long name is cut to the same stem as this
// one's (names of 245 characters and more). The file loads as it is.
void TestKundendateiWindows::keine_kopie_ohne_marke_data() {
    QTest::addColumn<QString>("fremd");  // what lies beside the file
    QTest::addColumn<int>("laenge");     // the length of the names' common start
    QTest::newRow("eigene Sicherung") << "sicherung" << 6;
    QTest::newRow("von Hand in der Form einer Kopie") << "hand" << 6;
    QTest::newRow("Kopie einer anderen Datei") << "andere" << 6;
    QTest::newRow("lange Namen, ein Stamm") << "lang" << 245;
}

void TestKundendateiWindows::keine_kopie_ohne_marke() {
    QFETCH(QString, fremd);
    QFETCH(int, laenge);
    const QString anfang(laenge, QLatin1Char('K'));
    const QString ziel = pfad(anfang + "1.kd");
    const KundenListe liste = beispielliste(6, "Datei");
    QString daneben;  // the name of the file beside it
    if (fremd == "sicherung" || fremd == "hand") {
        daneben = QFileInfo(ziel).fileName() + (fremd == "sicherung" ? ".sicherung" : ".sicherung-0123456789abcdef");
        datei_schreiben(pfad(daneben), bytes_von(beispielliste(2, "Vorjahr")).inhalt);
    } else {
        // The other file's save killed while its copy is there; for "andere" that
        // copy is renamed to this file's stem, random part and all.
        const QString andere = pfad(anfang + "2.kd");
        daneben = unterbrochen(andere);
        QVERIFY(!daneben.isEmpty());
        if (fremd == "andere") {
            const QString umbenannt = QFileInfo(ziel).fileName() + daneben.mid(daneben.lastIndexOf(".sicherung-"));
            QVERIFY(QFile::rename(pfad(daneben), pfad(umbenannt)));
            daneben = umbenannt;
        }
    }
    kundendatei_schreiben(utf8(ziel), liste);
    const Bytes daneben_vorher = datei_bytes(pfad(daneben));
    Hinweis hinweis;
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel), &hinweis)), bytes_von(liste));
    QVERIFY2(!QString::fromStdString(hinweis).contains(QStringLiteral("wiederhergestellt")), hinweis.c_str());
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    kundendatei_schreiben(utf8(ziel), liste);
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    QCOMPARE(datei_bytes(pfad(daneben)), daneben_vorher);
}

// A copy whose file has been replaced since (here by another program that could not
// see it, which puts a new file in its place) no longer fits the file: it is not put
// back over the later content, it stays as it is, and the load says so.
void TestKundendateiWindows::veraltete_kopie() {
    const QString ziel = pfad("kunden.dat");
    const QString kopie = unterbrochen(ziel);
    QVERIFY(!kopie.isEmpty());
    const Bytes kopie_vorher = datei_bytes(pfad(kopie));
    const KundenListe spaeter = beispielliste(7, "Spaeter");
    datei_schreiben(pfad("anderswo.kd"), bytes_von(spaeter).inhalt);
    QVERIFY(::MoveFileExW(breit(pfad("anderswo.kd")).c_str(), breit(ziel).c_str(), MOVEFILE_REPLACE_EXISTING));
    Hinweis hinweis;
    QCOMPARE(bytes_von(kundendatei_lesen(utf8(ziel), &hinweis)), bytes_von(spaeter));
    const QString h = QString::fromStdString(hinweis);
    QVERIFY2(h.contains(QStringLiteral("nicht zurückgespielt")), hinweis.c_str());
    QVERIFY2(h.contains(kopie), hinweis.c_str());
    QVERIFY2(h.contains(QDir::toNativeSeparators(ziel)), hinweis.c_str());
    QCOMPARE(datei_bytes(ziel), bytes_von(spaeter));
    QCOMPARE(datei_bytes(pfad(kopie)), kopie_vorher);
}

// A copy that belongs to a user who could not have made it (here root's file, which
// wine shows as owned by ANONYMOUS LOGON, given a real copy's bytes and name, mark and
// all) is not put back, and the file that may be torn is not shown as if whole either:
// the load stops with a message naming the copy, and nothing changes. The folder and
// root's file are made by build.sh test as root (KUNDEN_FREMDER_ORDNER).
void TestKundendateiWindows::fremde_kopie() {
    const QString ordner = qEnvironmentVariable("KUNDEN_FREMDER_ORDNER");
    if (ordner.isEmpty())
        QSKIP(
            "needs a file of another user, which only root can make: build.sh test makes one when run as "
            "root and names its folder in KUNDEN_FREMDER_ORDNER");
    const QString ziel = ordner + "/kunden.dat";
    const QString gepflanzt = ordner + "/fremd.dat";
    const Bytes fremd = datei_bytes(gepflanzt);
    QVERIFY(!fremd.fehlt);
    const QString kopie = unterbrochen(ziel);
    QVERIFY(!kopie.isEmpty());
    const Bytes datei = datei_bytes(ziel);
    // Root's file gets the copy's bytes, mark and all: only its owner tells it apart.
    const Bytes echt = datei_bytes(ordner + "/" + kopie);
    datei_schreiben(gepflanzt, echt.inhalt);
    QVERIFY(::MoveFileExW(breit(gepflanzt).c_str(), breit(ordner + "/" + kopie).c_str(), MOVEFILE_REPLACE_EXISTING));
    Hinweis hinweis;
    const Ausgang a = ausfuehren([&] { (void)kundendatei_lesen(utf8(ziel), &hinweis); });
    QCOMPARE(a.code, int(zugriff_verweigert));
    for (const QString &teil :
         {QStringLiteral("„kunden.dat“"), QStringLiteral("nicht bestätigen"), QStringLiteral("Was zu tun ist"), kopie})
        QVERIFY2(QString::fromStdString(a.meldung).contains(teil), a.meldung.c_str());
    QVERIFY2(!QString::fromStdString(hinweis).contains(QStringLiteral("wiederhergestellt")), hinweis.c_str());
    QCOMPARE(datei_bytes(ziel), datei);
    QCOMPARE(datei_bytes(ordner + "/" + kopie), echt);
    // Put back as it was for the next run: root's file under its own name, ours gone.
    QVERIFY(::MoveFileExW(breit(ordner + "/" + kopie).c_str(), breit(gepflanzt).c_str(), MOVEFILE_REPLACE_EXISTING));
    datei_schreiben(gepflanzt, fremd.inhalt);
    QVERIFY(QFile::remove(ziel));
}

// A drive that keeps no file attributes: wine on a FAT or FUSE mount refuses
// SetFileAttributesW (ERROR_GEN_FAILURE; the seam refuses the first one here). A new
// file is saved all the same and is not hidden under its name: the attribute is looked
// at once more there.
void TestKundendateiWindows::laufwerk_ohne_attribute() {
    const QString ziel = pfad("kunden.dat");
    const KundenListe liste = beispielliste(4);
    win::stoerung_setzen([erste = true](std::string_view aufruf) mutable -> DWORD {
        if (aufruf != "SetFileAttributesW" || !erste) return 0;
        erste = false;
        return ERROR_GEN_FAILURE;
    });
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), liste); });
    win::stoerung_setzen({});
    QCOMPARE(a, Ausgang{});
    QCOMPARE(datei_bytes(ziel), bytes_von(liste));
    const DWORD attribute = ::GetFileAttributesW(reinterpret_cast<const wchar_t *>(ziel.utf16()));
    QVERIFY(attribute != INVALID_FILE_ATTRIBUTES);
    QVERIFY((attribute & FILE_ATTRIBUTE_HIDDEN) == 0);
    QCOMPARE(namen_in(temp->path()), QStringList{"kunden.dat"});
}

// A full disk: a small tmpfs that build.sh test mounts as root and names in
// KUNDEN_VOLLER_ORDNER, seen through wine's Z: drive. Wine passes the system's ENOSPC
// on as ERROR_DISK_FULL; the user reads "Zu wenig Speicherplatz", the target keeps its
// old content and nothing is left beside it.
void TestKundendateiWindows::voller_datentraeger() {
    const QString ordner = qEnvironmentVariable("KUNDEN_VOLLER_ORDNER");
    if (ordner.isEmpty())
        QSKIP(
            "needs a small tmpfs that only root can mount: build.sh test mounts one when run as root "
            "and names it in KUNDEN_VOLLER_ORDNER");
    const QString ziel = ordner + "/voll.dat";
    QFile::remove(ziel);
    const KundenListe alt = beispielliste(10, "Alt");
    kundendatei_schreiben(utf8(ziel), alt);
    // More than the file system holds (build.sh makes it 1 MiB).
    const KundenListe gross = beispielliste(40'000);
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), gross); });
    QCOMPARE(a, (Ausgang{101, "Zu wenig Speicherplatz"}));
    QCOMPARE(datei_bytes(ziel), bytes_von(alt));
    QCOMPARE(namen_in(ordner), QStringList{"voll.dat"});
    const Ausgang neu = ausfuehren([&] { kundendatei_schreiben(utf8(ordner + "/neu.dat"), gross); });
    QCOMPARE(neu, (Ausgang{101, "Zu wenig Speicherplatz"}));
    QCOMPARE(namen_in(ordner), QStringList{"voll.dat"});
    QVERIFY(QFile::remove(ziel));
}

// A save or load killed before each of its calls to the Win32 layer in turn (see
// getoetet_arbeiten). After each kill: every file it left beside the target is
// hidden; the next load gives the whole old list or the whole new one, and where it
// gives the old one because it put back the copy, it says so, with the path as Windows
// writes it; the save after that writes its list and leaves nothing beside it. The
// rows that kill the putting back of a copy start from a save in place killed while
// its copy is there (kopie_da_bei, from the row "an Ort und Stelle", which runs first).
void TestKundendateiWindows::getoetet_vor_jedem_aufruf_data() {
    QTest::addColumn<QString>("art");
    QTest::newRow("neues Ziel") << "neu";
    QTest::newRow("ersetzt") << "ersetzt";
    QTest::newRow("an Ort und Stelle") << "ort";
    QTest::newRow("Zurücknehmen beim Laden") << "laden";
    QTest::newRow("Zurücknehmen beim Speichern") << "speichern";
}

void TestKundendateiWindows::getoetet_vor_jedem_aufruf() {
    QFETCH(QString, art);
    const QString ziel = pfad("kunden.dat");
    const bool zuruecknehmen = art == "laden" || art == "speichern";
    if (zuruecknehmen && kopie_da_bei == 0) kopie_da_bei_finden();
    if (zuruecknehmen) QVERIFY(kopie_da_bei > 0);
    const Bytes alt = bytes_von(liste_alt());
    const Bytes neu = bytes_von(liste_neu());
    const KundenListe danach = beispielliste(5, "Danach");
    int getoetet_mal = 0;
    for (int n = 1;; ++n) {
        QVERIFY2(n < 1000, "the work never ended by itself");
        for (const QString &name : namen_in(temp->path())) {
            ::SetFileAttributesW(breit(pfad(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
            QVERIFY(QFile::remove(pfad(name)));
        }
        if (art != "neu") kundendatei_schreiben(utf8(ziel), liste_alt());
        if (zuruecknehmen) {
            QCOMPARE(getoetet(ziel, "ort", kopie_da_bei), getoetet_code);
            QCOMPARE(kopien_in(temp->path()).size(), 1);
        }
        const int ende = getoetet(ziel, art, n);
        const QByteArray wo = art.toUtf8() + ", killed before call " + QByteArray::number(n);
        if (ende == fertig_code) {
            QVERIFY2(datei_bytes(ziel) == (art == "laden" ? alt : neu), wo);
            break;
        }
        QVERIFY2(ende == getoetet_code, wo + ": exit code " + QByteArray::number(ende));
        ++getoetet_mal;

        const QStringList liegen = namen_in(temp->path());
        for (const QString &name : liegen)
            if (name != "kunden.dat")
                QVERIFY2((attribute(pfad(name)) & FILE_ATTRIBUTE_HIDDEN) != 0, wo + ": " + name.toUtf8() + " in view");
        if (art == "ort" && kopien_in(temp->path()).size() == 1) kopie_da_bei = n;

        Hinweis hinweis;
        Bytes geladen;
        const Ausgang a = ausfuehren([&] { geladen = bytes_von(kundendatei_lesen(utf8(ziel), &hinweis)); });
        const QByteArray was = wo + ": " + a.meldung.c_str() + " / " + hinweis.c_str();
        if (art == "neu" && a == Ausgang{2, "Datei nicht gefunden"}) {
            QVERIFY2(datei_bytes(ziel) == Bytes::keine_datei(), was);
        } else {
            QVERIFY2(a == Ausgang{}, was);
            QVERIFY2(geladen == alt || geladen == neu, was);
            if (!hinweis.empty()) {
                QVERIFY2(geladen == alt, was);
                const QString h = QString::fromStdString(hinweis);
                QVERIFY2(h.contains(QStringLiteral("unterbrochen")), was);
                QVERIFY2(h.contains(QDir::toNativeSeparators(ziel)), was);
            }
            QVERIFY2(datei_bytes(ziel) == geladen, was);
        }
        QVERIFY2(ausfuehren([&] { kundendatei_schreiben(utf8(ziel), danach); }) == Ausgang{}, wo);
        QVERIFY2(datei_bytes(ziel) == bytes_von(danach), wo);
        QVERIFY2(namen_in(temp->path()) == QStringList{"kunden.dat"},
                 wo + ": " + namen_in(temp->path()).join(' ').toUtf8());
    }
    qInfo("%s: killed before each of %d calls", qPrintable(art), getoetet_mal);
    QVERIFY(getoetet_mal >= 3);
    if (art == "ort") QVERIFY2(kopie_da_bei > 0, "no kill left the copy of a save in place");
}

// The Windows error codes a user meets with a file another program keeps to itself
// and with a name Windows refuses: each in German words, as the table's other codes
// are, not as "E/A-Fehler <n>". A lock violation is made through the seam: wine keeps
// no byte-range locks between programs as Windows does.
void TestKundendateiWindows::meldungen_von_windows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("speichern");
    QTest::addColumn<QString>("fehlschlag");  // a call the seam makes fail, or none
    QTest::addColumn<DWORD>("fehler");
    QTest::addColumn<int>("code");
    const DWORD kein = 0;
    QTest::newRow("Stern, speichern") << "a*b.dat" << true << QString() << kein << 123;
    QTest::newRow("Fragezeichen, laden") << "wer?.dat" << false << QString() << kein << 123;
    QTest::newRow("senkrechter Strich, speichern") << "a|b.dat" << true << QString() << kein << 123;
    QTest::newRow("gesperrter Bereich, laden")
        << "kunden.dat" << false << "ReadFile" << DWORD{ERROR_LOCK_VIOLATION} << 33;
    QTest::newRow("gesperrter Bereich, speichern")
        << "kunden.dat" << true << "WriteFile" << DWORD{ERROR_LOCK_VIOLATION} << 33;
    QTest::newRow("nicht geteilt, speichern")
        << "kunden.dat" << true << "CreateFileW" << DWORD{ERROR_SHARING_VIOLATION} << 33;
    // A drive that cannot do a step (FAT, a share), and a network drive gone away.
    QTest::newRow("nicht unterstuetzt, laden")
        << "kunden.dat" << false << "ReadFile" << DWORD{ERROR_NOT_SUPPORTED} << 50;
    QTest::newRow("netzlaufwerk getrennt, laden")
        << "kunden.dat" << false << "ReadFile" << DWORD{ERROR_NETNAME_DELETED} << 64;
}

void TestKundendateiWindows::meldungen_von_windows() {
    QFETCH(QString, name);
    QFETCH(bool, speichern);
    QFETCH(QString, fehlschlag);
    QFETCH(DWORD, fehler);
    QFETCH(int, code);
    const QString ziel = pfad(name);
    const KundenListe alt = beispielliste(3, "Alt");
    if (!fehlschlag.isEmpty()) kundendatei_schreiben(utf8(ziel), alt);
    const std::string aufruf = fehlschlag.toStdString();
    win::stoerung_setzen([&](std::string_view a) -> DWORD { return a == aufruf ? fehler : 0; });
    const Ausgang a = ausfuehren([&] {
        if (speichern)
            kundendatei_schreiben(utf8(ziel), beispielliste(2));
        else
            kundendatei_lesen(utf8(ziel));
    });
    win::stoerung_setzen({});
    const std::string name_meldung =
        "Diesen Dateinamen lässt Windows nicht zu (etwa wegen eines der Zeichen \\ / : * ? \" < > |)";
    const std::string kann_nicht =
        "Das Dateisystem, auf dem die Datei liegt (etwa ein USB-Stick oder ein Netzlaufwerk), kann einen dafür "
        "nötigen Schritt nicht ausführen";
    const std::string getrennt =
        "Die Verbindung zu dem Laufwerk, auf dem die Datei liegt, ist unterbrochen; bitte die Verbindung prüfen und "
        "noch einmal versuchen";
    const std::string erwartet = code == 123  ? name_meldung
                                 : code == 50 ? kann_nicht
                                 : code == 64 ? getrennt
                                              : std::string(in_anderem_programm);
    QCOMPARE(a, (Ausgang{code, erwartet}));
    QCOMPARE(namen_in(temp->path()), fehlschlag.isEmpty() ? QStringList{} : QStringList{"kunden.dat"});
    if (!fehlschlag.isEmpty()) QCOMPARE(datei_bytes(ziel), bytes_von(alt));
}

// What wine does not do as Windows does, so that only a run on Windows itself shows it:
// an ACL on the target that ReplaceFileW carries over, alternate data streams and the
// creation time kept, byte-range locks between two saves, and write-through that
// reaches the disk. Wine keeps no ACLs and no streams and issues no flush for
// *_WRITE_THROUGH, so the checks run only where the system is not wine.
void TestKundendateiWindows::acl_und_sperren_nur_unter_windows() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll && ::GetProcAddress(ntdll, "wine_get_version"))
        QSKIP(
            "wine keeps no ACLs, alternate data streams or byte-range locks as Windows does: "
            "this case runs on Windows itself");
    const QString ziel = pfad("kunden.dat");
    kundendatei_schreiben(utf8(ziel), beispielliste(2, "Alt"));
    // A stream of the old file and its creation time survive the replacement.
    {
        QFile strom(ziel + ":notiz");
        QVERIFY(strom.open(QIODevice::WriteOnly));
        QCOMPARE(strom.write("bleibt"), qint64{6});
    }
    WIN32_FILE_ATTRIBUTE_DATA vorher{};
    QVERIFY(::GetFileAttributesExW(breit(ziel).c_str(), GetFileExInfoStandard, &vorher));
    QTest::qWait(20);
    const KundenListe neu = beispielliste(6);
    kundendatei_schreiben(utf8(ziel), neu);
    WIN32_FILE_ATTRIBUTE_DATA nachher{};
    QVERIFY(::GetFileAttributesExW(breit(ziel).c_str(), GetFileExInfoStandard, &nachher));
    QCOMPARE(nachher.ftCreationTime.dwLowDateTime, vorher.ftCreationTime.dwLowDateTime);
    QCOMPARE(nachher.ftCreationTime.dwHighDateTime, vorher.ftCreationTime.dwHighDateTime);
    QCOMPARE(datei_bytes(ziel + ":notiz").inhalt, QByteArray("bleibt"));
    QCOMPARE(datei_bytes(ziel), bytes_von(neu));
    // An in-place save holds the whole file locked: a second one is refused meanwhile.
    const FremderGriff halter(ziel, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    QVERIFY(halter.h != INVALID_HANDLE_VALUE);
    OVERLAPPED ab_anfang{};
    QVERIFY(::LockFileEx(halter.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ab_anfang));
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), beispielliste(1)); });
    QCOMPARE(a, (Ausgang{33, in_anderem_programm}));
    QCOMPARE(datei_bytes(ziel), bytes_von(neu));
}

// A new file and an existing one saved and loaded on a network drive (also saved from
// one PC and loaded on the other) and on a FAT stick: the server holds exactly the
// list's records, the load gives them back, and nothing is left beside the file.
void TestKundendateiWindows::auf_laufwerken_data() {
    QTest::addColumn<QString>("art");
    QTest::addColumn<int>("vorher");  // customers in the file before, -1: no file
    QTest::addColumn<int>("anzahl");
    QTest::addColumn<int>("von");  // the PC that saves (the other, if any, loads)
    for (const auto &[art, wo] : {std::pair{"netz", "Netzlaufwerk"}, std::pair{"fat", "FAT-Laufwerk"}}) {
        QTest::addRow("%s, neu, drei", wo) << art << -1 << 3 << 0;
        QTest::addRow("%s, neu, 300", wo) << art << -1 << 300 << 0;
        QTest::addRow("%s, ersetzt, weniger", wo) << art << 5 << 3 << 0;
        QTest::addRow("%s, ersetzt, mehr", wo) << art << 5 << 300 << 0;
    }
    QTest::newRow("Netzlaufwerk, vom anderen PC ersetzt") << "netz" << 5 << 300 << 1;
}

void TestKundendateiWindows::auf_laufwerken() {
    QFETCH(QString, art);
    QFETCH(int, vorher);
    QFETCH(int, anzahl);
    QFETCH(int, von);
    const Laufwerke l = laufwerke(art);
    if (!l.fehlt.isEmpty()) QSKIP(qPrintable(l.fehlt));
    const QTemporaryDir ordner(l.pcs.front() + "kunden-XXXXXX");
    QVERIFY(ordner.isValid());
    const QString name = QFileInfo(ordner.path()).fileName() + "/kunden.dat";
    const QString laden = l.pcs.front() + name, speichern = l.pcs.value(von, l.pcs.front()) + name;
    const KundenListe liste = beispielliste(anzahl);
    if (vorher >= 0) kundendatei_schreiben(utf8(laden), beispielliste(vorher, "Alt"));
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(utf8(speichern), liste); }), Ausgang{});
    QCOMPARE(datei_bytes(l.server + name), bytes_von(liste));
    Bytes geladen;
    QCOMPARE(ausfuehren([&] { geladen = bytes_von(kundendatei_lesen(utf8(laden))); }), Ausgang{});
    // fusefat's own fault, not wine's or the load's: the same plain calls without the
    // storage layer read the same zeros (and on Linux so do open, pread, open, close and
    // read on its mount, without wine). The server's bytes are checked above.
    if (art == "fat" && geladen != bytes_von(liste) && fusefat_folge(laden, geladen.inhalt.size()) == geladen.inhalt)
        QSKIP(
            "fusefat reads zeros through a file read in part before another open and close of it; plain "
            "ReadFile calls read the same, so the load cannot be judged on this drive");
    QCOMPARE(geladen, bytes_von(liste));
    QCOMPARE(namen_in(QFileInfo(l.server + name).path()), QStringList{"kunden.dat"});
}

// Two PCs save into one folder of a network drive side by side: A's save is stopped
// at its first write, its temporary file there; B's save of another file, whose
// cleanup looks at every leftover in the folder, leaves A's alone (the same machine,
// and A's process runs: the name says so, though B cannot see A's handle through the
// other mount). A then ends its save: both files hold their lists, nothing is left.
void TestKundendateiWindows::netzlaufwerke_nebeneinander() {
    const Laufwerke l = laufwerke("netz");
    if (!l.fehlt.isEmpty()) QSKIP(qPrintable(l.fehlt));
    QCOMPARE(l.pcs.size(), 2);
    const QTemporaryDir ordner(l.pcs[0] + "kunden-XXXXXX");
    QVERIFY(ordner.isValid());
    const QString name = QFileInfo(ordner.path()).fileName();
    const QString ereignis = "kunden-nebeneinander-" + QString::number(::GetCurrentProcessId());
    const HANDLE bereit = ::CreateEventW(nullptr, TRUE, FALSE, (ereignis + "-bereit").toStdWString().c_str());
    const HANDLE weiter = ::CreateEventW(nullptr, TRUE, FALSE, (ereignis + "-weiter").toStdWString().c_str());
    QVERIFY(bereit && weiter);
    QProcess a;
    a.start(QCoreApplication::applicationFilePath(),
            {"--angehalten", QDir::toNativeSeparators(l.pcs[0] + name + "/a.dat"), ereignis});
    QVERIFY(a.waitForStarted());
    const HANDLE prozess = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(a.processId()));
    QVERIFY(prozess);
    const HANDLE warten[] = {bereit, prozess};
    const DWORD geweckt = ::WaitForMultipleObjects(2, warten, FALSE, 60'000);
    ::CloseHandle(prozess);
    // Whatever happens below, A is let go and waited for.
    struct Loslassen {
        HANDLE weiter;
        QProcess &a;
        ~Loslassen() {
            ::SetEvent(weiter);
            a.waitForFinished(60'000);
        }
    } loslassen{weiter, a};
    QCOMPARE(geweckt, WAIT_OBJECT_0);
    const QStringList reste_a = namen_in(l.server + name);
    QCOMPARE(reste_a.size(), 1);
    QVERIFY2(reste_a.front().startsWith(".kunden-"), qPrintable(reste_a.front()));
    const KundenListe liste_b = beispielliste(6, "Berta");
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(utf8(l.pcs[1] + name + "/b.dat"), liste_b); }), Ausgang{});
    QStringList jetzt{reste_a.front(), "b.dat"};
    jetzt.sort();
    QCOMPARE(namen_in(l.server + name), jetzt);
    ::SetEvent(weiter);
    QVERIFY(a.waitForFinished(60'000));
    QCOMPARE(a.exitCode(), fertig_code);
    QCOMPARE(datei_bytes(l.server + name + "/a.dat"), bytes_von(liste_neu()));
    QCOMPARE(datei_bytes(l.server + name + "/b.dat"), bytes_von(liste_b));
    QCOMPARE(namen_in(l.server + name), (QStringList{"a.dat", "b.dat"}));
    ::CloseHandle(bereit);
    ::CloseHandle(weiter);
}

// The final replace on a network drive fails: refused by the share (the save then
// writes in place behind its copy), failed outright (the old file stays), and really
// with the file held open on the same PC with every sharing granted (sshfs moves an
// open file aside before a rename over it). Never is the name empty afterwards: the
// file there holds the old list or the new, a failure says what in German (never
// "Datei nicht gefunden."), and nothing is left in view.
void TestKundendateiWindows::netzlaufwerk_ersetzen_scheitert_data() {
    QTest::addColumn<DWORD>("fehler");  // what the seam makes ReplaceFileW answer, 0: none
    QTest::addColumn<bool>("neu");      // whether the file then holds the new list
    QTest::newRow("verweigert") << DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT} << true;
    QTest::newRow("Zugriff verweigert") << DWORD{ERROR_ACCESS_DENIED} << true;
    QTest::newRow("gescheitert") << DWORD{ERROR_GEN_FAILURE} << false;
    QTest::newRow("Netz weg") << DWORD{ERROR_UNEXP_NET_ERR} << false;
    QTest::newRow("auf demselben PC offen") << DWORD{0} << true;
}

void TestKundendateiWindows::netzlaufwerk_ersetzen_scheitert() {
    QFETCH(DWORD, fehler);
    QFETCH(bool, neu);
    const Laufwerke l = laufwerke("netz");
    if (!l.fehlt.isEmpty()) QSKIP(qPrintable(l.fehlt));
    const QTemporaryDir ordner(l.pcs[0] + "kunden-XXXXXX");
    QVERIFY(ordner.isValid());
    const QString name = QFileInfo(ordner.path()).fileName() + "/kunden.dat";
    const QString ziel = l.pcs[0] + name;
    const KundenListe alt = beispielliste(4, "Alt"), liste = beispielliste(8);
    kundendatei_schreiben(utf8(ziel), alt);
    std::unique_ptr<FremderGriff> offen;
    if (fehler == 0)
        offen =
            std::make_unique<FremderGriff>(ziel, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    else
        win::stoerung_setzen(
            [fehler](std::string_view aufruf) -> DWORD { return aufruf == "ReplaceFileW" ? fehler : 0; });
    const Ausgang a = ausfuehren([&] { kundendatei_schreiben(utf8(ziel), liste); });
    win::stoerung_setzen({});
    offen.reset();
    if (neu) {
        QCOMPARE(a, Ausgang{});
    } else {
        QVERIFY2(a.code != 0, a.meldung.c_str());
        QVERIFY2(a.meldung.find("Datei nicht gefunden") == std::string::npos, a.meldung.c_str());
    }
    QCOMPARE(datei_bytes(l.server + name), bytes_von(neu ? liste : alt));
    QCOMPARE(datei_bytes(ziel), bytes_von(neu ? liste : alt));
    // What lies in the folder as the server sees it, and nothing of it in view.
    for (const QString &n : namen_in(QFileInfo(l.server + name).path()))
        QVERIFY2(n == "kunden.dat" || n.startsWith('.'), qPrintable(n));
}

// The suite, or (with "--getoetet ART N") the program a case kills, see getoetet_arbeiten,
// or (with "--angehalten ZIEL EREIGNIS") the one it stops, see angehalten_arbeiten.
int main(int argc, char *argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--getoetet") == 0) return getoetet_arbeiten(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--angehalten") == 0) return angehalten_arbeiten(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestKundendateiWindows suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "test_kundendatei_windows.moc"
