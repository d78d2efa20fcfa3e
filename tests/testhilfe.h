// What the test suites share: a settings folder of their own; the bytes of a list or a
// file, compared so that a failure shows where they differ; the names in a folder;
// lists of customers; finding a control by name; answering modal dialogs as they come
// up; how a file operation ended; a child process that does one piece of work, as an
// ordinary user if need be; a pseudo-file of a given size.
#pragma once

#include <dirent.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "customers/tkunde.h"
#include "storage/einouterror.h"

// ---- a settings folder of the suite's own -------------------------------------------

namespace testhilfe_intern {
// Qt's file dialogs keep their settings (last folder, column widths) in the user's
// configuration folder, the customer file some copies in the user's state folder.
// Each suite gets empty ones of its own before Qt starts, which go when the suite
// ends: the developer's own settings stay as they were, and no suite sees what an
// earlier one left.
// A child process the suite starts of itself shares its parent's folder: it may be
// killed before it could remove one of its own.
inline const bool eigene_einstellungen = [] {
    if (qEnvironmentVariableIsSet("KUNDEN_TEST_EINSTELLUNGEN")) return true;
    static QTemporaryDir ordner;
    if (!ordner.isValid()) return false;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ordner.path()));
    // The copies a save keeps where a file's folder takes none, too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(ordner.path() + QStringLiteral("/state")));
    qputenv("KUNDEN_TEST_EINSTELLUNGEN", "1");
    return true;
}();
}  // namespace testhilfe_intern

// ---- bytes ---------------------------------------------------------------------------

// The bytes of a list or a file. QCOMPARE of two of them says where they first differ:
// the offset, the record and field there, and 16 bytes from there on either side.
struct Bytes {
    QByteArray inhalt;
    bool fehlt = false;  // the file could not be read

    Bytes() = default;
    Bytes(QByteArray b) : inhalt(std::move(b)) {}
    Bytes(std::span<const char> b) : inhalt(b.data(), static_cast<qsizetype>(b.size())) {}
    Bytes(const std::string &b) : inhalt(b.data(), static_cast<qsizetype>(b.size())) {}
    // What datei_bytes gives for a file that is not there.
    static Bytes keine_datei() {
        Bytes b;
        b.fehlt = true;
        return b;
    }
    bool operator==(const Bytes &) const = default;
    qsizetype size() const { return inhalt.size(); }
};

inline Bytes bytes_von(std::span<const TKunde> saetze) {
    return std::span<const char>(reinterpret_cast<const char *>(saetze.data()), saetze.size() * sizeof(TKunde));
}
inline Bytes bytes_von(const KundenListe &liste) {
    return bytes_von(std::span<const TKunde>(liste.begin(), liste.end()));
}

// A file's bytes; a file that cannot be read (missing, a folder) compares unequal to
// any content, the empty one too.
inline Bytes datei_bytes(const QString &pfad) {
    QFile f(pfad);
    Bytes b;
    if (!f.open(QIODevice::ReadOnly)) {
        b.fehlt = true;
        return b;
    }
    b.inhalt = f.readAll();
    if (f.error() != QFileDevice::NoError) b.fehlt = true;
    return b;
}
inline Bytes datei_bytes(const std::string &pfad) { return datei_bytes(QString::fromStdString(pfad)); }

inline void datei_schreiben(const QString &pfad, const QByteArray &inhalt) {
    QFile f(pfad);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(pfad));
    QCOMPARE(f.write(inhalt), inhalt.size());
}
inline void datei_schreiben(const std::string &pfad, const std::string &inhalt) {
    datei_schreiben(QString::fromStdString(pfad), QByteArray::fromStdString(inhalt));
}
inline void datei_schreiben(const std::string &pfad, const Bytes &inhalt) {
    datei_schreiben(QString::fromStdString(pfad), inhalt.inhalt);
}

// The names in a folder but "." and "..", hidden ones, links, FIFOs and sockets
// included, in byte order; "(nicht lesbar)" for a folder that cannot be read, so that
// it never passes for an empty one.
inline std::vector<std::string> eintraege(const std::string &ordner) {
    std::vector<std::string> namen;
    DIR *d = ::opendir(ordner.c_str());
    if (!d) return {"(nicht lesbar)"};
    while (const dirent *e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") namen.push_back(n);
    }
    ::closedir(d);
    std::sort(namen.begin(), namen.end());
    return namen;
}

