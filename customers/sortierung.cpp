#include "customers/sortierung.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "customers/kundenspeicher.h"

namespace {

// The order the sort establishes: the customer number (signed, turned into an
// unsigned key of the same order), then, in the `rang_bits` bits below it, a rank
// that grows with the record's place before the sort among the records of the same
// number. No two records share this key, so every way of reaching its order gives
// the one stable result; the distribution below is free to scramble records on the
// way. The rank takes only the bits it needs, so that the key of a range a few levels
// down fits 64 bits with room for an index.
std::uint64_t ordnungsschluessel(std::int32_t kundennummer, std::uint32_t rang, int rang_bits) noexcept {
    return (std::uint64_t{static_cast<std::uint32_t>(kundennummer) ^ 0x8000'0000u} << rang_bits) | rang;
}

int platz_bits_fuer(std::size_t n) noexcept {
    return static_cast<int>(std::bit_width(std::max<std::size_t>(n, 2) - 1));
}

// Keys that lie in [basis, basis + 2^bits).
struct Umfang {
    std::uint64_t basis;
    int bits;
};

Umfang umfang_von(std::uint64_t kleinster, std::uint64_t groesster) {
    return {kleinster, static_cast<int>(std::bit_width(groesster - kleinster))};
}

// The keys of records whose numbers lie in [kleinste, groesste], with ranks of
// `rang_bits` bits up to `hoechster_rang`.
Umfang umfang_der_nummern(std::int32_t kleinste, std::int32_t groesste, int rang_bits, std::uint32_t hoechster_rang) {
    return umfang_von(ordnungsschluessel(kleinste, 0, rang_bits),
                      ordnungsschluessel(groesste, hoechster_rang, rang_bits));
}

// Ranges this small are finished by insertion.
constexpr std::size_t einfuegen_bis = 16;
// Ranges up to this many records are finished through a buffer: the range and the
// buffer, 2 x 80 bytes a record, stay in a core's cache while records move between them.
constexpr std::size_t puffer_datensaetze = 4096;
// Bits of a record's index in a range that fits the buffer, and of a digit by which
// the range is counted out there: up to 4096 buckets, about one record each.
constexpr int bits_im_puffer = 12;
// Bits of one digit when a range is distributed in place: 256 write positions, each
// with the record it takes next fetched ahead, stay in the nearest cache while records
// stream to them; with more, the records fetched ahead no longer fit it. A list so
// large that 256 buckets would each outgrow the cache the cores share takes up to 1024:
// the next level then works in that cache, which saves more than the wider digit costs.
constexpr int bits_im_platz_gewoehnlich = 8;
constexpr int bits_im_platz_hoechstens = 10;
// Ranges up to this many records (about 5 MB) stay in the cache the cores share
// while they are distributed.
constexpr std::size_t datensaetze_im_gemeinsamen_cache = std::size_t{1} << 16;
// Records carried at once while a range is distributed in place.
constexpr int anzahl_haende = 4;

}  // namespace

int breiteste_ziffer_im_platz(std::size_t n) {
    const int fuer_den_cache =
        static_cast<int>(std::bit_width((std::max<std::size_t>(n, 1) - 1) / datensaetze_im_gemeinsamen_cache));
    return std::clamp(fuer_den_cache, bits_im_platz_gewoehnlich, bits_im_platz_hoechstens);
}

namespace {

// The memory of a sort beside the list, in one block: the ranks, and behind them the
// buffer, pairs and counters through which paarweise finishes a range. Its pages are
// got in one call before the first read, where each would otherwise be a fault of its
// own in the middle of the sort; small pages, since the block is a few megabytes,
// where finding out whether huge ones are cheaper on this machine costs more than
// they can save.
template <class Rang>
class Rangfeld {
public:
    explicit Rangfeld(std::size_t n)
        : im_puffer_(std::min(n, puffer_datensaetze)),
          raenge_bytes_((n * sizeof(Rang) + 63) & ~std::size_t{63}),
          bytes_(raenge_bytes_ + im_puffer_ * (sizeof(TKunde) + 2 * sizeof(std::uint64_t)) +
                 (std::size_t{1} << bits_im_puffer) * sizeof(std::uint32_t)),
          block_(static_cast<char *>(grossen_block_anfordern(bytes_))) {
        if (bytes_ >= grosser_block_ab) {
            seitenart_waehlen(block_, bytes_, false);
            seiten_einlagern(block_, bytes_);
            return;
        }
        // From the heap: the pages that lie whole within the block.
        const auto anfang = reinterpret_cast<std::uintptr_t>(block_);
        const std::uintptr_t von = (anfang + kleine_seite - 1) & ~std::uintptr_t{kleine_seite - 1};
        const std::uintptr_t bis = (anfang + bytes_) & ~std::uintptr_t{kleine_seite - 1};
        if (bis > von) seiten_einlagern(reinterpret_cast<void *>(von), bis - von);
    }
    ~Rangfeld() { grossen_block_freigeben(block_, bytes_); }
    Rangfeld(const Rangfeld &) = delete;
    Rangfeld &operator=(const Rangfeld &) = delete;

    [[nodiscard]] Rang *get() const noexcept { return reinterpret_cast<Rang *>(block_); }
    [[nodiscard]] TKunde *puffer() const noexcept { return reinterpret_cast<TKunde *>(block_ + raenge_bytes_); }
    [[nodiscard]] std::uint64_t *paare() const noexcept {
        return reinterpret_cast<std::uint64_t *>(puffer() + im_puffer_);
    }
    [[nodiscard]] std::uint32_t *zaehler() const noexcept {
        return reinterpret_cast<std::uint32_t *>(paare() + 2 * im_puffer_);
    }
    // `anzahl` counters, zeroed, for the read that gives the ranks: they take the
    // buffer's place, which is used only after that read.
    [[nodiscard]] std::uint32_t *gruppen(std::size_t anzahl) const noexcept {
        auto *z = reinterpret_cast<std::uint32_t *>(puffer());
        std::fill(z, z + anzahl, 0u);
        return z;
    }

private:
    std::size_t im_puffer_;     // records the buffer takes, twice as many pairs
    std::size_t raenge_bytes_;  // to a cache line, so that the buffer starts on one
    std::size_t bytes_;
    char *block_;
};

// A most-significant-digit radix sort of records by ordnungsschluessel. The records
// move with their ranks (`herkunft`, a parallel array of `Rang`), so memory beyond
// the list is 1, 2 or 4 bytes a record plus a fixed buffer, where sorting
// (key, index) entries and permuting the records by following cycles needs 16 bytes
// a record and a random access to memory for every record. Large ranges are distributed in place
// (American flag sort), each bucket filled front to back; a range that fits the buffer
// is finished there (paarweise).
template <class Rang>
class Sortierer {
public:
    // The records at `kunden`, as many as `speicher` was made for, their ranks of
    // `rang_bits` bits in it; `ziffer_bits` as nach_kundennummer_sortieren_mit_ziffer
    // takes it, 0 for the width by size.
    Sortierer(TKunde *kunden, const Rangfeld<Rang> &speicher, int ziffer_bits, int rang_bits)
        : a_(kunden),
          h_(speicher.get()),
          puffer_(speicher.puffer()),
          paare_(speicher.paare()),
          zaehler_(speicher.zaehler()),
          rang_bits_(rang_bits),
          ziffer_bits_(ziffer_bits) {}

    [[nodiscard]] std::uint64_t schluessel(std::int32_t nummer, std::uint32_t herkunft) const noexcept {
        return ordnungsschluessel(nummer, herkunft, rang_bits_);
    }

    // The digit for distributing `n` records in place: just wide enough that its
    // buckets, if the numbers are spread evenly, fit the buffer, so that the next level
    // already works in cache. Fewer buckets stream better.
    [[nodiscard]] int bits_im_platz(std::size_t n, int umfang_bits) const {
        if (ziffer_bits_ > 0) return std::min(umfang_bits, ziffer_bits_);
        const int genug = static_cast<int>(std::bit_width((n - 1) / puffer_datensaetze));
        return std::max(1, std::min({umfang_bits, breiteste_ziffer_im_platz(n), genug}));
    }

    // Sorts [von, von + n), whose keys lie in `umfang` and whose ranks are set.
    void bereich(std::size_t von, std::size_t n, Umfang umfang) {
        if (n <= einfuegen_bis || umfang.bits == 0) {
            einfuegen(von, n);
        } else if (n <= puffer_datensaetze && umfang.bits <= 64 - bits_im_puffer) {
            paarweise(von, n, umfang);
        } else {
            const int d = n <= puffer_datensaetze ? std::min(umfang.bits, bits_im_platz_gewoehnlich)
                                                  : bits_im_platz(n, umfang.bits);
            im_platz(von, n, umfang, d, nullptr);
        }
    }

    // Distributes [von, von + n) in place by the digit (key - basis) >> stelle of
    // `d` bits, where stelle = bits - d; `gezaehlt` holds the bucket sizes if the
    // caller counted already.
    void im_platz(std::size_t von, std::size_t n, Umfang umfang, int d, const std::size_t *gezaehlt) {
        const std::size_t eimer = std::size_t{1} << d;
        const int stelle = umfang.bits - d;
        std::unique_ptr<std::size_t[]> speicher(new std::size_t[2 * eimer]());
        std::size_t *naechster = speicher.get(), *ende = naechster + eimer;
        TKunde *a = a_ + von;
        Rang *h = h_ + von;
        const auto herkunft_bei = [h](std::size_t i) { return std::uint32_t{h[i]}; };
        const auto ziffer = [this, basis = umfang.basis, stelle](std::int32_t nummer, std::uint32_t herkunft) {
            return static_cast<std::size_t>((schluessel(nummer, herkunft) - basis) >> stelle);
        };
        if (gezaehlt) {
            std::copy(gezaehlt, gezaehlt + eimer, ende);
        } else {
            for (std::size_t i = 0; i < n; ++i) ++ende[ziffer(a[i].kundennummer, herkunft_bei(i))];
        }
        std::size_t summe = 0;
        for (std::size_t e = 0; e < eimer; ++e) {
            naechster[e] = summe;
            summe += ende[e];
            ende[e] = summe;
        }
        // A hand takes a record out of a bucket's first unfinished place, which is
        // left as a hole, and puts it where its own bucket continues, taking the record
        // found there, and so on until a record belongs to a bucket whose next place is
        // a hole. Every record moves once. Each step waits for the record it takes
        // before it knows where that one goes; several hands at once wait together.
        // A hole may be filled by any hand, so the hands need not know each other.
        std::unique_ptr<bool[]> loch(new bool[eimer]());
        struct Hand {
            TKunde kunde;
            std::uint32_t herkunft;
            std::size_t ziffer;
        };
        Hand haende[anzahl_haende];
        bool aktiv[anzahl_haende] = {};
        int aktive = 0;
        std::size_t fertig_bis = 0;  // buckets before it are finished
        for (;;) {
            while (fertig_bis < eimer && naechster[fertig_bis] == ende[fertig_bis]) ++fertig_bis;
            if (aktive == 0 && fertig_bis == eimer) break;
            for (int k = 0; k < anzahl_haende; ++k) {
                Hand &hand = haende[k];
                if (!aktiv[k]) {
                    std::size_t e = fertig_bis;
                    while (e < eimer && (naechster[e] == ende[e] || loch[e])) ++e;
                    if (e == eimer) continue;
                    const std::size_t stelle_im_eimer = naechster[e];
                    const std::uint32_t herkunft = herkunft_bei(stelle_im_eimer);
                    const std::size_t z = ziffer(a[stelle_im_eimer].kundennummer, herkunft);
                    if (z == e) {
                        ++naechster[e];
                        continue;
                    }
                    hand = {a[stelle_im_eimer], herkunft, z};
                    loch[e] = true;
                    aktiv[k] = true;
                    ++aktive;
                    continue;
                }
                const std::size_t z = hand.ziffer;
                const std::size_t ziel = naechster[z]++;
                if (loch[z]) {
                    a[ziel] = hand.kunde;
                    h[ziel] = static_cast<Rang>(hand.herkunft);
                    loch[z] = false;
                    aktiv[k] = false;
                    --aktive;
                    continue;
                }
                // The record after it is the next one this bucket takes; fetching it
                // now hides the memory's latency. A prefetch never faults, so the
                // address may lie past the list's end.
                const auto danach = reinterpret_cast<std::uintptr_t>(a + ziel) + sizeof(TKunde);
                __builtin_prefetch(reinterpret_cast<const void *>(danach), 1);
                __builtin_prefetch(reinterpret_cast<const void *>(danach + sizeof(TKunde) - 1), 1);
                const TKunde gefunden = a[ziel];
                const std::uint32_t gefunden_herkunft = herkunft_bei(ziel);
                a[ziel] = hand.kunde;
                h[ziel] = static_cast<Rang>(hand.herkunft);
                hand = {gefunden, gefunden_herkunft, ziffer(gefunden.kundennummer, gefunden_herkunft)};
            }
        }
        std::size_t anfang = 0;
        for (std::size_t e = 0; e < eimer; ++e) {
            if (ende[e] - anfang > 1)
                bereich(von + anfang, ende[e] - anfang, Umfang{umfang.basis + (std::uint64_t{e} << stelle), stelle});
            anfang = ende[e];
        }
    }

private:
    // Finishes a range that fits the buffer. Moving 80-byte records by a digit at a
    // time writes each of them once a level; here they are written once in all. Each
    // record's key, less the range's base, with the record's index in the range in
    // the bits below it, makes an 8-byte pair, and the pairs, a few kilobytes, are
    // sorted in the nearest cache: counted out in one pass by their top bits, about
    // as many digits as pairs, then put in order by insertion, which with numbers
    // spread finds about one pair in each digit. The records are copied to the buffer
    // in the read that makes and counts the pairs and come back in the pairs' order,
    // front to back. The caller sees to it that the keys' span and the index fit 64
    // bits.
    void paarweise(std::size_t von, std::size_t n, Umfang umfang) {
        TKunde *a = a_ + von;
        const Rang *h = h_ + von;
        TKunde *pa = puffer_;
        std::uint64_t *paare = paare_, *geordnet = paare + n;
        std::uint32_t *z = zaehler_;
        const int d = std::min({umfang.bits, bits_im_puffer, static_cast<int>(std::bit_width(n))});
        const int stelle = umfang.bits + bits_im_puffer - d;
        const std::size_t ziffern = std::size_t{1} << d;
        std::fill(z, z + ziffern, 0u);
        // The range after this one is finished next; it is fetched while this one is
        // worked on in the cache, a line at a time, where the copy below would wait
        // for it (past the list's end too, as in im_platz).
        const auto folgend = reinterpret_cast<std::uintptr_t>(a + n);
        const auto vorab = [folgend](std::size_t zeile) {
            __builtin_prefetch(reinterpret_cast<const void *>(folgend + 64 * zeile));
        };
        for (std::size_t i = 0; i < n; ++i) {
            vorab(i);
            pa[i] = a[i];
            const std::uint64_t p = ((schluessel(a[i].kundennummer, h[i]) - umfang.basis) << bits_im_puffer) | i;
            paare[i] = p;
            ++z[p >> stelle];
        }
        std::uint32_t summe = 0, groesste_gruppe = 0;
        for (std::size_t e = 0; e < ziffern; ++e) {
            groesste_gruppe = std::max(groesste_gruppe, z[e]);
            summe += std::exchange(z[e], summe);
        }
        for (std::size_t i = 0; i < n; ++i) geordnet[z[paare[i] >> stelle]++] = paare[i];
        // Where the numbers bunch within the range, a digit holds many pairs; those
        // are counted out once more by the bits below it before the insertion, which
        // would otherwise take a step for every pair before them in their digit.
        if (groesste_gruppe > einfuegen_bis) {
            std::size_t anfang = 0;
            for (std::size_t e = 0; e < ziffern; ++e) {
                if (z[e] - anfang > einfuegen_bis) gruppe_ordnen(geordnet + anfang, paare, z[e] - anfang);
                anfang = z[e];
            }
        }
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint64_t p = geordnet[i];
            if (geordnet[i - 1] < p) continue;
            std::size_t j = i;
            do {
                geordnet[j] = geordnet[j - 1];
                --j;
            } while (j > 0 && geordnet[j - 1] > p);
            geordnet[j] = p;
        }
        constexpr std::uint64_t index_maske = (std::uint64_t{1} << bits_im_puffer) - 1;
        for (std::size_t i = 0; i < n; ++i) {
            vorab(n + i);
            a[i] = pa[geordnet[i] & index_maske];
        }
    }

    // Orders `m` distinct pairs at `gruppe` by their top bits, using `hilfe` for as
    // many: a counting pass by the top digit of their own span, and a sort of any
    // digit that still holds many. What is left in disorder lies within small digits.
    // Its counters are its own, on the stack, since the caller's still mark the digits
    // it walks, and only ranges whose numbers bunch come here.
    void gruppe_ordnen(std::uint64_t *gruppe, std::uint64_t *hilfe, std::size_t m) {
        const auto [kleinste, groesste] = std::minmax_element(gruppe, gruppe + m);
        const std::uint64_t basis = *kleinste;
        const int bits = static_cast<int>(std::bit_width(*groesste - basis));
        const int d = std::min(bits, bits_im_puffer);
        const int stelle = bits - d;
        const std::size_t ziffern = std::size_t{1} << d;
        std::uint32_t z[std::size_t{1} << bits_im_puffer];
        std::fill(z, z + ziffern, 0u);
        for (std::size_t i = 0; i < m; ++i) ++z[(gruppe[i] - basis) >> stelle];
        std::uint32_t summe = 0;
        for (std::size_t e = 0; e < ziffern; ++e) summe += std::exchange(z[e], summe);
        for (std::size_t i = 0; i < m; ++i) hilfe[z[(gruppe[i] - basis) >> stelle]++] = gruppe[i];
        std::size_t anfang = 0;
        for (std::size_t e = 0; e < ziffern; ++e) {
            if (z[e] - anfang > einfuegen_bis) std::sort(hilfe + anfang, hilfe + z[e]);
            anfang = z[e];
        }
        std::copy(hilfe, hilfe + m, gruppe);
    }

    void einfuegen(std::size_t von, std::size_t n) {
        TKunde *a = a_ + von;
        Rang *h = h_ + von;
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint64_t s = schluessel(a[i].kundennummer, h[i]);
            if (schluessel(a[i - 1].kundennummer, h[i - 1]) <= s) continue;
            const TKunde k = a[i];
            const Rang herkunft = h[i];
            std::size_t j = i;
            do {
                a[j] = a[j - 1];
                h[j] = h[j - 1];
                --j;
            } while (j > 0 && schluessel(a[j - 1].kundennummer, h[j - 1]) > s);
            a[j] = k;
            h[j] = herkunft;
        }
    }

    TKunde *a_;
    Rang *h_;
    TKunde *puffer_;
    std::uint64_t *paare_;
    std::uint32_t *zaehler_;
    int rang_bits_;
    int ziffer_bits_;
};

// --- the steps of a sort ---------------------------------------------------------

enum class Lauf { aufsteigend, absteigend, absteigend_mit_gleichen, keiner };

// Lists are often saved and loaded in order already: one read and no write then. A
// list in reverse order is turned round in one sweep. A list in neither order mostly
// shows so within its first few records.
Lauf lauf_erkennen(const TKunde *a, std::size_t n) {
    bool aufsteigend = true, absteigend = true, gleiche = false;
    for (std::size_t i = 1; i < n && (aufsteigend || absteigend); ++i) {
        const std::int32_t vorher = a[i - 1].kundennummer, nummer = a[i].kundennummer;
        aufsteigend &= vorher <= nummer;
        absteigend &= vorher >= nummer;
        gleiche |= vorher == nummer;
    }
    if (aufsteigend) return Lauf::aufsteigend;
    if (absteigend) return gleiche ? Lauf::absteigend_mit_gleichen : Lauf::absteigend;
    return Lauf::keiner;
}

// Turns a list in descending order into ascending order; customers with equal
// numbers are turned back, so that they keep their order.
void umkehren(TKunde *a, std::size_t n, bool gleiche) {
    std::reverse(a, a + n);
    if (!gleiche) return;
    for (std::size_t anfang = 0; anfang < n;) {
        std::size_t bis = anfang + 1;
        while (bis < n && a[bis].kundennummer == a[anfang].kundennummer) ++bis;
        std::reverse(a + anfang, a + bis);
        anfang = bis;
    }
}

// --- a list nearly in order --------------------------------------------------------

// A list saved in order and then changed a little (numbers corrected, records
// swapped) is one ascending run with a few records out of place. Those few are taken
// out, sorted on their own and merged back: about two sweeps over the list, where
// distributing it costs several. At most this share of the records may be out of
// place (one in 32), so that the records taken out and their places stay a small
// part of the list's memory.
constexpr std::size_t ausreisser_hoechstens_jeder = 32;

// Whether the list looks nearly in order: of 1024 neighbouring pairs spread over it,
// at most one in 16 descends (a record out of place makes at most two descents). A
// list in random order shows about every second pair descending and goes straight to
// the full sort.
bool fast_geordnet(const TKunde *a, std::size_t n) {
    constexpr std::size_t paare = 1024;
    std::size_t fallend = 0;
    for (std::size_t j = 0; j < paare; ++j) {
        const std::size_t i = j * (n - 2) / (paare - 1);
        fallend += a[i].kundennummer > a[i + 1].kundennummer;
    }
    return fallend <= paare / 16;
}

// Sorts a list that is nearly in order, if it is: answers false, with the list as it
// was, when more records than allowed are out of place.
bool ausreisser_einsortieren(TKunde *a, std::size_t n) {
    const std::size_t platz = n / ausreisser_hoechstens_jeder;
    // Records out of place, in the order they lay, and where each lay.
    const std::unique_ptr<TKunde[]> raus(new TKunde[platz]);
    const std::unique_ptr<std::uint32_t[]> raus_stelle(new std::uint32_t[platz]);

    // One sweep keeps an ascending run at the front, a[0, bleibt); every other record
    // is taken out. A record that fits after the run stays, unless one of the next few
    // records that also fit is smaller: a record moved far forward would otherwise
    // hold back every record after it, and two of them side by side would pass a look
    // at the next record alone.
    constexpr std::size_t vorausschau = 4;
    std::size_t bleibt = 0, m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t nummer = a[i].kundennummer;
        const std::int32_t zuletzt = bleibt > 0 ? a[bleibt - 1].kundennummer : INT32_MIN;
        bool passt = nummer >= zuletzt;
        for (std::size_t j = i + 1; passt && j < n && j <= i + vorausschau; ++j) {
            const std::int32_t spaeter = a[j].kundennummer;
            passt = spaeter < zuletzt || nummer <= spaeter;
        }
        if (passt) {
            if (bleibt != i) a[bleibt] = a[i];
            ++bleibt;
            continue;
        }
        if (m == platz) {
            // Too many: everything read so far goes back where it lay, from the back,
            // where the places are free.
            for (std::size_t w = i; w-- > 0;) {
                if (m > 0 && raus_stelle[m - 1] == w) {
                    a[w] = raus[--m];
                } else if (--bleibt != w) {
                    a[w] = a[bleibt];
                }
            }
            return false;
        }
        raus[m] = a[i];
        raus_stelle[m] = static_cast<std::uint32_t>(i);
        ++m;
    }

