// The customer file where an office keeps it: a share that two PCs mount (one folder
// mounted twice through sshfs, over an ssh server this suite starts on 127.0.0.1), a
// FAT stick (an image through fusefat, and through the kernel's vfat where it has one),
// and a plain local folder. KUNDEN_ABLAGEN says which a run uses ("lokal", "sshfs",
// "fat", "vfat", comma-separated; all by default): the local rows are fast, the others
// start servers and mounts. Where FUSE, the kernel's driver or a tool is missing, or the
// user may not use /dev/fuse, those rows are skipped with the reason.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "storage/dateinamen.h"
#include "storage/kundendatei.h"
#include "storage/linux/anlage.h"
#include "storage/linux/systemaufrufe.h"

namespace {

// Where one kind of storage is seen: `a` and `b` by two PCs (the same folder for a
// local one or a stick), `server` as the machine that keeps it sees it (for looking at
// what lies there without any client's cache). `fehlt` says why it is not there.
struct Ablage {
    std::string a, b, server;
    QString fehlt;
};

QString programm(const char *name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

// Runs a program to its end; its output on failure, for the reason of a skip.
bool ausfuehren_programm(const QString &name, const QStringList &argumente, QString *fehler = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(name, argumente);
    const bool ok =
        p.waitForStarted() && p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && fehler) *fehler = name + " " + argumente.join(' ') + ": " + QString::fromLocal8Bit(p.readAll());
    return ok;
}

// A port nobody listens on now; sshd is started on it, and once more on another should
// someone take it in between.
int freier_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adresse;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&adresse), &laenge) == 0)
        port = ntohs(adresse.sin_port);
    ::close(s);
    return port;
}

// What a load gives, or a failed load's message where it throws (never equal to a list).
Bytes geladen(const std::string &pfad) {
    try {
        return bytes_von(kundendatei_lesen(pfad));
    } catch (const EInOutError &e) {
        Bytes b(QByteArray("load failed: ") + e.what());
        b.fehlt = true;
        return b;
    }
}

// The names a save's files have in a folder (temporary files and copies).
std::vector<std::string> reste(const std::string &ordner) {
    std::vector<std::string> gefunden;
    for (const std::string &name : eintraege(ordner))
        if (name.rfind(".kunden-", 0) == 0) gefunden.push_back(name);
    return gefunden;
}

// Whether a FUSE file system is mounted at `ort`, so that no row runs on the empty
// folder beneath a mount that did not happen.
bool ist_fuse(const std::string &ort) {
    struct statfs st {};
    return ::statfs(ort.c_str(), &st) == 0 && st.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
}

bool fuse_nutzbar(QString &grund) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        grund = ::access("/dev/fuse", F_OK) == 0 ? "this user may not use /dev/fuse" : "/dev/fuse is missing";
        return false;
    }
    return true;
}

// A pipe the test and a child speak over: one byte says a step was reached.
struct Rohr {
    int lesen = -1, schreiben = -1;
    Rohr() {
        int r[2];
        if (::pipe(r) != 0) qFatal("pipe");
        lesen = r[0];
        schreiben = r[1];
    }
    ~Rohr() {
        ::close(lesen);
        schliessen();
    }
    // The writing end closed: the reader then reads the end instead of waiting.
    void schliessen() {
        if (schreiben >= 0) ::close(schreiben);
        schreiben = -1;
    }
    void melden() const {
        const char c = 'x';
        if (::write(schreiben, &c, 1) != 1) ::_exit(5);
    }
    bool abwarten() const {
        char c = 0;
        return ::read(lesen, &c, 1) == 1;
    }
};

// The seam for one call: `tun` runs before the `n`-th call of that name, whose errno
// it answers (0: the call is made).
void vor_dem_aufruf(const std::string &aufruf, int n, std::function<int()> tun) {
    sys::stoerung_setzen([aufruf, n, tun = std::move(tun), gezaehlt = 0](std::string_view name) mutable {
        if (name != aufruf || ++gezaehlt != n) return 0;
        return tun();
    });
}

}  // namespace

