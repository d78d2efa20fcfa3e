// The customer file: format, round trip, atomic saving, and every failure the user
// can meet, each made by a real fault of the system where one can be had.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>

#include "customers/sortierung.h"
#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/fehler.h"

namespace {

// The columns of a failure table: how the fault is made in the temp folder
// (`einrichten`, which returns the name to use), what the child process does to its
// own rights or limits first (`kind`), and the code and message expected.
void fehlerspalten() {
    QTest::addColumn<std::function<std::string(const std::string &)>>("einrichten");
    QTest::addColumn<std::function<void()>>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("meldung");
}

// Links in a circle, at the file or at a folder on the way: the kernel's limit of links
// a name may lead through, told in German. The same rows for a load and a save.
void verweisschleifen() {
    using E = std::function<std::string(const std::string &)>;
    const std::function<void()> ohne = keine_vorbereitung;
    const QString meldung =
        QString::fromUtf8("Der Dateiname führt über zu viele symbolische Verknüpfungen, vermutlich im Kreis");
    QTest::newRow("verweisschleife") << E([](const std::string &o) {
        ::symlink("b", (o + "/a").c_str());
        ::symlink("a", (o + "/b").c_str());
        return o + "/a";
    }) << ohne << 1921 << meldung;
    QTest::newRow("verweisschleife als ordner") << E([](const std::string &o) {
        ::symlink("kreis", (o + "/kreis").c_str());
        return o + "/kreis/kunden";
    }) << ohne << 1921 << meldung;
}

}  // namespace

class TestKundendatei : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fremde_datei_bleibt_byte_fuer_byte();
    void drei_kunden_sind_240_bytes();
    void leere_liste_gibt_leere_datei();
    void fehler_beim_laden_data();
    void fehler_beim_laden();
    void fehler_beim_speichern_data();
    void fehler_beim_speichern();
    void schreibgeschuetzte_datei_laedt();
    void speichern_ersetzt_ohne_reste();
    void rechte_und_verknuepfungen_bleiben();
    void lange_pfade_gehen();
    void errno_bedeutungen_data();
    void errno_bedeutungen();

private:
    std::unique_ptr<QTemporaryDir> temp;
    std::string ordner;
};

void TestKundendatei::initTestCase() {
    kundendatei_vorbereiten();  // a file size limit then gives EFBIG, as in the program
}

void TestKundendatei::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    ordner = temp->path().toStdString();
    ::chmod(ordner.c_str(), 0777);  // children that drop their uid work here too
}

void TestKundendatei::cleanup() {
    // A folder a case made read-only must be writable again for the temporary folder to
    // go: an ordinary user, unlike root, cannot delete what is inside it otherwise.
    QDirIterator ordner_darin(temp->path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                              QDirIterator::Subdirectories);
    while (ordner_darin.hasNext()) ::chmod(QFile::encodeName(ordner_darin.next()).constData(), 0700);
    temp.reset();
}

void TestKundendatei::fremde_datei_bleibt_byte_fuer_byte() {
    // fremd.kdn: five records in number order (-7, 0, 3, 3, INT32_MAX) written by
    // hand: tail bytes after every text, field-less bytes that are not zero, a
    // length byte of 200 in a field of 10, the number 3 twice.
    const std::string fixture = KUNDEN_FIXTURES "/fremd.kdn";
    const Bytes original = datei_bytes(fixture);
    QCOMPARE(original.size(), 400);

    KundenListe liste;
    liste.ersetzen(kundendatei_lesen(fixture));
    QCOMPARE(liste.anzahl(), std::size_t{5});
    QCOMPARE(liste[0].kundennummer, -7);
    QCOMPARE(liste[4].kundennummer, INT32_MAX);
    QCOMPARE(std::string(liste[1].vorname.text()), std::string("Bertxyzxyz"));  // clamped to 10
    nach_kundennummer_sortieren(liste);

    const std::string kopie = ordner + "/kopie";
    kundendatei_schreiben(kopie, liste);
    QCOMPARE(datei_bytes(kopie), original);
}

