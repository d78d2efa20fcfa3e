// Bytes and files: the suite's own settings folder, buffers compared by record, files, lists, a failure's code.
#pragma once

#include <dirent.h>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "customers/tkunde.h"
#include "storage/einouterror.h"

// ---- a settings folder of the suite's own -------------------------------------------

namespace hilfe_intern {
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
}  // namespace hilfe_intern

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

namespace hilfe_intern {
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
}  // namespace hilfe_intern

// How QCOMPARE shows one buffer on its own.
inline char *toString(const Bytes &b) { return hilfe_intern::beschreibung(b, -1); }

namespace QTest {
// QCOMPARE of two buffers: where they first differ, and what each holds there.
inline bool qCompare(const Bytes &ist, const Bytes &soll, const char *ist_text, const char *soll_text,
                     const char *datei, int zeile) {
    qsizetype ab = 0;
    while (ab < ist.size() && ab < soll.size() && ist.inhalt[ab] == soll.inhalt[ab]) ++ab;
    const QByteArray meldung = ist.fehlt || soll.fehlt ? QByteArray("Compared bytes are not the same")
                                                       : "Compared bytes differ from byte " + QByteArray::number(ab) +
                                                             " (" + hilfe_intern::stelle_im_datensatz(ab) + ")";
    return compare_helper(
        ist == soll, meldung.constData(), [&] { return hilfe_intern::beschreibung(ist, ab); },
        [&] { return hilfe_intern::beschreibung(soll, ab); }, ist_text, soll_text, datei, zeile);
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