class TestDateisysteme : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    std::map<QString, Ablage> ablagen;
    std::vector<std::string> einhaengepunkte;  // unmounted again in this order's reverse
    std::unique_ptr<QProcess> sshd;

    void ablagen_spalte();
    std::vector<QString> arten(std::initializer_list<const char *> moegliche) const;
    Ablage ablage_holen(const QString &art);
    void sshfs_einrichten();
    void fat_einrichten();
    void vfat_einrichten();
    QString sshd_starten(const QString &ordner);
    void aufraeumen(const std::string &ordner);

public:
    ~TestDateisysteme() override { cleanupTestCase(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void speichern_und_laden_data();
    void speichern_und_laden();
    void laufendes_speichern_bleibt_data();
    void laufendes_speichern_bleibt();
    void getoetetes_speichern_data();
    void getoetetes_speichern();
    void getoetet_vor_jedem_aufruf_data();
    void getoetet_vor_jedem_aufruf();
    void reste_nach_herkunft_data();
    void reste_nach_herkunft();
    void umbenennen_scheitert_data();
    void umbenennen_scheitert();
    void rechte_nicht_haltbar_data();
    void rechte_nicht_haltbar();
};

void TestDateisysteme::initTestCase() {
    QVERIFY(tmp.isValid());
    // Readable by others, so that the server's view of the share works for any user.
    ::chmod(tmp.path().toLocal8Bit().constData(), 0755);
    const QStringList gewollt =
        qEnvironmentVariable("KUNDEN_ABLAGEN", "lokal,sshfs,fat,vfat").split(',', Qt::SkipEmptyParts);
    if (gewollt.contains("lokal")) {
        const std::string ordner = (tmp.path() + "/lokal").toStdString();
        QCOMPARE(::mkdir(ordner.c_str(), 0777), 0);
        ablagen["lokal"] = {ordner, ordner, ordner, {}};
    }
    if (gewollt.contains("sshfs")) sshfs_einrichten();
    if (gewollt.contains("fat")) fat_einrichten();
    if (gewollt.contains("vfat")) vfat_einrichten();
}

// Everything this suite started, stopped also when a case failed: the mounts first,
// then the server they spoke to.
void TestDateisysteme::cleanupTestCase() {
    sys::stoerung_setzen({});
    const QString fusermount = programm("fusermount3"), umount = programm("umount");
    for (auto ort = einhaengepunkte.rbegin(); ort != einhaengepunkte.rend(); ++ort) {
        if (ist_fuse(*ort))
            ausfuehren_programm(fusermount, {"-u", "-z", QString::fromStdString(*ort)});
        else
            ausfuehren_programm(umount, {"-l", QString::fromStdString(*ort)});
    }
    einhaengepunkte.clear();
    if (sshd) {
        sshd->terminate();
        sshd->waitForFinished(30'000);
        sshd.reset();
    }
}

// The ssh server on 127.0.0.1 on a free port, with host and user keys made here; its
// own configuration, so that the machine's sshd and its settings stay untouched. The
// empty text once it listens, else why it does not.
QString TestDateisysteme::sshd_starten(const QString &ordner) {
    const QString sshd_programm = programm("sshd"), keygen = programm("ssh-keygen");
    if (sshd_programm.isEmpty() || keygen.isEmpty()) return "openssh-server is not installed";
    QString fehler;
    for (const char *schluessel : {"rechner", "nutzer"})
        if (!ausfuehren_programm(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", ordner + "/" + schluessel}, &fehler))
            return fehler;
    QFile::copy(ordner + "/nutzer.pub", ordner + "/zugelassen");
    // sshd run by root wants its privilege separation folder, which only the machine's
    // own service start makes.
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
    for (int versuch = 0; versuch < 5; ++versuch) {
        const int port = freier_port();
        QFile einstellungen(ordner + "/sshd_config");
        if (!einstellungen.open(QIODevice::WriteOnly)) return "cannot write the sshd configuration";
        einstellungen.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/rechner\n"
                                           "PidFile %2/sshd.pid\nAuthorizedKeysFile %2/zugelassen\n"
                                           "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                           "StrictModes no\nPermitRootLogin prohibit-password\n"
                                           "Subsystem sftp internal-sftp\nLogLevel INFO\n")
                                .arg(port)
                                .arg(ordner)
                                .toLocal8Bit());
        einstellungen.close();
        sshd = std::make_unique<QProcess>();
        sshd->setProcessChannelMode(QProcess::MergedChannels);
        // It goes with the suite, even where the suite is killed.
        sshd->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        sshd->start(sshd_programm, {"-D", "-e", "-f", ordner + "/sshd_config"});
        QByteArray ausgabe;
        // Ready once it says it listens; it ends at once where it cannot.
        while (sshd->waitForReadyRead(30'000)) {
            ausgabe += sshd->readAll();
            if (ausgabe.contains("Server listening")) {
                sshd->setProperty("port", port);
                return {};
            }
        }
        ausgabe += sshd->readAll();
        sshd->kill();
        sshd->waitForFinished();
        sshd.reset();
        if (!ausgabe.contains("Address already in use"))
            return "sshd did not start: " + QString::fromLocal8Bit(ausgabe);
    }
    return "sshd found no free port";
}

// One folder of the "server", mounted twice through sshfs as two PCs would. Without
// the clients' caches, so that each PC sees at once what the other did, as a save on
// a share must assume.
void TestDateisysteme::sshfs_einrichten() {
    Ablage ablage;
    const QString sshfs = programm("sshfs");
    if (sshfs.isEmpty()) ablage.fehlt = "sshfs is not installed";
    if (ablage.fehlt.isEmpty()) fuse_nutzbar(ablage.fehlt);
    const QString ordner = tmp.path() + "/ssh";
    QDir().mkpath(ordner);
    if (ablage.fehlt.isEmpty()) ablage.fehlt = sshd_starten(ordner);
    if (ablage.fehlt.isEmpty()) {
        ablage.server = (tmp.path() + "/geteilt").toStdString();
        ::mkdir(ablage.server.c_str(), 0777);
        const passwd *ich = ::getpwuid(::geteuid());
        const QString quelle =
            QStringLiteral("%1@127.0.0.1:%2").arg(ich ? ich->pw_name : "root", QString::fromStdString(ablage.server));
        for (std::string *pc : {&ablage.a, &ablage.b}) {
            *pc = (tmp.path() + (pc == &ablage.a ? "/pc_a" : "/pc_b")).toStdString();
            ::mkdir(pc->c_str(), 0777);
            const QString optionen =
                QStringLiteral(
                    "IdentityFile=%1/nutzer,IdentitiesOnly=yes,BatchMode=yes,StrictHostKeyChecking=no,"
                    "UserKnownHostsFile=/dev/null,LogLevel=ERROR,dir_cache=no,attr_timeout=0,"
                    "entry_timeout=0,negative_timeout=0,auto_unmount")
                    .arg(ordner);
            if (!ausfuehren_programm(sshfs,
                                     {"-p", QString::number(sshd->property("port").toInt()), "-o", optionen, quelle,
                                      QString::fromStdString(*pc)},
                                     &ablage.fehlt))
                break;
            einhaengepunkte.push_back(*pc);
            if (!ist_fuse(*pc)) ablage.fehlt = "sshfs ended without an error, but mounted nothing";
        }
    }
    ablagen["sshfs"] = ablage;
}

// A FAT image through fusefat, as a stick is; a file system without owners, modes
// or extended attributes. One mount: two of one image would each keep their own FAT.
void TestDateisysteme::fat_einrichten() {
    Ablage ablage;
    const QString fusefat = programm("fusefat"), mkfs = programm("mkfs.fat");
    if (fusefat.isEmpty() || mkfs.isEmpty()) ablage.fehlt = "fusefat or mkfs.fat (dosfstools) is not installed";
    if (ablage.fehlt.isEmpty()) fuse_nutzbar(ablage.fehlt);
    const QString abbild = tmp.path() + "/stick.img", ort = tmp.path() + "/stick";
    if (ablage.fehlt.isEmpty() && ausfuehren_programm(mkfs, {"-C", abbild, "16384"}, &ablage.fehlt)) {
        QDir().mkpath(ort);
        if (ausfuehren_programm(fusefat, {"-o", "rw+", abbild, ort}, &ablage.fehlt)) {
            einhaengepunkte.push_back(ort.toStdString());
            if (!ist_fuse(ort.toStdString())) ablage.fehlt = "fusefat ended without an error, but mounted nothing";
            ablage.a = ablage.b = ablage.server = ort.toStdString();
        }
    }
    ablagen["fat"] = ablage;
}

// The same image through the kernel's own FAT driver, where the kernel has one and the
// suite may mount (root): vfat answers a change of mode it cannot keep with EPERM.
void TestDateisysteme::vfat_einrichten() {
    Ablage ablage;
    const QString mkfs = programm("mkfs.fat"), mount = programm("mount");
    if (!QString::fromLatin1(datei_bytes(QStringLiteral("/proc/filesystems")).inhalt).contains("vfat"))
        ablage.fehlt = "the kernel has no vfat";
    else if (::geteuid() != 0)
        ablage.fehlt = "only root may mount a FAT image through the kernel";
    else if (mkfs.isEmpty() || mount.isEmpty())
        ablage.fehlt = "mkfs.fat (dosfstools) or mount is not installed";
    const QString abbild = tmp.path() + "/kernel-stick.img", ort = tmp.path() + "/kernel-stick";
    if (ablage.fehlt.isEmpty() && ausfuehren_programm(mkfs, {"-C", abbild, "16384"}, &ablage.fehlt)) {
        QDir().mkpath(ort);
        if (ausfuehren_programm(mount, {"-t", "vfat", "-o", "loop", abbild, ort}, &ablage.fehlt)) {
            einhaengepunkte.push_back(ort.toStdString());
            ablage.a = ablage.b = ablage.server = ort.toStdString();
        }
    }
    ablagen["vfat"] = ablage;
}

void TestDateisysteme::ablagen_spalte() { QTest::addColumn<QString>("art"); }

// Of the kinds a case can run on, those this run asked for (KUNDEN_ABLAGEN).
std::vector<QString> TestDateisysteme::arten(std::initializer_list<const char *> moegliche) const {
    std::vector<QString> gefragt;
    for (const char *art : moegliche)
        if (ablagen.count(art)) gefragt.emplace_back(art);
    return gefragt;
}

// The storage of a row, its folder emptied; skips the row where it is missing.
Ablage TestDateisysteme::ablage_holen(const QString &art) {
    const auto gefunden = ablagen.find(art);
    if (gefunden == ablagen.end()) return {{}, {}, {}, "not asked for in KUNDEN_ABLAGEN"};
    if (gefunden->second.fehlt.isEmpty()) aufraeumen(gefunden->second.server);
    return gefunden->second;
}

void TestDateisysteme::aufraeumen(const std::string &ordner) {
    for (const std::string &name : eintraege(ordner)) ::unlink((ordner + "/" + name).c_str());
}

#define ABLAGE(art, ablage)                                       \
    const Ablage ablage = ablage_holen(art);                      \
    if (!ablage.fehlt.isEmpty()) QSKIP(qPrintable(ablage.fehlt)); \
    struct NahtZurueck {                                          \
        ~NahtZurueck() { sys::stoerung_setzen({}); }              \
    } naht_zurueck

void TestDateisysteme::speichern_und_laden_data() {
    ablagen_spalte();
    for (const QString &art : arten({"lokal", "sshfs", "fat", "vfat"})) QTest::newRow(qPrintable(art)) << art;
}

// A new file, then the existing one replaced, each through one PC and loaded through
// the other; nothing of the saves left beside it.
void TestDateisysteme::speichern_und_laden() {
    QFETCH(QString, art);
    ABLAGE(art, ablage);
    const KundenListe erste = beispielliste(3, "Anton"), zweite = beispielliste(5, "Berta");
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.a + "/kunden.dat", erste); }), Ausgang{});
    QCOMPARE(geladen(ablage.b + "/kunden.dat"), bytes_von(erste));
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.b + "/kunden.dat", zweite); }), Ausgang{});
    QCOMPARE(geladen(ablage.a + "/kunden.dat"), bytes_von(zweite));
    QCOMPARE(datei_bytes(ablage.server + "/kunden.dat"), bytes_von(zweite));
    QCOMPARE(reste(ablage.server), std::vector<std::string>{});
}