    // The records taken out, in order of number and then of their place: a key holds
    // the number and the record's slot among them, which follows the order they lay in.
    std::unique_ptr<std::uint64_t[]> schluessel(new std::uint64_t[std::max<std::size_t>(m, 1)]);
    for (std::size_t s = 0; s < m; ++s)
        schluessel[s] = ordnungsschluessel(raus[s].kundennummer, static_cast<std::uint32_t>(s), 32);
    std::sort(schluessel.get(), schluessel.get() + m);

    // Merged from the back, so that every record moves once and only into places
    // already read. Of two records with the same number, the one that lay later goes
    // later: the record taken out of slot s had raus_stelle[s] - s records of the run
    // before it.
    std::size_t k = bleibt, w = n;
    for (std::size_t j = m; j-- > 0;) {
        const auto s = static_cast<std::uint32_t>(schluessel[j]);
        if (j >= 8) __builtin_prefetch(&raus[static_cast<std::uint32_t>(schluessel[j - 8])]);
        const TKunde &r = raus[s];
        const std::size_t davor = raus_stelle[s] - s;
        std::size_t von = k;
        while (von > 0 &&
               (a[von - 1].kundennummer > r.kundennummer || (a[von - 1].kundennummer == r.kundennummer && davor < von)))
            --von;
        w -= k - von;
        std::memmove(a + w, a + von, (k - von) * sizeof(TKunde));
        k = von;
        a[--w] = r;
    }
    return true;
}

