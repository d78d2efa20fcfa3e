#include "customers/sortierung.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The order the sort establishes: the customer number (signed, turned into an
// unsigned key of the same order), then the record's place before the sort. No two
// records share this key, so every way of reaching its order gives the one stable
// result; the distribution below is free to scramble records on the way.
std::uint64_t ordnungsschluessel(std::int32_t kundennummer, std::uint32_t herkunft) noexcept {
    return (std::uint64_t{static_cast<std::uint32_t>(kundennummer) ^ 0x8000'0000u} << 32) | herkunft;
}

std::uint64_t ordnungsschluessel(const TKunde &k, std::uint32_t herkunft) noexcept {
    return ordnungsschluessel(k.kundennummer, herkunft);
}

// Keys that lie in [basis, basis + 2^bits).
struct Umfang {
    std::uint64_t basis;
    int bits;
};

Umfang umfang_von(std::uint64_t kleinster, std::uint64_t groesster) {
    return {kleinster, static_cast<int>(std::bit_width(groesster - kleinster))};
}

// Ranges this small are finished by insertion.
constexpr std::size_t einfuegen_bis = 16;
// Ranges up to this many records are distributed through a buffer: 640 KB of
// records, small enough to stay in a core's cache with the range itself.
constexpr std::size_t puffer_datensaetze = 8192;
// Bits of one digit when a large range is distributed in place: 256 buckets, whose
// write positions stay in cache while records stream to them.
constexpr int bits_im_platz = 8;
// Bits of one digit through the buffer: up to 4096 buckets, about one record each.
constexpr int bits_im_puffer = 12;

// A most-significant-digit radix sort of records by ordnungsschluessel. The records
// move with their place numbers (`herkunft`, a parallel array), so memory beyond
// the list is 4 bytes a record plus a fixed buffer, where sorting (key, index)
// entries and permuting the records by following cycles needs 16 bytes a record and
// a random access to memory for every record. Here large ranges are distributed in
// place to 256 buckets, each filled front to back (American flag sort), and ranges
// that fit the buffer are counted out through it, where random access is cheap.
class Sortierer {
public:
    // `n` records at `kunden`, their place numbers at `herkunft`.
    Sortierer(TKunde *kunden, std::uint32_t *herkunft, std::size_t n)
        : a_(kunden),
          h_(herkunft),
          puffer_(new TKunde[std::min(n, puffer_datensaetze)]),
          puffer_herkunft_(new std::uint32_t[std::min(n, puffer_datensaetze)]),
          zaehler_(new std::uint32_t[(std::size_t{1} << bits_im_puffer) + 1]) {}

    // Sorts [von, von + n), whose keys lie in `umfang`.
    void bereich(std::size_t von, std::size_t n, Umfang umfang) {
        if (n <= einfuegen_bis || umfang.bits == 0) {
            einfuegen(von, n);
        } else if (n <= puffer_datensaetze) {
            durch_puffer(von, n, umfang, std::min({umfang.bits, bits_im_puffer, static_cast<int>(std::bit_width(n))}));
        } else {
            // No more buckets than it takes for each to fit the buffer: fewer
            // buckets stream better.
            const int genug = static_cast<int>(std::bit_width((n - 1) / puffer_datensaetze)) + 1;
            im_platz(von, n, umfang, std::min({umfang.bits, bits_im_platz, genug}), nullptr);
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
        std::uint32_t *h = h_ + von;
        const auto ziffer = [basis = umfang.basis, stelle](std::int32_t nummer, std::uint32_t herkunft) {
            return static_cast<std::size_t>((ordnungsschluessel(nummer, herkunft) - basis) >> stelle);
        };
        if (gezaehlt) {
            std::copy(gezaehlt, gezaehlt + eimer, ende);
        } else {
            for (std::size_t i = 0; i < n; ++i) ++ende[ziffer(a[i].kundennummer, h[i])];
        }
        std::size_t summe = 0;
        for (std::size_t e = 0; e < eimer; ++e) {
            naechster[e] = summe;
            summe += ende[e];
            ende[e] = summe;
        }
        // Take the first record not yet in place out of bucket e, put it where its
        // bucket continues, take the record found there, and so on until one
        // belongs to the hole left in bucket e. Every record moves once.
        for (std::size_t e = 0; e < eimer; ++e) {
            while (naechster[e] < ende[e]) {
                const std::size_t loch = naechster[e];
                std::size_t z = ziffer(a[loch].kundennummer, h[loch]);
                if (z == e) {
                    ++naechster[e];
                    continue;
                }
                TKunde hand = a[loch];
                std::uint32_t hand_herkunft = h[loch];
                do {
                    const std::size_t ziel = naechster[z]++;
                    // The record after it is the next one this bucket takes; fetching
                    // it now hides the memory's latency. A prefetch never faults, so
                    // the address may lie past the list's end.
                    const auto danach = reinterpret_cast<std::uintptr_t>(a + ziel) + sizeof(TKunde);
                    __builtin_prefetch(reinterpret_cast<const void *>(danach), 1);
                    __builtin_prefetch(reinterpret_cast<const void *>(danach + sizeof(TKunde) - 1), 1);
                    const TKunde gefunden = a[ziel];
                    const std::uint32_t gefunden_herkunft = h[ziel];
                    a[ziel] = hand;
                    h[ziel] = hand_herkunft;
                    hand = gefunden;
                    hand_herkunft = gefunden_herkunft;
                    z = ziffer(hand.kundennummer, hand_herkunft);
                } while (z != e);
                a[loch] = hand;
                h[loch] = hand_herkunft;
                ++naechster[e];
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
    // A stable counting pass by one digit: the range is copied to the buffer and
    // counted in the same read, then dealt back from it in digit order.
    void durch_puffer(std::size_t von, std::size_t n, Umfang umfang, int d) {
        const std::size_t eimer = std::size_t{1} << d;
        const int stelle = umfang.bits - d;
        TKunde *a = a_ + von;
        std::uint32_t *h = h_ + von;
        TKunde *pa = puffer_.get();
        std::uint32_t *ph = puffer_herkunft_.get();
        const auto ziffer = [basis = umfang.basis, stelle](const TKunde &k, std::uint32_t herkunft) {
            return static_cast<std::size_t>((ordnungsschluessel(k, herkunft) - basis) >> stelle);
        };
        std::uint32_t *z = zaehler_.get();
        std::fill(z, z + eimer + 1, 0u);
        for (std::size_t i = 0; i < n; ++i) {
            pa[i] = a[i];
            ph[i] = h[i];
            ++z[ziffer(a[i], h[i]) + 1];
        }
        for (std::size_t e = 1; e < eimer; ++e) z[e] += z[e - 1];
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t ziel = z[ziffer(pa[i], ph[i])]++;
            a[ziel] = pa[i];
            h[ziel] = ph[i];
        }
        // z[e] is now where bucket e ends. Small buckets are finished at once; larger
        // ones wait, since the deeper levels count with the same counters.
        struct Eimer {
            std::size_t ziffer, anfang, anzahl;
        };
        std::vector<Eimer> groessere;
        for (std::size_t e = 0, anfang = 0; e < eimer; anfang = z[e++]) {
            const std::size_t m = z[e] - anfang;
            if (m > einfuegen_bis) {
                groessere.push_back({e, anfang, m});
            } else if (m > 1) {
                einfuegen(von + anfang, m);
            }
        }
        for (const Eimer &g : groessere)
            bereich(von + g.anfang, g.anzahl, Umfang{umfang.basis + (std::uint64_t{g.ziffer} << stelle), stelle});
    }

    void einfuegen(std::size_t von, std::size_t n) {
        TKunde *a = a_ + von;
        std::uint32_t *h = h_ + von;
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint64_t s = ordnungsschluessel(a[i], h[i]);
            if (ordnungsschluessel(a[i - 1], h[i - 1]) <= s) continue;
            const TKunde k = a[i];
            const std::uint32_t herkunft = h[i];
            std::size_t j = i;
            do {
                a[j] = a[j - 1];
                h[j] = h[j - 1];
                --j;
            } while (j > 0 && ordnungsschluessel(a[j - 1], h[j - 1]) > s);
            a[j] = k;
            h[j] = herkunft;
        }
    }

    TKunde *a_;
    std::uint32_t *h_;
    std::unique_ptr<TKunde[]> puffer_;
    std::unique_ptr<std::uint32_t[]> puffer_herkunft_;
    std::unique_ptr<std::uint32_t[]> zaehler_;
};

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

}  // namespace

void nach_kundennummer_sortieren(KundenListe &liste) {
    const std::size_t n = liste.anzahl();
    if (n <= 1) return;
    TKunde *a = liste.begin();

    // Lists are often saved and loaded in order already: one read and no write then.
    // A list in reverse order is turned round in one sweep. A list in neither order
    // mostly shows so within its first few records.
    bool aufsteigend = true, absteigend = true, gleiche = false;
    for (std::size_t i = 1; i < n && (aufsteigend || absteigend); ++i) {
        const std::int32_t vorher = a[i - 1].kundennummer, nummer = a[i].kundennummer;
        aufsteigend &= vorher <= nummer;
        absteigend &= vorher >= nummer;
        gleiche |= vorher == nummer;
    }
    if (aufsteigend) return;
    if (absteigend) return umkehren(a, n, gleiche);

    if (n > std::numeric_limits<std::uint32_t>::max()) {
        // Places no longer fit the key; a list this size (over 300 GB) does not occur
        // in practice, but it still sorts correctly.
        std::stable_sort(a, a + n, [](const TKunde &x, const TKunde &y) { return x.kundennummer < y.kundennummer; });
        return;
    }

    std::unique_ptr<std::uint32_t[]> herkunft(new std::uint32_t[n]);
    Sortierer sortierer(a, herkunft.get(), n);
    const auto umfang_der_nummern = [n](std::int32_t kleinste, std::int32_t groesste) {
        return umfang_von(ordnungsschluessel(kleinste, 0),
                          ordnungsschluessel(groesste, static_cast<std::uint32_t>(n - 1)));
    };
    if (n <= puffer_datensaetze) {
        std::int32_t kleinste = a[0].kundennummer, groesste = kleinste;
        for (std::size_t i = 0; i < n; ++i) {
            herkunft[i] = static_cast<std::uint32_t>(i);
            kleinste = std::min(kleinste, a[i].kundennummer);
            groesste = std::max(groesste, a[i].kundennummer);
        }
        return sortierer.bereich(0, n, umfang_der_nummern(kleinste, groesste));
    }

    // The first digit is cut to the range of the numbers. A sample gives it, widened
    // by a 64th on either side, so that a single read can write the place
    // numbers, count the digits and find the true range. Only when a number lies
    // outside the widened range are the digits counted again.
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
    const Umfang geschaetzt = umfang_der_nummern(begrenzt(probe_klein - rand), begrenzt(probe_gross + rand));
    const int d = std::min(geschaetzt.bits, bits_im_platz);
    const int stelle = geschaetzt.bits - d;
    const std::uint64_t letzte_ziffer = (std::uint64_t{1} << d) - 1;

    std::size_t gezaehlt[std::size_t{1} << bits_im_platz] = {};
    std::int32_t kleinste = a[0].kundennummer, groesste = kleinste;
    for (std::size_t i = 0; i < n; ++i) {
        herkunft[i] = static_cast<std::uint32_t>(i);
        const std::int32_t nummer = a[i].kundennummer;
        kleinste = std::min(kleinste, nummer);
        groesste = std::max(groesste, nummer);
        const std::uint64_t s = ordnungsschluessel(nummer, static_cast<std::uint32_t>(i));
        // Out of the range the count goes wrong, but it is then not used.
        ++gezaehlt[s < geschaetzt.basis ? 0 : std::min((s - geschaetzt.basis) >> stelle, letzte_ziffer)];
    }
    const std::uint64_t unten = ordnungsschluessel(kleinste, 0);
    const std::uint64_t oben = ordnungsschluessel(groesste, static_cast<std::uint32_t>(n - 1));
    if (unten >= geschaetzt.basis && ((oben - geschaetzt.basis) >> stelle) <= letzte_ziffer) {
        sortierer.im_platz(0, n, geschaetzt, d, gezaehlt);
    } else {
        const Umfang umfang = umfang_von(unten, oben);
        sortierer.im_platz(0, n, umfang, std::min(umfang.bits, bits_im_platz), nullptr);
    }
}