void TestDateisysteme::laufendes_speichern_bleibt_data() {
    ablagen_spalte();
    for (const QString &art : arten({"lokal", "sshfs", "fat", "vfat"})) QTest::newRow(qPrintable(art)) << art;
}

// PC A's save is held before its last step, its new content complete in a temporary
// file; meanwhile PC B saves another file into the same folder, and with it cleans up
// what killed saves left. A's file is no leftover: its process runs. Locks do not
// cross the two mounts, so only the name can tell.
void TestDateisysteme::laufendes_speichern_bleibt() {
    QFETCH(QString, art);
    ABLAGE(art, ablage);
    const KundenListe alt = beispielliste(2, "Alt"), von_a = beispielliste(4000, "Anton");
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.a + "/kunden.dat", alt); }), Ausgang{});
    Rohr angehalten, weiter;
    Kindprozess a(keine_vorbereitung, [&] {
        // The rename over the file is the save's first rename.
        vor_dem_aufruf("renameat", 1, [&] {
            angehalten.melden();
            weiter.schliessen();  // the child's own copy, so that the test's end is the last
            weiter.abwarten();
            return 0;
        });
        const Ausgang aus = ausfuehren([&] { kundendatei_schreiben(ablage.a + "/kunden.dat", von_a); });
        return std::to_string(aus.code) + " " + aus.meldung;
    });
    // A child that ends before the rename closes the last writing end of `angehalten`;
    // a case that fails here lets the child go on before it is waited for.
    angehalten.schliessen();
    struct Loslassen {
        Rohr &weiter;
        ~Loslassen() { weiter.schliessen(); }
    } loslassen{weiter};
    QVERIFY2(angehalten.abwarten(), "the save ended before its rename");
    const std::vector<std::string> vorher = reste(ablage.server);
    QCOMPARE(vorher.size(), std::size_t{1});
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.b + "/andere.dat", beispielliste(1)); }), Ausgang{});
    QCOMPARE(reste(ablage.server), vorher);
    weiter.melden();
    const Kindergebnis ende = a.abwarten();
    QVERIFY(ende.normal);
    QCOMPARE(ende.bericht, std::string("0 "));
    QCOMPARE(datei_bytes(ablage.server + "/kunden.dat"), bytes_von(von_a));
    QCOMPARE(reste(ablage.server), std::vector<std::string>{});
}

