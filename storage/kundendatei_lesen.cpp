// Loading the customer file: the steps, the same on every platform. What a load
// accepts and refuses: docs/kundendatei.md.
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#include "storage/plattform.h"
#include "storage/zuruecknehmen.h"

std::size_t anzahl_datensaetze(std::uint64_t groesse) {
    if (groesse % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return static_cast<std::size_t>(groesse / sizeof(TKunde));
}

namespace {

// Whether `weitere` more records still fit in memory, next to the `schon` there: a
// pseudo-file without end must stop the load before the system runs out of memory.
void speicher_pruefen(std::size_t schon, std::size_t weitere) {
    const auto frei = plattform::freier_speicher();
    if (frei && (static_cast<std::uint64_t>(schon) + weitere) * sizeof(TKunde) > *frei) throw std::bad_alloc();
}

// Bytes of a file, against the most customers a list may hold. Not the list's own
// anzahl_pruefen, which counts records and throws ZuVieleKunden: a load must stop
// with the file layer's error as soon as what it read passes the limit.
void bytes_pruefen(std::uint64_t gelesen) {
    if (gelesen > std::uint64_t{hoechstens_kunden} * sizeof(TKunde)) throw EInOutError(zu_viele_kunden);
}

// How much more than its size said a file may hold. A pseudo-file of the system
// (/proc/self/pagemap) reports 0 and holds more than any memory: it is refused once
// this much has come, within moments and in little memory, instead of being read
// towards the list's limit. The small ones (/proc/<pid>/environ) and a file that
// grows by a few customers while it is read stay far below it.
constexpr std::uint64_t hoechstens_mehr_als_gemeldet = std::uint64_t{16} << 20;

void nachwuchs_pruefen(std::uint64_t gemeldet, std::uint64_t gelesen) {
    if (gelesen > gemeldet + hoechstens_mehr_als_gemeldet) throw EInOutError(datei_ohne_ende);
}

// All records of `d`, or those of its first `nur` bytes (a copy's, before its mark).
KundenSpeicher datensaetze_lesen(const plattform::Datei &d, std::optional<std::uint64_t> nur = std::nullopt) {
    // A size that is not whole records, or more of them than a list may hold, is
    // refused before memory is asked for it.
    const std::uint64_t gemeldet = nur ? *nur : plattform::groesse(d);
    bytes_pruefen(gemeldet);
    const std::size_t anzahl = anzahl_datensaetze(gemeldet);

    // Room for customers entered after loading (see kapazitaet_nach_laden); the
    // records themselves are not zeroed before they are read over (see
    // OhneNullenAllocator).
    KundenSpeicher neu;
    try {
        neu.reserve(kapazitaet_nach_laden(anzahl));
    } catch (const std::bad_alloc &) {
        // Without the room, the records alone may still fit.
    } catch (const std::length_error &) {
    }
    neu.resize(anzahl);

    // The size the file reported, read piece by piece into pages got just before
    // (see stueckweise_lesen): for a file of records, that is all.
    const std::size_t groesse = anzahl * sizeof(TKunde);
    std::size_t gelesen = stueckweise_lesen(
        neu.data(), groesse, [&](char *ziel, std::size_t bytes) { return plattform::lesen(d, ziel, bytes); });
    if (gelesen < groesse) throw EInOutError(hinter_dateiende);  // the file shrank while read
    if (nur) return neu;

    // But a size is not always all a file holds: a pseudo-file (/proc) reports 0, and
    // a file may grow while it is read. So read on, into the room, until the end of
    // the file; for a file that holds what it reported this is one read that finds
    // the end. Whatever came must be whole records, or the file is refused.
    for (;;) {
        const std::size_t raum = neu.capacity() * sizeof(TKunde) - gelesen;
        if (raum == 0) {
            // No room left (or none could be had): the next record, if there is one,
            // makes the list grow in the vector's own steps, and reading goes on
            // into the room that gives.
            TKunde weiterer{};
            const std::size_t n = plattform::lesen(d, reinterpret_cast<char *>(&weiterer), sizeof weiterer);
            if (n == 0) break;
            bytes_pruefen(gelesen + n);
            nachwuchs_pruefen(gemeldet, gelesen + n);
            speicher_pruefen(neu.size(), neu.size() + 1);  // the vector doubles
            neu.push_back(weiterer);
            gelesen += n;
            if (n < sizeof weiterer) break;
            continue;
        }
        neu.resize(neu.capacity());  // within the capacity: no new block, nothing zeroed
        const std::size_t n = plattform::lesen(d, reinterpret_cast<char *>(neu.data()) + gelesen, raum);
        gelesen += n;
        bytes_pruefen(gelesen);
        nachwuchs_pruefen(gemeldet, gelesen);
        neu.resize((gelesen + sizeof(TKunde) - 1) / sizeof(TKunde));
        if (n < raum) break;
    }
    if (gelesen % sizeof(TKunde) != 0) throw EInOutError(hinter_dateiende);
    return neu;
}

}  // namespace

KundenSpeicher kundendatei_lesen(const std::string &pfad, Hinweis *hinweis, Dateistand *stand) {
    const plattform::Ziel z = plattform::ziel_finden(pfad, plattform::Zweck::laden);
    const auto oeffnen = [&z] { return plattform::zum_lesen_oeffnen(z); };
    // A save in place of this file that is running ends first.
    plattform::Datei d = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
    if (auto kopie = kopie_suchen(z, d, hinweis)) {
        // An earlier save was interrupted: the file may hold part old, part new
        // customers. Where the user may write it, the old content is put back; where
        // not, or where the disk has no room for it, the whole old content is read
        // from the copy instead.
        plattform::sperren(d, plattform::Sperre::keine);
        kopie.reset();
        bool zurueckgelegt = false, kein_platz = false;
        try {
            zurueckgelegt = unterbrochenes_speichern_zuruecknehmen(z, Anlass::laden, hinweis);
        } catch (const EInOutError &e) {
            // Putting back makes room before it writes (inhalt_kopieren): the file is
            // as it was.
            if (e.code() != zu_wenig_speicherplatz) throw;
            kein_platz = true;
        }
        d = plattform::gesperrt_oeffnen(z, plattform::Sperre::geteilt, oeffnen);
        if (!zurueckgelegt) {
            if (auto noch = kopie_suchen(z, d, hinweis)) {
                if (stand) *stand = plattform::stand(d);
                const Kopielage lage = lage_der_kopie(z, d, *noch);
                melden(hinweis, kein_platz ? texte::kopie_geladen_ohne_platz(lage) : texte::kopie_geladen(lage));
                return datensaetze_lesen(noch->datei, laenge_vor_der_marke(*noch));
            }
        }
    }
    if (stand) *stand = plattform::stand(d);
    return datensaetze_lesen(d);
}