namespace testhilfe_intern {
// Where byte `stelle` lies in the file: its record and the field of the record.
inline QByteArray stelle_im_datensatz(qsizetype stelle) {
    struct Feld {
        qsizetype anfang;
        const char *name;
    };
    static constexpr Feld felder[] = {{76, "kundennummer"}, {74, "frei"},     {68, "plz_ort"},
                                      {42, "strasse"},      {11, "nachname"}, {0, "vorname"}};
    const qsizetype im_satz = stelle % 80;
    for (const Feld &f : felder)
        if (im_satz >= f.anfang)
            return "record " + QByteArray::number(stelle / 80) + ", " + f.name + " byte " +
                   QByteArray::number(im_satz - f.anfang);
    return {};
}

inline char *beschreibung(const Bytes &b, qsizetype ab) {
    if (b.fehlt) return qstrdup("(no file)");
    QByteArray s = QByteArray::number(b.size()) + " bytes";
    if (ab >= 0 && ab < b.size()) s += ", from byte " + QByteArray::number(ab) + ": " + b.inhalt.mid(ab, 16).toHex(' ');
    if (ab >= 0 && ab >= b.size()) s += ", ends there";
    return qstrdup(s.constData());
}
}  // namespace testhilfe_intern

// How QCOMPARE shows one buffer on its own.
inline char *toString(const Bytes &b) { return testhilfe_intern::beschreibung(b, -1); }

namespace QTest {
// QCOMPARE of two buffers: where they first differ, and what each holds there.
inline bool qCompare(const Bytes &ist, const Bytes &soll, const char *ist_text, const char *soll_text,
                     const char *datei, int zeile) {
    qsizetype ab = 0;
    while (ab < ist.size() && ab < soll.size() && ist.inhalt[ab] == soll.inhalt[ab]) ++ab;
    const QByteArray meldung = ist.fehlt || soll.fehlt ? QByteArray("Compared bytes are not the same")
                                                       : "Compared bytes differ from byte " + QByteArray::number(ab) +
                                                             " (" + testhilfe_intern::stelle_im_datensatz(ab) + ")";
    return compare_helper(
        ist == soll, meldung.constData(), [&] { return testhilfe_intern::beschreibung(ist, ab); },
        [&] { return testhilfe_intern::beschreibung(soll, ab); }, ist_text, soll_text, datei, zeile);
}
}  // namespace QTest

// ---- lists ---------------------------------------------------------------------------

// What a record's first name says: "K" and its number, or its place in the list (to
// tell equal numbers apart after a sort).
enum class Vorname { nummer, stelle };

inline KundenListe liste_mit_nummern(const std::vector<std::int32_t> &nummern, Vorname vorname = Vorname::nummer) {
    KundenListe liste;
    for (std::size_t i = 0; i < nummern.size(); ++i) {
        TKunde &k = liste.neues_element();
        // The number's text first, then "K" put in front: `"K" + std::string` trips
        // GCC 12's -Wrestrict at -O3, a false positive.
        std::string text = vorname == Vorname::nummer ? std::to_string(nummern[i]) : std::to_string(i);
        if (vorname == Vorname::nummer) text.insert(0, 1, 'K');
        k.vorname.setzen(text);
        k.kundennummer = nummern[i];
    }
    return liste;
}

// `anzahl` customers, each with a first name of its own (`vorname` and its place in
// the list), a street of its own, and the same last name and postcode.
inline KundenListe beispielliste(int anzahl, const std::string &vorname = "Vor") {
    KundenListe liste;
    for (int i = 0; i < anzahl; ++i)
        liste.kunde_anhaengen(vorname + std::to_string(i), "Nach", "Weg " + std::to_string(i), "12345");
    return liste;
}

// ---- how a file operation ended ------------------------------------------------------

// The code and message of the EInOutError an operation threw. Code 0: it threw none;
// -1: it threw something else; -2 (from a child): the child died before it reported.
struct Ausgang {
    int code = 0;
    std::string meldung;
    bool operator==(const Ausgang &) const = default;
};

inline Ausgang ausfuehren(const std::function<void()> &arbeit) {
    try {
        arbeit();
        return {};
    } catch (const EInOutError &e) {
        return {e.code(), e.what()};
    } catch (const std::exception &e) {
        return {-1, e.what()};
    }
}

// fork, uids and /proc: the suites that use them are built on POSIX systems alone.
#ifndef _WIN32
// ---- child processes -----------------------------------------------------------------