struct Spanne {
    std::int32_t kleinste, groesste;
};

// The smallest and largest number of the n records, in one read that also hands every
// record's number and place to `je_datensatz`.
template <class JeDatensatz>
Spanne spanne_lesen(const TKunde *a, std::size_t n, JeDatensatz &&je_datensatz) {
    Spanne s{a[0].kundennummer, a[0].kundennummer};
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t nummer = a[i].kundennummer;
        s.kleinste = std::min(s.kleinste, nummer);
        s.groesste = std::max(s.groesste, nummer);
        je_datensatz(nummer, static_cast<std::uint32_t>(i));
    }
    return s;
}

// A list that fits the buffer: a record's rank is its place, written in the read that
// finds the list's range, and the list is finished through the buffer.
void klein_sortieren(TKunde *a, std::size_t n) {
    const Rangfeld<std::uint32_t> speicher(n);
    std::uint32_t *herkunft = speicher.get();
    const int platz_bits = platz_bits_fuer(n);
    Sortierer<std::uint32_t> sortierer(a, speicher, 0, platz_bits);
    const Spanne s = spanne_lesen(a, n, [&](std::int32_t, std::uint32_t i) { herkunft[i] = i; });
    sortierer.bereich(0, n, umfang_der_nummern(s.kleinste, s.groesste, platz_bits, static_cast<std::uint32_t>(n - 1)));
}