void TestDateisysteme::getoetetes_speichern_data() {
    ablagen_spalte();
    QTest::addColumn<QString>("aufruf");
    for (const QString &art : arten({"lokal", "sshfs", "fat", "vfat"}))
        for (const char *aufruf : {"write", "fsync", "renameat"})
            QTest::newRow(qPrintable(QStringLiteral("%1, vor %2").arg(art, aufruf))) << art << aufruf;
}

// A's save killed (SIGKILL) before a step: the file holds its old content, whole; what
// the save left is hidden, and the next save from B's side of the same machine
// removes it, its process being gone.
void TestDateisysteme::getoetetes_speichern() {
    QFETCH(QString, art);
    QFETCH(QString, aufruf);
    ABLAGE(art, ablage);
    const KundenListe alt = beispielliste(3, "Alt"), neu = beispielliste(2000, "Neu");
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.a + "/kunden.dat", alt); }), Ausgang{});
    const Kindergebnis k = im_geforkten_kind(keine_vorbereitung, [&] {
        vor_dem_aufruf(aufruf.toStdString(), 1, [] {
            ::raise(SIGKILL);
            return 0;
        });
        kundendatei_schreiben(ablage.a + "/kunden.dat", neu);
        return std::string("not killed");
    });
    QCOMPARE(k.signal, SIGKILL);
    QCOMPARE(geladen(ablage.b + "/kunden.dat"), bytes_von(alt));
    // Killed with its new content complete: that file is left, hidden, for a later save.
    if (aufruf == "renameat") QCOMPARE(reste(ablage.server).size(), std::size_t{1});
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.b + "/kunden.dat", neu); }), Ausgang{});
    QCOMPARE(datei_bytes(ablage.server + "/kunden.dat"), bytes_von(neu));
    QCOMPARE(reste(ablage.server), std::vector<std::string>{});
}