void TestKundendatei::drei_kunden_sind_240_bytes() {
    const KundenListe liste = beispielliste(3);
    const std::string pfad = ordner + "/drei";
    kundendatei_schreiben(pfad, liste);
    const Bytes inhalt = datei_bytes(pfad);
    QCOMPARE(inhalt.size(), 240);
    QCOMPARE(inhalt, bytes_von(liste));
    KundenListe zurueck;
    zurueck.ersetzen(kundendatei_lesen(pfad));
    QCOMPARE(bytes_von(zurueck), inhalt);
}

void TestKundendatei::leere_liste_gibt_leere_datei() {
    const std::string pfad = ordner + "/leer";
    datei_schreiben(pfad, std::string(800, 'x'));
    kundendatei_schreiben(pfad, KundenListe{});
    QCOMPARE(datei_bytes(pfad), Bytes(QByteArray()));
    QCOMPARE(kundendatei_lesen(pfad).size(), std::size_t{0});
}

void TestKundendatei::fehler_beim_laden_data() {
    fehlerspalten();
    using E = std::function<std::string(const std::string &)>;
    const std::function<void()> ohne = keine_vorbereitung;

    QTest::newRow("datei fehlt") << E([](const std::string &o) { return o + "/fehlt"; }) << ohne << 2
                                 << "Datei nicht gefunden";
    QTest::newRow("ordner fehlt") << E([](const std::string &o) { return o + "/kein/ordner"; }) << ohne << 3
                                  << QString::fromUtf8("Ungültiger Dateiname");
    QTest::newRow("datei als ordner") << E([](const std::string &o) {
        datei_schreiben(o + "/datei", "");
        return o + "/datei/kunden";
    }) << ohne << 3 << QString::fromUtf8("Ungültiger Dateiname");
    QTest::newRow("name zu lang") << E([](const std::string &o) { return o + "/" + std::string(300, 'n'); }) << ohne
                                  << 3 << QString::fromUtf8("Ungültiger Dateiname");
    QTest::newRow("250 bytes") << E([](const std::string &o) {
        datei_schreiben(o + "/kurz", std::string(250, 'k'));
        return o + "/kurz";
    }) << ohne << 100 << "Versuch hinter dem Dateiende zu lesen";
    QTest::newRow("ordner statt datei") << E([](const std::string &o) { return o; }) << ohne << 5
                                        << "Dateizugriff verweigert";
    QTest::newRow("fifo ohne schreiber") << E([](const std::string &o) {
        ::mkfifo((o + "/fifo").c_str(), 0666);
        return o + "/fifo";
    }) << ohne << 5 << "Dateizugriff verweigert";
    // What is not a regular file is refused by its kind, before it is opened: a
    // socket or a terminal cannot be opened at all (ENXIO), a device without a driver
    // neither; and none of them is a customer file.
    QTest::newRow("socket") << E([](const std::string &o) {
        const std::string name = o + "/socket";
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::strncpy(adresse.sun_path, name.c_str(), sizeof adresse.sun_path - 1);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(s, reinterpret_cast<const sockaddr *>(&adresse), sizeof adresse);
        ::close(s);  // the socket file stays
        return name;
    }) << ohne << 5 << "Dateizugriff verweigert";
    // /dev/tty without a terminal (as in CI) cannot be opened; with one it can. Where a
    // system has no /dev/tty at all, /dev/null stands in.
    QTest::newRow("/dev/tty") << E([](const std::string &) {
        return std::string(::access("/dev/tty", F_OK) == 0 ? "/dev/tty" : "/dev/null");
    }) << ohne << 5 << "Dateizugriff verweigert";
    // As root: a device node of a character major no driver has taken (the range set
    // aside for local use, checked against /proc/devices). As an ordinary user, who may
    // not make one, /dev/null stands in: a device that opens, but is no file either.
    QTest::newRow("geraet ohne treiber") << E([](const std::string &o) {
        const std::string name = o + "/geraet";
        const QByteArray belegt = datei_bytes(QStringLiteral("/proc/devices")).inhalt;
        for (int major = 60; major <= 63; ++major)
            if (!belegt.contains("\n" + QByteArray::number(major) + " ") &&
                ::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(major, 0)) == 0)
                return name;
        return std::string("/dev/null");
    }) << ohne << 5 << "Dateizugriff verweigert";
    // A link whose target lies in a folder that does not exist: the missing folder
    // is the message, as when saving to it; a link to a missing file in a folder that
    // exists is a missing file.
    QTest::newRow("verweis in fehlenden ordner") << E([](const std::string &o) {
        ::symlink("kein/ordner/kunden", (o + "/verweis").c_str());
        return o + "/verweis";
    }) << ohne << 3 << QString::fromUtf8("Ungültiger Dateiname");
    QTest::newRow("verweiskette in fehlenden ordner") << E([](const std::string &o) {
        ::mkdir((o + "/ablage").c_str(), 0777);
        ::symlink((o + "/kein/kunden").c_str(), (o + "/ablage/zweiter").c_str());
        ::symlink("ablage/zweiter", (o + "/erster").c_str());
        return o + "/erster";
    }) << ohne << 3 << QString::fromUtf8("Ungültiger Dateiname");
    verweisschleifen();
    QTest::newRow("verweis auf fehlende datei") << E([](const std::string &o) {
        ::mkdir((o + "/ablage").c_str(), 0777);
        ::symlink("ablage/spaeter", (o + "/verweis").c_str());
        return o + "/verweis";
    }) << ohne << 2 << "Datei nicht gefunden";
    QTest::newRow("keine leserechte (uid abgegeben)") << E([](const std::string &o) {
        datei_schreiben(o + "/geheim", std::string(80, 'g'));
        ::chmod((o + "/geheim").c_str(), 0200);  // write-only: not even its owner may read it
        return o + "/geheim";
    }) << std::function<void()>(als_gewoehnlicher_nutzer)
                                                      << 5 << "Dateizugriff verweigert";
    QTest::newRow("zu viele offene dateien (RLIMIT_NOFILE)") << E([](const std::string &o) {
        datei_schreiben(o + "/da", std::string(80, 'd'));
        return o + "/da";
    }) << std::function<void()>([] {
        rlimit grenze{};
        ::getrlimit(RLIMIT_NOFILE, &grenze);
        grenze.rlim_cur = 8;  // the hard limit stays, so that it can be lifted again
        ::setrlimit(RLIMIT_NOFILE, &grenze);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
    }) << 4 << QString::fromUtf8("Zu viele geöffnete Dateien");
}

