/*
 * Builds reproducible customer files for the benchmark and keeps them in a temporary folder. A
 * request for a file looks up its size and order in a map; on a miss the records are generated in
 * memory, written out raw and synced, and later requests get the stored path. One seeded generator
 * supplies numbers, swaps and texts in turn, so changing the order of its draws changes the data.
 */
#include "bench/testdaten.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Letters a customer file from a German office holds, in Windows-1252.
constexpr char alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -.\xC4\xD6\xDC\xE4\xF6\xFC\xDF";
constexpr std::size_t alphabet_laenge = sizeof alphabet - 1;

template <std::size_t N>
void zufallstext(ZaehlString<N> &feld, std::mt19937_64 &zufall) {
    // The + 1 lets a text fill the field completely: lengths run from 0 to N.
    const std::size_t laenge = zufall() % (N + 1);
    feld.laenge = static_cast<std::uint8_t>(laenge);
    for (std::size_t i = 0; i < laenge; ++i) feld.zeichen[i] = alphabet[zufall() % alphabet_laenge];
}

}  // namespace

const char *name_von(Ordnung o) {
    switch (o) {
        case Ordnung::zufall: return "zufall";
        case Ordnung::sortiert: return "sortiert";
        case Ordnung::umgekehrt: return "umgekehrt";
        case Ordnung::gleich: return "gleich";
        case Ordnung::ein_prozent_getauscht: return "ein_prozent_getauscht";
    }
    return "?";
}

KundenSpeicher kunden_erzeugen(std::size_t n, Ordnung ordnung) {
    // The seed depends on `n` alone. Sorting and filling draw nothing, so those orders carry the
    // same texts as the random one; only the swaps shift the later draws.
    std::mt19937_64 zufall(0x4b756e64656eull ^ n);
    KundenSpeicher kunden(n);
    std::vector<std::int32_t> nummern(n);
    for (auto &z : nummern) z = static_cast<std::int32_t>(static_cast<std::uint32_t>(zufall()));
    if (ordnung == Ordnung::sortiert || ordnung == Ordnung::ein_prozent_getauscht)
        std::sort(nummern.begin(), nummern.end());
    if (ordnung == Ordnung::ein_prozent_getauscht && n > 1) {
        // Each swap moves two records, hence 200: 1000 records get 5 swaps, touching at most 10.
        // Below 200 nothing is swapped.
        for (std::size_t paar = 0; paar < n / 200; ++paar) std::swap(nummern[zufall() % n], nummern[zufall() % n]);
    }
    if (ordnung == Ordnung::umgekehrt) std::sort(nummern.begin(), nummern.end(), std::greater<>());
    if (ordnung == Ordnung::gleich) std::fill(nummern.begin(), nummern.end(), 4711);
    for (std::size_t i = 0; i < n; ++i) {
        TKunde &k = kunden[i];
        // The vector's allocator leaves records uninitialised; without this, leftover memory
        // behind short texts could reach the file.
        k = TKunde{};
        zufallstext(k.vorname, zufall);
        zufallstext(k.nachname, zufall);
        zufallstext(k.strasse, zufall);
        zufallstext(k.plz_ort, zufall);
        k.kundennummer = nummern[i];
    }
    return kunden;
}

Arbeitsordner::Arbeitsordner() {
    std::string muster = (std::filesystem::temp_directory_path() / "kunden-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `muster` holds the real path afterwards.
    if (!::mkdtemp(muster.data())) throw std::runtime_error("cannot create a temporary folder");
    pfad_ = muster;
}

Arbeitsordner::~Arbeitsordner() {
    std::error_code egal;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(pfad_, egal);
}

const std::string &Arbeitsordner::kundendatei(std::size_t n, Ordnung ordnung) {
    auto [es, neu] =
        dateien_.try_emplace({n, ordnung}, pfad_ + "/kunden-" + std::to_string(n) + "-" + name_von(ordnung) + ".dat");
    if (neu) {
        const KundenSpeicher kunden = kunden_erzeugen(n, ordnung);
        {
            std::ofstream aus(es->second, std::ios::binary | std::ios::trunc);
            aus.write(reinterpret_cast<const char *>(kunden.data()),
                      static_cast<std::streamsize>(kunden.size() * sizeof(TKunde)));
            if (!aus.flush()) throw std::runtime_error("cannot write " + es->second);
        }
        // The stream is closed by now and its data is with the system; fsync acts on the file, so
        // a fresh read-only descriptor serves.
        const int fd = ::open(es->second.c_str(), O_RDONLY | O_CLOEXEC);
        const bool gesichert = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!gesichert) throw std::runtime_error("cannot sync " + es->second);
    }
    // Map entries do not move on insertion, so the reference holds as long as this object.
    return es->second;
}