void TestDateisysteme::getoetet_vor_jedem_aufruf_data() {
    ablagen_spalte();
    QTest::addColumn<bool>("vorhanden");
    for (const QString &art : arten({"lokal", "sshfs", "fat", "vfat"})) {
        QTest::newRow(qPrintable(art + ", neue datei")) << art << false;
        QTest::newRow(qPrintable(art + ", vorhandene datei")) << art << true;
    }
}

// A save killed before each of its calls in turn, until one runs to its end: after
// each kill the file is the old one or the new one, whole (or still missing, for a new
// file), and the next save through the other PC's mount leaves nothing behind.
void TestDateisysteme::getoetet_vor_jedem_aufruf() {
    QFETCH(QString, art);
    QFETCH(bool, vorhanden);
    ABLAGE(art, ablage);
    const KundenListe alt = beispielliste(3, "Alt"), neu = beispielliste(500, "Neu");
    const std::string datei = ablage.a + "/kunden.dat";
    int getoetet = 0;
    for (int n = 1;; ++n) {
        aufraeumen(ablage.server);
        if (vorhanden) QCOMPARE(ausfuehren([&] { kundendatei_schreiben(datei, alt); }), Ausgang{});
        const Kindergebnis k = im_geforkten_kind(keine_vorbereitung, [&] {
            sys::stoerung_setzen([n, gezaehlt = 0](std::string_view) mutable {
                if (++gezaehlt == n) ::raise(SIGKILL);
                return 0;
            });
            const Ausgang aus = ausfuehren([&] { kundendatei_schreiben(datei, neu); });
            return std::to_string(aus.code) + " " + aus.meldung;
        });
        if (k.normal) {
            QCOMPARE(k.bericht, std::string("0 "));
            break;
        }
        QCOMPARE(k.signal, SIGKILL);
        ++getoetet;
        const QByteArray wo = "killed before call " + QByteArray::number(n);
        const Bytes jetzt = datei_bytes(ablage.server + "/kunden.dat");
        const bool ganz = jetzt == bytes_von(alt) ? vorhanden : jetzt == bytes_von(neu) || (!vorhanden && jetzt.fehlt);
        QVERIFY2(ganz, wo);
        QVERIFY2(ausfuehren([&] { kundendatei_schreiben(ablage.b + "/kunden.dat", neu); }) == Ausgang{}, wo);
        QVERIFY2(datei_bytes(ablage.server + "/kunden.dat") == bytes_von(neu), wo);
        const std::vector<std::string> uebrig = reste(ablage.server);
        QVERIFY2(uebrig.empty(), wo + ": " + (uebrig.empty() ? QByteArray() : QByteArray::fromStdString(uebrig[0])));
    }
    QVERIFY(getoetet >= 5);  // the seam saw the save's calls
}