void TestKundendatei::fehler_beim_laden() {
    QFETCH(std::function<std::string(const std::string &)>, einrichten);
    QFETCH(std::function<void()>, kind);
    QFETCH(int, code);
    QFETCH(QString, meldung);
#ifdef KUNDEN_MIT_SANITIZERN
    // The sanitizers check memory through a pipe of their own, which a process that
    // has used up its descriptors cannot open: they would report a false fault.
    if (QByteArray(QTest::currentDataTag()).contains("RLIMIT_NOFILE"))
        QSKIP("needs free descriptors under the sanitizers");
#endif
    const std::string pfad = einrichten(ordner);
    const Ausgang a = im_kindprozess(kind, [&] { kundendatei_lesen(pfad); });
    QCOMPARE(a.code, code);
    QCOMPARE(QString::fromStdString(a.meldung), meldung);
}

void TestKundendatei::fehler_beim_speichern_data() {
    fehlerspalten();
    using E = std::function<std::string(const std::string &)>;
    const std::function<void()> ohne = keine_vorbereitung;
    const auto alte_datei = [](const std::string &o, const char *name, mode_t rechte) {
        datei_schreiben(o + "/" + name,
                        "alter Inhalt, 80 Bytes lang .................................................");
        ::chmod((o + "/" + name).c_str(), rechte);
        return o + "/" + name;
    };

    QTest::newRow("ordner fehlt") << E([](const std::string &o) { return o + "/kein/ordner"; }) << ohne << 3
                                  << QString::fromUtf8("Ungültiger Dateiname");
    QTest::newRow("verweis in fehlenden ordner") << E([](const std::string &o) {
        ::symlink("kein/ordner/kunden", (o + "/verweis").c_str());
        return o + "/verweis";
    }) << ohne << 3 << QString::fromUtf8("Ungültiger Dateiname");
    verweisschleifen();
    QTest::newRow("ziel ist ordner") << E([](const std::string &o) {
        ::mkdir((o + "/ordner").c_str(), 0777);
        return o + "/ordner";
    }) << ohne << 5 << "Dateizugriff verweigert";
    QTest::newRow("datei schreibgeschuetzt (uid abgegeben)")
        << E([=](const std::string &o) { return alte_datei(o, "nurlesen", 0444); })
        << std::function<void()>(als_gewoehnlicher_nutzer) << 5 << "Dateizugriff verweigert";
    // A file only the user may write in a folder the user may not: written in place, its
    // copy kept in the user's own state folder; refused only where there is none (here
    // one that cannot be made, below /proc).
    QTest::newRow("ordner schreibgeschuetzt, keine eigene ablage (uid abgegeben)") << E([=](const std::string &o) {
        ::mkdir((o + "/zu").c_str(), 0777);
        const std::string ziel = alte_datei(o, "zu/kunden", 0644);
        if (::geteuid() == 0) ::chown(ziel.c_str(), 65534, 65534);
        ::chmod((o + "/zu").c_str(), 0555);
        return ziel;
    }) << std::function<void()>([] {
        als_gewoehnlicher_nutzer();
        ::setenv("XDG_STATE_HOME", "/proc/kunden-ablage", 1);
    }) << 5 << "Dateizugriff verweigert";
    QTest::newRow("platte voll (RLIMIT_FSIZE)")
        << E([=](const std::string &o) { return alte_datei(o, "voll", 0644); }) << std::function<void()>([] {
               const rlimit grenze{1000, 1000};
               ::setrlimit(RLIMIT_FSIZE, &grenze);
           })
        << 101 << "Zu wenig Speicherplatz";
}