// How a child ended: `bericht` is what its work returned; `normal` is false when it
// died, was killed or left before reporting; `signal` is the signal that killed it.
struct Kindergebnis {
    bool normal = false;
    std::string bericht;
    int signal = 0;
};

// A forked child that runs `arbeit` after `vorbereiten` (dropping the uid, lowering a
// limit) has run there, alongside the test until `abwarten`, which reports how it
// ended. The test process keeps its rights and limits.
class Kindprozess {
public:
    Kindprozess(const std::function<void()> &vorbereiten, const std::function<std::string()> &arbeit) {
        int rohr[2];
        if (::pipe(rohr) != 0) qFatal("pipe");
        kind_ = ::fork();
        if (kind_ < 0) qFatal("fork");
        if (kind_ == 0) {
            ::close(rohr[0]);
            vorbereiten();
            std::string bericht = arbeit();
            bericht.insert(0, 1, '+');  // not "+" + arbeit(): GCC 12's false -Wrestrict at -O3
            for (std::size_t geschrieben = 0; geschrieben < bericht.size();) {
                const ssize_t n = ::write(rohr[1], bericht.data() + geschrieben, bericht.size() - geschrieben);
                if (n <= 0) ::_exit(4);
                geschrieben += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(rohr[1]);
        rohr_ = rohr[0];
    }
    Kindprozess(const Kindprozess &) = delete;
    Kindprozess &operator=(const Kindprozess &) = delete;
    ~Kindprozess() {
        if (kind_ > 0) abwarten();
    }

    Kindergebnis abwarten() {
        std::string bericht;
        char puffer[256];
        for (ssize_t n; (n = ::read(rohr_, puffer, sizeof puffer)) > 0;)
            bericht.append(puffer, static_cast<std::size_t>(n));
        ::close(rohr_);
        int status = 0;
        ::waitpid(kind_, &status, 0);
        kind_ = -1;
        if (WIFSIGNALED(status)) return {false, {}, WTERMSIG(status)};
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bericht.empty()) return {};
        return {true, bericht.substr(1)};
    }

private:
    pid_t kind_ = -1;
    int rohr_ = -1;
};

// Runs `arbeit` in a forked child, after `vorbereiten` has run there, and waits for it.
inline Kindergebnis im_geforkten_kind(const std::function<void()> &vorbereiten,
                                      const std::function<std::string()> &arbeit) {
    return Kindprozess(vorbereiten, arbeit).abwarten();
}

// Runs `arbeit` in a forked child, after `vorbereiten` has run there, and reports how
// it ended: code -2 when the child died.
inline Ausgang im_kindprozess(const std::function<void()> &vorbereiten, const std::function<void()> &arbeit) {
    const Kindergebnis k = im_geforkten_kind(vorbereiten, [&] {
        const Ausgang a = ausfuehren(arbeit);
        return std::to_string(a.code) + "\n" + a.meldung;
    });
    if (!k.normal) return {-2, "child died"};
    const auto zeilenende = k.bericht.find('\n');
    return {std::stoi(k.bericht.substr(0, zeilenende)), k.bericht.substr(zeilenende + 1)};
}

inline void keine_vorbereitung() {}

// For a child: become user `uid` with group `gid` and the supplementary `gruppen`
// (only root may); a child that cannot ends before it reports.
inline void als_nutzer(uid_t uid, gid_t gid, const std::vector<gid_t> &gruppen = {}) {
    if (::setgroups(gruppen.size(), gruppen.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        ::_exit(3);
}

// For a child: the rights of an ordinary user. Run as root, every permission check
// would pass, so the child becomes nobody (uid and gid 65534, no groups); run as an
// ordinary user, those rights apply already and nothing changes.
inline void als_gewoehnlicher_nutzer() {
    if (::geteuid() != 0) return;
    als_nutzer(65534, 65534);
}

// ---- a pseudo-file -------------------------------------------------------------------

// Starts `sleep` for `sekunden` with an environment of one variable of exactly `laenge`
// bytes, NUL included: its /proc/<pid>/environ then reports a size of 0 and holds that
// many bytes, read in several calls to its end. Returns once the program runs (the
// environment is its own only after the exec); the caller kills and reaps it. -1 when
// no process could be started.
inline pid_t schlaefer_mit_umgebung(std::size_t laenge, const char *sekunden) {
    std::string variable = "A=" + std::string(laenge - 3, 'u');
    char *umgebung[] = {variable.data(), nullptr};
    std::string name = "sleep", dauer = sekunden;
    char *argumente[] = {name.data(), dauer.data(), nullptr};
    const pid_t schlaefer = ::fork();
    if (schlaefer == 0) {
        ::execve("/bin/sleep", argumente, umgebung);
        ::_exit(127);
    }
    if (schlaefer < 0) return -1;
    const QString befehl = QStringLiteral("/proc/%1/cmdline").arg(schlaefer);
    for (int i = 0; i < 500 && !datei_bytes(befehl).inhalt.startsWith("sleep"); ++i) ::usleep(10'000);
    return schlaefer;
}
#endif  // _WIN32

// What the suites of the window need besides: a suite of the layers below links no Qt Widgets,
// and has none of its headers on the include path.
#if __has_include(<QApplication>)
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

// ---- controls ------------------------------------------------------------------------

// The control `name` of the form; a missing one ends the test program, as nothing after
// could be checked.
template <class T = QWidget>
T *steuerelement(const QObject &form, const QString &name) {
    T *w = form.findChild<T *>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
}

// ---- dialogs -------------------------------------------------------------------------

// Answers modal dialogs and message boxes while the command under test runs its event
// loop: either one handler each, in the order they come up, or one handler for every
// dialog for as long as it lives.
class Antworten : public QObject {
public:
    using Handler = std::function<void(QWidget *)>;
    explicit Antworten(std::deque<Handler> handler) : handler_(std::move(handler)) { starten(); }
    static std::unique_ptr<Antworten> jeder(Handler fuer_jeden) {
        auto a = std::make_unique<Antworten>(std::deque<Handler>{});
        a->fuer_jeden_ = std::move(fuer_jeden);
        return a;
    }
    bool alle_beantwortet() const { return handler_.empty(); }

private:
    void starten() {
        connect(&takt_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || in_arbeit_.contains(modal)) return;
            Handler h = fuer_jeden_;
            if (!h) {
                if (handler_.empty()) return;
                h = std::move(handler_.front());
                handler_.pop_front();
            }
            // A handler's answer may open a box of its own (a save dialog asks before
            // it replaces a file) and wait for it. Qt fires no timer again while its
            // handler runs: started afresh, it answers that box meanwhile, and leaves
            // alone the dialogs whose handlers are still at work.
            takt_.start(5);
            in_arbeit_.append(modal);
            h(modal);
            in_arbeit_.removeOne(modal);  // compared only: the dialog may be gone by now
        });
        takt_.start(5);
    }
    std::deque<Handler> handler_;
    Handler fuer_jeden_;
    QList<QWidget *> in_arbeit_;
    QTimer takt_;
};

// A file dialog, answered with `pfad` typed into its name field as a user would
// (selectFile() leaves a focused field alone), then accepted.
inline Antworten::Handler datei_waehlen(const QString &pfad) {
    return [pfad](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY2(dialog, "a file dialog was expected");
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY2(name, "the file dialog has no name field");
        name->setText(pfad);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

inline Antworten::Handler abbrechen() {
    return [](QWidget *w) {
        QVERIFY2(qobject_cast<QFileDialog *>(w), "a file dialog was expected");
        qobject_cast<QDialog *>(w)->reject();
    };
}

struct Box {
    QString titel, text;
    QMessageBox::Icon symbol = QMessageBox::NoIcon;
    QList<QAbstractButton *> knoepfe;
};

// A message box: noted in `box`, then answered with `antwort`.
inline Antworten::Handler box_lesen(Box &box, QMessageBox::StandardButton antwort) {
    return [&box, antwort](QWidget *w) {
        auto *m = qobject_cast<QMessageBox *>(w);
        QVERIFY2(m, "a message box was expected");
        box = {m->windowTitle(), m->text(), m->icon(), m->buttons()};
        m->button(antwort)->click();
    };
}

// Runs `zeigen`, which opens a modal dialog, and hands the dialog to `ansehen` once it
// is up. A dialog that `ansehen` leaves open is rejected afterwards; no dialog at all
// fails the test.
inline void im_dialog(const std::function<void()> &zeigen, const std::function<void(QDialog &)> &ansehen) {
    bool gesehen = false;
    Antworten antworten({[&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog) return;
        gesehen = true;
        ansehen(*dialog);
        if (dialog->isVisible()) dialog->reject();
    }});
    zeigen();
    QVERIFY2(gesehen, "no dialog came up");
}
#endif