void TestDateisysteme::reste_nach_herkunft_data() {
    ablagen_spalte();
    QTest::addColumn<QString>("herkunft");
    QTest::addColumn<bool>("bleibt");
    for (const QString &a : arten({"lokal", "sshfs"})) {
        QTest::newRow(qPrintable(a + ", dieser rechner, prozess beendet")) << a << "beendet" << false;
        QTest::newRow(qPrintable(a + ", dieser rechner, prozess laeuft")) << a << "laeuft" << true;
        QTest::newRow(qPrintable(a + ", id neu vergeben")) << a << "neu vergeben" << false;
        QTest::newRow(qPrintable(a + ", anderer rechner")) << a << "anderer rechner" << true;
        QTest::newRow(qPrintable(a + ", ohne herkunft")) << a << "ohne" << false;
    }
}

// What a cleanup takes by the name alone (no lock guards a file on the other mount):
// only this machine's files whose process is gone; a plain temporary name is no
// running save's.
void TestDateisysteme::reste_nach_herkunft() {
    QFETCH(QString, art);
    QFETCH(QString, herkunft);
    QFETCH(bool, bleibt);
    ABLAGE(art, ablage);
    // This process's own name, as a running save of it names its files.
    const std::string eigener = plattform::eigener_restname();
    const auto ich = dateinamen::herkunft_von<char>(eigener);
    QVERIFY(ich);
    dateinamen::Herkunft h = *ich;
    std::string name;
    if (herkunft == "laeuft") {
        name = eigener;
    } else if (herkunft == "beendet") {
        const pid_t kind = ::fork();
        if (kind == 0) ::_exit(0);
        ::waitpid(kind, nullptr, 0);  // reaped: its id names no process now
        h.prozess = static_cast<std::uint32_t>(kind);
        name = dateinamen::restname<char>(h, 1);
    } else if (herkunft == "neu vergeben") {
        h.start ^= 1;  // this process's id, but another process's start
        name = dateinamen::restname<char>(h, 2);
    } else if (herkunft == "anderer rechner") {
        h.rechner ^= 1;
        h.prozess = 0x7ffffffe;  // no process of this machine
        name = dateinamen::restname<char>(h, 3);
    } else {
        name = dateinamen::tempname<char>(4);
    }
    datei_schreiben(ablage.server + "/" + name, std::string(80, 'x'));
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(ablage.b + "/kunden.dat", beispielliste(1)); }), Ausgang{});
    QCOMPARE(reste(ablage.server), bleibt ? std::vector<std::string>{name} : std::vector<std::string>{});
}

