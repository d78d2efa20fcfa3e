#include "sortierung.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Signed numbers as unsigned keys of the same order.
std::uint32_t schluessel(const TKunde &k) noexcept {
    return static_cast<std::uint32_t>(k.kundennummer) ^ 0x8000'0000u;
}

// Least-significant-digit radix sort of (key << 32 | index) entries by their key
// half, 8 bits a pass; a pass whose digit is the same in every entry is skipped.
// Each pass is stable and the entries start in index order, so equal keys keep
// their order. Linear time, where a comparison sort of a million entries is not.
void radix_nach_schluessel(std::vector<std::uint64_t> &eintraege) {
    const std::size_t n = eintraege.size();
    std::array<std::array<std::size_t, 256>, 4> zaehler{};
    for (std::uint64_t e : eintraege) {
        for (int stelle = 0; stelle < 4; ++stelle) ++zaehler[stelle][(e >> (32 + 8 * stelle)) & 0xff];
    }
    std::vector<std::uint64_t> hilf(n);
    for (int stelle = 0; stelle < 4; ++stelle) {
        auto &z = zaehler[stelle];
        const int verschiebung = 32 + 8 * stelle;
        if (z[(eintraege[0] >> verschiebung) & 0xff] == n) continue;  // one digit everywhere
        std::size_t summe = 0;
        for (auto &c : z) {
            const std::size_t anzahl = c;
            c = summe;
            summe += anzahl;
        }
        for (std::uint64_t e : eintraege) hilf[z[(e >> verschiebung) & 0xff]++] = e;
        eintraege.swap(hilf);
    }
}

}  // namespace

void nach_kundennummer_sortieren(KundenListe &liste) {
    const std::size_t n = liste.anzahl();
    if (n <= 1) return;
    TKunde *a = liste.begin();

    // Lists are often saved and loaded in order already: one read and no write then.
    bool geordnet = true;
    for (std::size_t i = 1; i < n && geordnet; ++i) geordnet = a[i - 1].kundennummer <= a[i].kundennummer;
    if (geordnet) return;

    if (n > std::numeric_limits<std::uint32_t>::max()) {
        // Indices no longer fit the packed entries; a list this size (over 300 GB)
        // does not occur in practice, but it still sorts correctly.
        std::stable_sort(a, a + n, [](const TKunde &x, const TKunde &y) { return x.kundennummer < y.kundennummer; });
        return;
    }

    // Sort small (key, index) entries instead of moving 80-byte records repeatedly,
    // then move every record once, following the permutation's cycles in place so
    // that no second copy of the list is needed.
    std::vector<std::uint64_t> eintraege(n);
    for (std::size_t i = 0; i < n; ++i) eintraege[i] = (std::uint64_t{schluessel(a[i])} << 32) | i;
    radix_nach_schluessel(eintraege);

    for (std::size_t start = 0; start < n; ++start) {
        std::size_t quelle = eintraege[start] & 0xffff'ffffu;
        if (quelle == start) continue;
        const TKunde gemerkt = a[start];
        std::size_t ziel = start;
        for (;;) {
            eintraege[ziel] = ziel;  // this place is final now
            if (quelle == start) {
                a[ziel] = gemerkt;
                break;
            }
            a[ziel] = a[quelle];
            ziel = quelle;
            quelle = eintraege[ziel] & 0xffff'ffffu;
        }
    }
}