void TestKundendatei::fehler_beim_speichern() {
    QFETCH(std::function<std::string(const std::string &)>, einrichten);
    QFETCH(std::function<void()>, kind);
    QFETCH(int, code);
    QFETCH(QString, meldung);
    const std::string pfad = einrichten(ordner);
    const std::string ordner_des_ziels = pfad.substr(0, pfad.find_last_of('/'));
    const Bytes vorher = datei_bytes(pfad);
    const auto namen_vorher = eintraege(ordner_des_ziels);
    const KundenListe liste = beispielliste(100);  // 8000 bytes, over the size limit above

    const Ausgang a = im_kindprozess(kind, [&] { kundendatei_schreiben(pfad, liste); });
    QCOMPARE(a.code, code);
    QCOMPARE(QString::fromStdString(a.meldung), meldung);
    QCOMPARE(datei_bytes(pfad), vorher);                  // the old file is intact
    QCOMPARE(eintraege(ordner_des_ziels), namen_vorher);  // and no temporary file is left
}

void TestKundendatei::schreibgeschuetzte_datei_laedt() {
    const std::string pfad = ordner + "/nurlesen";
    kundendatei_schreiben(pfad, beispielliste(2));
    ::chmod(pfad.c_str(), 0444);
    // As an ordinary user, for whom the file is really read-only.
    const Ausgang a = im_kindprozess(als_gewoehnlicher_nutzer, [&] {
        if (kundendatei_lesen(pfad).size() != 2) throw std::runtime_error("wrong count");
    });
    QCOMPARE(a.code, 0);
}

void TestKundendatei::speichern_ersetzt_ohne_reste() {
    const std::string pfad = ordner + "/kunden";
    kundendatei_schreiben(pfad, beispielliste(5));
    const KundenListe neu = beispielliste(2);
    kundendatei_schreiben(pfad, neu);
    QCOMPARE(datei_bytes(pfad), bytes_von(neu));
    QCOMPARE(eintraege(ordner), std::vector<std::string>{"kunden"});
}