void TestDateisysteme::umbenennen_scheitert_data() {
    ablagen_spalte();
    QTest::addColumn<QString>("fall");
    QTest::addColumn<bool>("neu_gespeichert");
    QTest::addColumn<int>("code");
    // The seam does what a file system does: refuses the rename with both names kept;
    // moves the file aside first (FUSE's ".fuse_hidden…") and then fails, the new
    // content still there or gone meanwhile.
    if (ablagen.count("lokal")) {
        QTest::newRow("lokal, verweigert") << QString("lokal") << QString("verweigert") << false << EIO;
        QTest::newRow("lokal, beiseitegelegt") << QString("lokal") << QString("beiseitegelegt") << true << 0;
        QTest::newRow("lokal, beiseitegelegt, neue fassung fort")
            << QString("lokal") << QString("beiseitegelegt, fort") << false << int(nicht_ersetzt);
    }
    // Real: sshfs moves the file aside itself, since it is open; the new content is
    // taken away on the server, so that the rename fails there.
    if (ablagen.count("sshfs"))
        QTest::newRow("sshfs, neue fassung fort") << QString("sshfs") << QString("fort") << false << int(nicht_ersetzt);
}

// Where the last rename fails, the file is still there under its name, with its old
// content or the new, and the message never says it was not found.
void TestDateisysteme::umbenennen_scheitert() {
    QFETCH(QString, art);
    QFETCH(QString, fall);
    QFETCH(bool, neu_gespeichert);
    QFETCH(int, code);
    ABLAGE(art, ablage);
    const KundenListe alt = beispielliste(3, "Alt"), neu = beispielliste(6, "Neu");
    const std::string datei = ablage.a + "/kunden.dat";
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(datei, alt); }), Ausgang{});
    vor_dem_aufruf("renameat", 1, [&]() -> int {
        if (fall.startsWith("beiseitegelegt") && ::rename((ablage.server + "/kunden.dat").c_str(),
                                                          (ablage.server + "/.fuse_hidden0000000100000001").c_str()))
            return EBADF;
        if (fall.endsWith("fort"))
            for (const std::string &rest : reste(ablage.server)) ::unlink((ablage.server + "/" + rest).c_str());
        if (fall == "verweigert" || fall == "beiseitegelegt") return EIO;
        return fall == "fort" ? 0 : ENOENT;
    });
    const Ausgang aus = ausfuehren([&] { kundendatei_schreiben(datei, neu); });
    sys::stoerung_setzen({});
    QCOMPARE(aus.code, code);
    QVERIFY2(aus.meldung.find("nicht gefunden") == std::string::npos, aus.meldung.c_str());
    QCOMPARE(datei_bytes(ablage.server + "/kunden.dat"), neu_gespeichert ? bytes_von(neu) : bytes_von(alt));
    if (code == nicht_ersetzt) QVERIFY2(aus.meldung.find("„kunden.dat“") != std::string::npos, aus.meldung.c_str());
}