// A record's rank in a larger list counts the records before it in the list whose
// numbers share its lowest `gruppen_bits` bits: records of the same number keep
// their order by it. The groups are many, so with the numbers spread each holds few
// records and the rank fits a byte; a list too long for that takes two bytes. Where
// many records share a number, a group outgrows its rank's type and the sort takes
// the next wider one, the widest being the places themselves.
constexpr int gruppen_bits_hoechstens = 16;
int gruppen_bits(std::size_t n) {
    return std::clamp(static_cast<int>(std::bit_width(n)) - 5, 8, gruppen_bits_hoechstens);
}
static_assert((std::size_t{1} << gruppen_bits_hoechstens) * sizeof(std::uint32_t) <=
              puffer_datensaetze * sizeof(TKunde));
// A byte is tried while a group holds this many records on average: the largest group
// of random numbers then stays well within a byte's range.
constexpr std::size_t je_gruppe_fuer_ein_byte = 160;

// A larger list: one read gives every record its rank (see gruppen_bits) and counts
// the first digit, which is then distributed in place; answers false, with the list
// as it was, when the ranks do not fit `Rang`. The digit is cut to the range of the
// numbers. A sample gives it, widened by a 64th on either side, so that the same
// read can count the digits and find the true range. Only when a number lies
// outside the widened range are the digits counted again.
template <class Rang>
bool erste_ziffer(TKunde *a, std::size_t n, int ziffer_bits) {
    constexpr bool nach_platz = std::is_same_v<Rang, std::uint32_t>;
    const int rang_bits = nach_platz ? platz_bits_fuer(n) : static_cast<int>(8 * sizeof(Rang));
    const auto hoechster_rang =
        static_cast<std::uint32_t>(nach_platz ? n - 1 : std::size_t{std::numeric_limits<Rang>::max()});
    const Rangfeld<Rang> herkunft(n);
    Rang *h = herkunft.get();
    Sortierer<Rang> sortierer(a, herkunft, ziffer_bits, rang_bits);

    std::int32_t probe_klein = a[0].kundennummer, probe_gross = probe_klein;
    constexpr std::size_t stichprobe = 1024;
    for (std::size_t j = 0; j <= stichprobe; ++j) {
        const std::int32_t nummer = a[j * (n - 1) / stichprobe].kundennummer;
        probe_klein = std::min(probe_klein, nummer);
        probe_gross = std::max(probe_gross, nummer);
    }
    const std::int64_t rand = (std::int64_t{probe_gross} - probe_klein) / 64 + 1;
    const auto begrenzt = [](std::int64_t x) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
    };
    const Umfang geschaetzt =
        umfang_der_nummern(begrenzt(probe_klein - rand), begrenzt(probe_gross + rand), rang_bits, hoechster_rang);
    const int d = sortierer.bits_im_platz(n, geschaetzt.bits);
    const int stelle = geschaetzt.bits - d;
    const std::uint64_t letzte_ziffer = (std::uint64_t{1} << d) - 1;

    // One read gives the ranks, finds the smallest and largest number and counts the
    // first digit.
    std::vector<std::size_t> gezaehlt(std::size_t{1} << d);
    const std::uint32_t gruppen_maske = nach_platz ? 0 : (1u << gruppen_bits(n)) - 1;
    const std::size_t gruppen = nach_platz ? 0 : std::size_t{gruppen_maske} + 1;
    std::uint32_t *gruppe = herkunft.gruppen(gruppen);
    const Spanne s = spanne_lesen(a, n, [&](std::int32_t nummer, std::uint32_t i) {
        std::uint32_t rang = i;
        if constexpr (!nach_platz) rang = gruppe[static_cast<std::uint32_t>(nummer) & gruppen_maske]++;
        h[i] = static_cast<Rang>(rang);
        const std::uint64_t k = sortierer.schluessel(nummer, rang);
        // Out of the range the count goes wrong, but it is then not used.
        ++gezaehlt[k < geschaetzt.basis ? 0 : std::min((k - geschaetzt.basis) >> stelle, letzte_ziffer)];
    });
    if (!nach_platz && *std::max_element(gruppe, gruppe + gruppen) > hoechster_rang + std::uint64_t{1}) return false;
    const std::uint64_t unten = sortierer.schluessel(s.kleinste, 0);
    const std::uint64_t oben = sortierer.schluessel(s.groesste, hoechster_rang);
    if (unten >= geschaetzt.basis && ((oben - geschaetzt.basis) >> stelle) <= letzte_ziffer) {
        sortierer.im_platz(0, n, geschaetzt, d, gezaehlt.data());
    } else {
        const Umfang umfang = umfang_von(unten, oben);
        sortierer.im_platz(0, n, umfang, sortierer.bits_im_platz(n, umfang.bits), nullptr);
    }
    return true;
}

}  // namespace