void TestKundendatei::rechte_und_verknuepfungen_bleiben() {
    const mode_t alte_maske = ::umask(022);
    const std::string neu = ordner + "/neu";
    kundendatei_schreiben(neu, beispielliste(1));
    struct stat st {};
    ::stat(neu.c_str(), &st);
    QCOMPARE(st.st_mode & 07777, mode_t{0644});  // 0666 less the umask

    const std::string eng = ordner + "/eng";
    kundendatei_schreiben(eng, beispielliste(1));
    ::chmod(eng.c_str(), 0640);
    kundendatei_schreiben(eng, beispielliste(3));
    ::stat(eng.c_str(), &st);
    QCOMPARE(st.st_mode & 07777, mode_t{0640});
    ::umask(alte_maske);

    // A link is written through: it stays a link, and its target gets the content.
    ::mkdir((ordner + "/ablage").c_str(), 0777);
    const std::string ziel = ordner + "/ablage/echt";
    kundendatei_schreiben(ziel, beispielliste(1));
    const std::string verweis = ordner + "/verweis";
    QCOMPARE(::symlink("ablage/echt", verweis.c_str()), 0);
    const KundenListe drei = beispielliste(3);
    kundendatei_schreiben(verweis, drei);
    ::lstat(verweis.c_str(), &st);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(datei_bytes(ziel), bytes_von(drei));

    // A link to a file that does not exist yet creates that file.
    const std::string haengend = ordner + "/haengend";
    QCOMPARE(::symlink("ablage/spaeter", haengend.c_str()), 0);
    kundendatei_schreiben(haengend, drei);
    QCOMPARE(datei_bytes(ordner + "/ablage/spaeter"), bytes_von(drei));
    ::lstat(haengend.c_str(), &st);
    QVERIFY(S_ISLNK(st.st_mode));
}

void TestKundendatei::lange_pfade_gehen() {
    std::string pfad = ordner;
    while (pfad.size() < 700) {
        pfad += "/" + std::string(60, 'o');
        QCOMPARE(::mkdir(pfad.c_str(), 0777), 0);
    }
    pfad += "/kunden";
    const KundenListe liste = beispielliste(4);
    kundendatei_schreiben(pfad, liste);
    KundenListe zurueck;
    zurueck.ersetzen(kundendatei_lesen(pfad));
    QCOMPARE(bytes_von(zurueck), bytes_von(liste));
}

void TestKundendatei::errno_bedeutungen_data() {
    // Faults that cannot be made on demand here: the error numbers they give.
    QTest::addColumn<int>("fehler");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("meldung");
    QTest::newRow("EIO zeigt seine nummer") << EIO << EIO << "E/A-Fehler 5";
    QTest::newRow("ENOSPC") << ENOSPC << 101 << "Zu wenig Speicherplatz";
    QTest::newRow("EDQUOT") << EDQUOT << 101 << "Zu wenig Speicherplatz";
    QTest::newRow("EROFS") << EROFS << 5 << "Dateizugriff verweigert";
    QTest::newRow("EPERM") << EPERM << 5 << "Dateizugriff verweigert";
    QTest::newRow("ENFILE") << ENFILE << 4 << QString::fromUtf8("Zu viele geöffnete Dateien");
    QTest::newRow("ELOOP") << ELOOP << 1921
                           << QString::fromUtf8(
                                  "Der Dateiname führt über zu viele symbolische Verknüpfungen, vermutlich im Kreis");
    QTest::newRow("ENXIO") << ENXIO << ENXIO << QString("E/A-Fehler %1").arg(ENXIO);
    // A file system that cannot do a step (FAT, a share) and a share whose link is gone,
    // in words rather than "E/A-Fehler 38".
    const QString kann_nicht = QString::fromUtf8(
        "Das Dateisystem, auf dem die Datei liegt (etwa ein USB-Stick oder ein Netzlaufwerk), kann einen dafür "
        "nötigen Schritt nicht ausführen");
    const QString getrennt = QString::fromUtf8(
        "Die Verbindung zu dem Laufwerk, auf dem die Datei liegt, ist unterbrochen; bitte die Verbindung prüfen und "
        "noch einmal versuchen");
    QTest::newRow("ENOSYS") << ENOSYS << 50 << kann_nicht;
    QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP << 50 << kann_nicht;
    QTest::newRow("ENOTCONN") << ENOTCONN << 64 << getrennt;
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 64 << getrennt;
}

void TestKundendatei::errno_bedeutungen() {
    QFETCH(int, fehler);
    QFETCH(int, code);
    QFETCH(QString, meldung);
    const EInOutError e = plattform::aus_errno(fehler);
    QCOMPARE(e.code(), code);
    QCOMPARE(QString::fromUtf8(e.what()), meldung);
}

QTEST_APPLESS_MAIN(TestKundendatei)
#include "test_kundendatei.moc"
