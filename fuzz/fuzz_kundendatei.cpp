// Fuzzes the way a foreign customer file takes through the program: its bytes are
// loaded as the list by the file reader itself (from a file in memory, opened by its
// name), every field is shown as the table shows it, the list is sorted and saved
// back to bytes. Checks what must hold for any input, not only "no crash":
//   - input that is whole records loads as those records, byte for byte;
//   - the table shows each field as exactly its first min(length byte, capacity)
//     characters, decoded as Windows-1252, and nothing from outside the field;
//   - sorting and saving give the input's records in stable ascending order of
//     customer number, byte for byte;
//   - input that is not whole records is refused with "Versuch hinter dem
//     Dateiende zu lesen" and the list it was to replace stays as it was.
#include <sys/mman.h>
#include <unistd.h>
#include <QModelIndex>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "customers/sortierung.h"
#include "customers/tkunde.h"
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "window/ansi.h"
#include "window/kundenmodell.h"

namespace {

[[noreturn]] void verletzt(const char *was) {
    std::fprintf(stderr, "invariant broken: %s\n", was);
    std::abort();
}

void pruefen(bool gilt, const char *was) {
    if (!gilt) verletzt(was);
}

// Windows-1252 from 0x80 to 0x9F, written out here so that the check does not rest
// on the decoder it checks. The five bytes the code page leaves free stand for the
// control characters of the same number, as the system's converter gives them.
// clang-format off
constexpr char16_t cp1252_80_9f[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};
// clang-format on

char16_t als_unicode(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? cp1252_80_9f[b - 0x80] : char16_t{b}; }

// One field as the table must show it: its own bytes, decoded character by character.
template <std::size_t N>
void feld_pruefen(const ZaehlString<N> &feld, const QString &zelle) {
    const std::size_t laenge = feld.laenge <= N ? feld.laenge : N;
    const std::string_view text = feld.text();
    pruefen(text.data() == feld.zeichen && text.size() == laenge, "text() leaves its field");
    pruefen(static_cast<std::size_t>(zelle.size()) == laenge, "cell length is not the field's length");
    for (std::size_t i = 0; i < laenge; ++i) {
        const auto b = static_cast<unsigned char>(feld.zeichen[i]);
        pruefen(zelle[static_cast<qsizetype>(i)].unicode() == als_unicode(b), "cell is not the field's Windows-1252");
    }
    // What the table shows, typed in again, is the same bytes.
    pruefen(nach_ansi(zelle, N) == text, "shown text does not encode back to the field");
}

// A file that holds `bytes` and lives in memory only, so that every input goes
// through the reader the program uses, path and all, without touching a disk. One
// file for the whole run, its content replaced for each input.
std::string als_datei(std::span<const char> bytes) {
    static const int fd = ::memfd_create("kunden", MFD_CLOEXEC);
    pruefen(fd >= 0, "memfd_create failed");
    pruefen(::ftruncate(fd, 0) == 0, "ftruncate failed");
    for (std::size_t geschrieben = 0; geschrieben < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + geschrieben, bytes.size() - geschrieben, static_cast<off_t>(geschrieben));
        pruefen(n > 0, "pwrite failed");
        geschrieben += static_cast<std::size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

bool gleich(std::span<const char> a, std::span<const char> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *daten, std::size_t groesse) {
    const std::span<const char> eingabe(reinterpret_cast<const char *>(daten), groesse);

    // The list a load would replace: a few customers already entered.
    KundenListe liste;
    liste.kunde_anhaengen("Anna", "Alt", "Altweg 1", "11111");
    liste.kunde_anhaengen("Bernd", "Bestand", "Bleibeweg 2", "22222");
    const std::vector<char> vorher(bytes_der_liste(liste).begin(), bytes_der_liste(liste).end());

    try {
        liste.ersetzen(kundendatei_lesen(als_datei(eingabe)));
    } catch (const EInOutError &e) {
        pruefen(groesse % sizeof(TKunde) != 0, "whole records refused");
        pruefen(e.code() == hinter_dateiende, "wrong code for a partial record");
        pruefen(meldung_fuer_code(e.code()) == e.what(), "message is not the code's");
        pruefen(gleich(bytes_der_liste(liste), vorher), "refused input changed the list");
        return 0;
    }
    pruefen(groesse % sizeof(TKunde) == 0, "partial record accepted");
    pruefen(liste.anzahl() == groesse / sizeof(TKunde), "record count");
    pruefen(gleich(bytes_der_liste(liste), eingabe), "loaded list differs from the bytes");

    // The table, row by row and column by column, through its own model.
    KundenModell modell(liste);
    modell.zeilenzahl_angleichen();
    pruefen(static_cast<std::size_t>(modell.rowCount()) == liste.anzahl(), "row count");
    for (int zeile = 0; zeile < modell.rowCount(); ++zeile) {
        const TKunde &k = liste[static_cast<std::size_t>(zeile)];
        auto zelle = [&](int spalte) { return modell.data(modell.index(zeile, spalte)).toString(); };
        pruefen(zelle(0) == QString::number(k.kundennummer), "number cell");
        feld_pruefen(k.vorname, zelle(1));
        feld_pruefen(k.nachname, zelle(2));
        feld_pruefen(k.strasse, zelle(3));
        feld_pruefen(k.plz_ort, zelle(4));
    }

    // Sort and save: the reference is a stable comparison sort of the input records.
    std::vector<TKunde> erwartet(liste.begin(), liste.end());
    std::stable_sort(erwartet.begin(), erwartet.end(),
                     [](const TKunde &a, const TKunde &b) { return a.kundennummer < b.kundennummer; });
    nach_kundennummer_sortieren(liste);
    const std::span<const char> gespeichert = bytes_der_liste(liste);
    pruefen(gleich(gespeichert, {reinterpret_cast<const char *>(erwartet.data()), erwartet.size() * sizeof(TKunde)}),
            "saved bytes are not the input in stable order");

    // Loading what was saved gives the same list again.
    KundenListe wieder;
    wieder.ersetzen(kundendatei_lesen(als_datei(gespeichert)));
    pruefen(gleich(bytes_der_liste(wieder), gespeichert), "saved bytes do not load back");

    // The next customer entered is numbered by the count, whatever the file's numbers.
    pruefen(liste.kunde_anhaengen("", "", "", "").kundennummer == static_cast<std::int32_t>(groesse / sizeof(TKunde)),
            "number of the next customer");
    return 0;
}