void TestDateisysteme::rechte_nicht_haltbar_data() {
    if (!ablagen.count("lokal")) QSKIP("a local folder only, not asked for in KUNDEN_ABLAGEN");
    QTest::addColumn<QString>("aufruf");
    QTest::addColumn<int>("fehler");
    QTest::addColumn<bool>("vorhanden");
    // As vfat, fusefat and many shares answer a change they cannot keep; a named
    // temporary file (no O_TMPFILE) is given its mode, so the new file's too.
    QTest::newRow("fchmod ENOSYS, ersetzt") << "fchmod" << ENOSYS << true;
    QTest::newRow("fchmod EOPNOTSUPP, ersetzt") << "fchmod" << EOPNOTSUPP << true;
    QTest::newRow("fchmod EPERM der eigenen datei, ersetzt") << "fchmod" << EPERM << true;
    QTest::newRow("fchmod ENOSYS, neu") << "fchmod" << ENOSYS << false;
}

// A file system that keeps no modes: nothing to keep, and the save goes on.
void TestDateisysteme::rechte_nicht_haltbar() {
    QFETCH(QString, aufruf);
    QFETCH(int, fehler);
    QFETCH(bool, vorhanden);
    ABLAGE("lokal", ablage);
    const std::string datei = ablage.a + "/kunden.dat";
    if (vorhanden) QCOMPARE(ausfuehren([&] { kundendatei_schreiben(datei, beispielliste(2, "Alt")); }), Ausgang{});
    const KundenListe neu = beispielliste(7);
    sys::stoerung_setzen([&](std::string_view name) {
        if (name == "open_tmpfile") return EOPNOTSUPP;
        return name == aufruf.toStdString() ? fehler : 0;
    });
    QCOMPARE(ausfuehren([&] { kundendatei_schreiben(datei, neu); }), Ausgang{});
    sys::stoerung_setzen({});
    QCOMPARE(datei_bytes(datei), bytes_von(neu));
    QCOMPARE(reste(ablage.server), std::vector<std::string>{});
}

QTEST_GUILESS_MAIN(TestDateisysteme)
#include "test_dateisysteme.moc"
