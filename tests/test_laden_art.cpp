// Loading what is not simply a customer file at rest: a FIFO whose writer waits, a
// file under a lease, pseudo-files that report a size of 0, files that change size
// while they are read, and files of more customers than a list holds. The list is
// loaded as the window loads it: into new storage, taken over only when the whole file
// has been read.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>

#include "hilfe_dateien.h"
#include "hilfe_prozesse.h"
#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/linux/systemaufrufe.h"

namespace {

// "Laden" as the window does it: the list takes the result only if reading succeeded.
Ausgang laden_in(KundenListe &liste, const std::string &pfad) {
    return ausfuehren([&] { liste.ersetzen(kundendatei_lesen(pfad)); });
}

char prozesszustand(pid_t pid) {
    const QByteArray stat = datei_bytes(QStringLiteral("/proc/%1/stat").arg(pid)).inhalt;
    const qsizetype klammer = stat.lastIndexOf(')');
    return klammer < 0 || klammer + 2 >= stat.size() ? '?' : stat[klammer + 2];
}

// Waits up to `ms` for `pid` to end; true if it has.
bool beendet_innerhalb(pid_t pid, int ms, int &status) {
    for (int i = 0; i < ms / 10; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        ::usleep(10'000);
    }
    return false;
}

// A child process that is killed and reaped however the test ends, unless the test
// has reaped it itself (and then set `pid` to -1).
struct Kind {
    pid_t pid = -1;
    ~Kind() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

}  // namespace

class TestLadenArt : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fifo_schreiber_bleibt_data();
    void fifo_schreiber_bleibt();
    void verliehene_datei_wird_abgewartet();
    void groesse_null_mit_inhalt_data();
    void groesse_null_mit_inhalt();
    void datei_aendert_sich_beim_lesen_data();
    void datei_aendert_sich_beim_lesen();
    void mehr_kunden_als_eine_liste_haelt();
    void offene_datei_durch_proc();
    void pseudodatei_ohne_ende_data();
    void pseudodatei_ohne_ende();

private:
    std::unique_ptr<QTemporaryDir> temp;
    std::string ordner;
};

void TestLadenArt::init() {
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    ordner = temp->path().toStdString();
}

void TestLadenArt::cleanup() { sys::stoerung_setzen({}); }

void TestLadenArt::fifo_schreiber_bleibt_data() {
    QTest::addColumn<bool>("schreibt");
    // A shell's `echo ... > fifo` waits in open() for a reader; a writer that has a
    // reader waits in write() once the FIFO is full.
    QTest::newRow("schreiber wartet im open") << false;
    QTest::newRow("schreiber wartet im write") << true;
}

// "Laden" of a FIFO is refused, and whoever writes to it is left as it was: still
// waiting, not released into a write that then dies of SIGPIPE.
void TestLadenArt::fifo_schreiber_bleibt() {
    QFETCH(bool, schreibt);
    const std::string fifo = ordner + "/fifo";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // For the writer that is to wait in write(): a reader that never reads.
    const int leser = schreibt ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (schreibt) QVERIFY(leser >= 0);

    Kind kind{::fork()};
    const pid_t schreiber = kind.pid;
    QVERIFY(schreiber >= 0);
    if (schreiber == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) ::_exit(2);
        static const char block[4096] = {};
        for (;;)
            if (::write(fd, block, sizeof block) < 0) ::_exit(3);
    }