// A record's place before the sort goes into its key in 32 bits, where no narrower
// rank will do.
static_assert(hoechstens_kunden <= std::numeric_limits<std::uint32_t>::max());

void nach_kundennummer_sortieren(KundenListe &liste) { nach_kundennummer_sortieren_mit_ziffer(liste, 0); }

void nach_kundennummer_sortieren_mit_ziffer(KundenListe &liste, int ziffer_bits) {
    const std::size_t n = liste.anzahl();
    if (n <= 1) return;
    TKunde *a = liste.begin();
    switch (lauf_erkennen(a, n)) {
        case Lauf::aufsteigend: return;
        case Lauf::absteigend: return umkehren(a, n, false);
        case Lauf::absteigend_mit_gleichen: return umkehren(a, n, true);
        case Lauf::keiner: break;
    }
    if (n <= puffer_datensaetze) return klein_sortieren(a, n);
    if (fast_geordnet(a, n) && ausreisser_einsortieren(a, n)) return;
    ziffer_bits = std::clamp(ziffer_bits, 0, bits_im_puffer);
    if ((n >> gruppen_bits(n)) <= je_gruppe_fuer_ein_byte && erste_ziffer<std::uint8_t>(a, n, ziffer_bits)) return;
    if (erste_ziffer<std::uint16_t>(a, n, ziffer_bits)) return;
    erste_ziffer<std::uint32_t>(a, n, ziffer_bits);
}