    // Wait until the writer sleeps where it waits: asleep, and (if it writes) with
    // the FIFO no longer filling.
    int im_fifo = 0;
    for (int i = 0, vorher = -1; i < 500; ++i, ::usleep(20'000)) {
        if (schreibt) ::ioctl(leser, FIONREAD, &im_fifo);
        if (prozesszustand(schreiber) == 'S' && (!schreibt || (im_fifo > 0 && im_fifo == vorher))) break;
        vorher = im_fifo;
    }
    ::usleep(50'000);
    if (schreibt) {
        int noch = 0;
        ::ioctl(leser, FIONREAD, &noch);
        QVERIFY(im_fifo > 0);
        QCOMPARE(noch, im_fifo);
    }

    KundenListe liste = beispielliste(2);
    const Ausgang a = laden_in(liste, fifo);
    QCOMPARE(a.code, 5);
    QCOMPARE(QString::fromStdString(a.meldung), QStringLiteral("Dateizugriff verweigert"));
    QCOMPARE(bytes_von(liste), bytes_von(beispielliste(2)));

    int status = 0;
    const bool beendet = beendet_innerhalb(schreiber, 300, status);
    if (!beendet) {
        ::kill(schreiber, SIGKILL);
        ::waitpid(schreiber, &status, 0);
    }
    kind.pid = -1;
    if (schreibt) {
        int danach = 0;
        ::ioctl(leser, FIONREAD, &danach);
        QCOMPARE(danach, im_fifo);  // loading took nothing out of the FIFO
        ::close(leser);
    }
    QVERIFY2(!beendet,
             WIFSIGNALED(status)
                 ? qPrintable(QStringLiteral("the writer died of signal %1").arg(WTERMSIG(status)))
                 : qPrintable(QStringLiteral("the writer was released and ended with %1").arg(WEXITSTATUS(status))));
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A file server holds a write lease on the file: loading waits until the holder,
// told by SIGIO, lets it go, and then reads it, as cat would. (The holder owns the
// file, which is what a lease needs of a process without CAP_LEASE.)
void TestLadenArt::verliehene_datei_wird_abgewartet() {
    const std::string pfad = ordner + "/verliehen";
    const KundenListe liste = beispielliste(3);
    kundendatei_schreiben(pfad, liste);

    int rohr[2];
    QCOMPARE(::pipe(rohr), 0);
    const pid_t halter = ::fork();
    QVERIFY(halter >= 0);
    if (halter == 0) {
        ::close(rohr[0]);
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        sigprocmask(SIG_BLOCK, &io, nullptr);
        const int fd = ::open(pfad.c_str(), O_RDONLY);
        const char verliehen = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'j' : 'n';
        [[maybe_unused]] auto n = ::write(rohr[1], &verliehen, 1);
        if (verliehen != 'j') ::_exit(2);
        // Told to let go, it finishes what it was doing first; untold, it lets go
        // after a while, so that a load that does not wait fails instead of hanging.
        const timespec frist{10, 0};
        const int signal = sigtimedwait(&io, nullptr, &frist);
        ::usleep(100'000);
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::_exit(signal == SIGIO ? 0 : 1);
    }
    ::close(rohr[1]);
    char verliehen = 0;
    const bool bericht = ::read(rohr[0], &verliehen, 1) == 1;
    ::close(rohr[0]);
    if (!bericht || verliehen != 'j') {
        int status = 0;
        ::waitpid(halter, &status, 0);
        QSKIP("this file system gives no leases");
    }

    KundenListe geladen;
    const Ausgang a = laden_in(geladen, pfad);
    int status = 0;
    ::waitpid(halter, &status, 0);
    QCOMPARE(QString::fromStdString(a.meldung), QString());
    QCOMPARE(a.code, 0);
    QCOMPARE(bytes_von(geladen), bytes_von(liste));
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the lease holder was not asked to let the file go");
}

void TestLadenArt::groesse_null_mit_inhalt_data() {
    // The environment of a process, as /proc shows it, of exactly this many bytes;
    // 0: /proc/self/status, whose size is what it happens to be.
    QTest::addColumn<int>("umgebung");
    QTest::newRow("/proc/self/status") << 0;
    QTest::newRow("environ, 3 ganze datensaetze") << 240;
    QTest::newRow("environ, 250 bytes") << 250;
    QTest::newRow("environ, 100 datensaetze, mehr als der vorrat") << 8000;
}

// A pseudo-file reports a size of 0 and holds more: it is read to its end like any
// file, and its content is what counts. Whole records load; anything else is
// "Versuch hinter dem Dateiende zu lesen" and leaves the list as it was, instead of
// replacing it by an empty one.
void TestLadenArt::groesse_null_mit_inhalt() {
    QFETCH(int, umgebung);
    std::string pfad = "/proc/self/status";
    Kind kind;
    if (umgebung > 0) {
        kind.pid = schlaefer_mit_umgebung(static_cast<std::size_t>(umgebung), "30");
        QVERIFY(kind.pid > 0);
        pfad = "/proc/" + std::to_string(kind.pid) + "/environ";
    }
    struct stat st {};
    QCOMPARE(::stat(pfad.c_str(), &st), 0);
    QCOMPARE(st.st_size, off_t{0});

    const Bytes inhalt = datei_bytes(pfad);
    KundenListe liste = beispielliste(4);
    const Ausgang a = laden_in(liste, pfad);
    QVERIFY(!inhalt.fehlt && inhalt.size() > 0);
    if (umgebung > 0) QCOMPARE(inhalt.size(), qsizetype{umgebung});
    if (inhalt.size() % qsizetype{sizeof(TKunde)} != 0) {
        QCOMPARE(QString::fromStdString(a.meldung), QStringLiteral("Versuch hinter dem Dateiende zu lesen"));
        QCOMPARE(a.code, 100);
        QCOMPARE(bytes_von(liste), bytes_von(beispielliste(4)));
    } else {
        QCOMPARE(QString::fromStdString(a.meldung), QString());
        QCOMPARE(bytes_von(liste), inhalt);
    }
}

void TestLadenArt::datei_aendert_sich_beim_lesen_data() {
    QTest::addColumn<int>("vorher");     // records in the file when it is opened
    QTest::addColumn<int>("aenderung");  // bytes added (or cut off) just before it is read
    QTest::newRow("waechst um zwei datensaetze") << 3 << 160;
    QTest::newRow("waechst um anderthalb datensaetze") << 3 << 120;
    QTest::newRow("waechst um ein byte") << 3 << 1;
    QTest::newRow("waechst weit ueber den vorrat") << 3 << 80 * 500;
    QTest::newRow("leer, waechst um einen datensatz") << 0 << 80;
    QTest::newRow("schrumpft um einen datensatz") << 3 << -80;
}

// Another program writes the file while it is loaded (the change is made between the
// loader's look at the size and its first read). A file that grew by whole records
// gives what it holds at the end, a little more than when it was opened; one that
// grew by part of a record, or shrank, has no whole content to give and is refused,
// the list left as it was. A torn record is never loaded.
void TestLadenArt::datei_aendert_sich_beim_lesen() {
    QFETCH(int, vorher);
    QFETCH(int, aenderung);
    const std::string pfad = ordner + "/waechst";
    kundendatei_schreiben(pfad, beispielliste(vorher));

    bool geaendert = false;
    sys::stoerung_setzen([&](std::string_view aufruf) {
        if (aufruf != "read" || geaendert) return 0;
        geaendert = true;
        if (aenderung < 0) {
            if (::truncate(pfad.c_str(), vorher * 80 + aenderung) != 0) return EIO;
        } else {
            std::ofstream f(pfad, std::ios::binary | std::ios::app);
            const QByteArray mehr = bytes_von(beispielliste(aenderung / 80 + 1)).inhalt.left(aenderung);
            f.write(mehr.constData(), mehr.size());
        }
        return 0;
    });
    KundenListe liste = beispielliste(7);
    const Ausgang a = laden_in(liste, pfad);
    sys::stoerung_setzen({});
    QVERIFY(geaendert);

    const Bytes danach = datei_bytes(pfad);
    QCOMPARE(danach.size(), qsizetype{vorher * 80 + aenderung});
    if (aenderung >= 0 && aenderung % 80 == 0) {
        QCOMPARE(QString::fromStdString(a.meldung), QString());
        QCOMPARE(bytes_von(liste), danach);
    } else {
        QCOMPARE(QString::fromStdString(a.meldung), QStringLiteral("Versuch hinter dem Dateiende zu lesen"));
        QCOMPARE(a.code, 100);
        QCOMPARE(bytes_von(liste), bytes_von(beispielliste(7)));
    }
}

// A link of /proc names an open file by a text that is no path (/dev/stdin is one,
// /proc/self/fd/<n> another): the file loads all the same, through the link, also
// once its name is gone.
void TestLadenArt::offene_datei_durch_proc() {
    const std::string pfad = ordner + "/offen";
    const KundenListe liste = beispielliste(3);
    kundendatei_schreiben(pfad, liste);
    const int fd = ::open(pfad.c_str(), O_RDONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::unlink(pfad.c_str()), 0);
    KundenListe geladen;
    const Ausgang a = laden_in(geladen, "/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    QCOMPARE(QString::fromStdString(a.meldung), QString());
    QCOMPARE(bytes_von(geladen), bytes_von(liste));
}

// A file whose size alone says it holds more customers than a list may (a sparse
// file, which takes no room on the disk) is refused before anything of it is read,
// with the message the table gives for that many rows, and the list stays as it was.
void TestLadenArt::mehr_kunden_als_eine_liste_haelt() {
    const std::string pfad = ordner + "/riesig";
    datei_schreiben(pfad, "");
    QCOMPARE(::truncate(pfad.c_str(), static_cast<off_t>((hoechstens_kunden + 1) * sizeof(TKunde))), 0);
    int gelesen = 0;
    sys::stoerung_setzen([&](std::string_view aufruf) {
        if (aufruf == "read") ++gelesen;
        return 0;
    });
    KundenListe liste = beispielliste(2);
    const Ausgang a = laden_in(liste, pfad);
    sys::stoerung_setzen({});
    QCOMPARE(a.code, int{zu_viele_kunden});
    QCOMPARE(QString::fromStdString(a.meldung), QStringLiteral("Die Tabelle kann höchstens 89.478.485 Kunden zeigen"));
    QCOMPARE(gelesen, 0);
    QCOMPARE(bytes_von(liste), bytes_von(beispielliste(2)));
}

void TestLadenArt::pseudodatei_ohne_ende_data() {
    QTest::addColumn<std::size_t>("speicher");  // MiB the child may take beyond what it has
    QTest::newRow("256 MiB") << std::size_t{256};
    QTest::newRow("1 GiB") << std::size_t{1024};
}

// /proc/self/pagemap reports a size of 0 and holds eight bytes for every page of the
// address space, far more than any memory: the load refuses it as a file without end,
// with a message, long before memory or the list's limit would stop it, and the
// process lives on. The memory is bounded by an address-space limit (RLIMIT_AS) in a
// child, the time by an alarm that ends it should it read on for more than seconds.
void TestLadenArt::pseudodatei_ohne_ende() {
#ifdef KUNDEN_MIT_SANITIZERN
    QSKIP("the sanitizers' shadow memory does not fit under an address-space limit");
#endif
    QFETCH(std::size_t, speicher);
    const Ausgang a = im_kindprozess(
        [speicher] {
            ::alarm(20);
            std::size_t belegt = 0;
            std::ifstream("/proc/self/statm") >> belegt;  // pages of the address space
            const rlim_t grenze = belegt * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (speicher << 20);
            const struct rlimit r { grenze, grenze };
            ::setrlimit(RLIMIT_AS, &r);
        },
        [] {
            KundenListe liste;
            liste.ersetzen(kundendatei_lesen("/proc/self/pagemap"));
        });
    QVERIFY2(a.code != -2, "the child died (killed by the alarm or for lack of memory)");
    QCOMPARE(a.code, int{datei_ohne_ende});
    QVERIFY2(a.meldung.find("/proc") != std::string::npos, a.meldung.c_str());
}

QTEST_APPLESS_MAIN(TestLadenArt)
#include "test_laden_art.moc"
