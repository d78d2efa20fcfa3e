// The sort on lists large enough that it distributes records in place over several
// levels, not only through its buffer, or, with a list nearly in order, takes out the
// few records out of place and merges them back: the result must be the stable one,
// byte for byte, whatever the numbers look like, and whatever width of digit the
// list's size would give it.
#include <QTest>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "customers/sortierung.h"
#include "customers/tkunde.h"
#include "hilfe_dateien.h"

class TestSortierungGrosseListen : public QObject {
    Q_OBJECT
private slots:
    void wie_stabile_sortierung_data();
    void wie_stabile_sortierung();
};

void TestSortierungGrosseListen::wie_stabile_sortierung_data() {
    QTest::addColumn<int>("anzahl");
    QTest::addColumn<int>("art");
    QTest::addColumn<int>("ziffer_bits");
    // art: 0 random over int32, 1 random below the count, 2 three numbers, 3 descending
    // with runs of equal numbers, 4 two numbers alternating, 5 sorted but for one
    // pair, 6 numbers in pairs swapped, 7 clustered: most numbers in a narrow band,
    // a few far out, 8 strictly descending but for the last pair, 9 a narrow band
    // with the extremes in places a sample of every n/1024-th record misses, 10 in
    // order but for 1% of the records, swapped in pairs at random places, 11 the same
    // with runs of 50 equal numbers, so that records out of place meet equal ones in
    // the run, 12 in order (runs of 4 equal) for 90% and random from there on: too
    // many out of place, found only after much of the list was read, 13 in order but
    // for pairs of a record far forward next to one far back, and the first and last
    // record out of place, 14 random odd numbers and 256 records of number 0 spread
    // over the list: the most records whose numbers share their low bits that still
    // tell apart by a byte of rank, 15 the same with 257, one too many for a byte,
    // 16 all but every 1024th record of two numbers in turn, those few negative at
    // random, 17 the extremes first and last, one number at 2^19 in the middle and
    // all others below 100: a range in the buffer whose top digit holds nearly all of
    // it, and within that digit's own span one finer digit still holds most.
    // The sizes lie on either side of where the sort changes its way: 4096 records
    // still go through the buffer at once, 4097 are distributed in place first, and
    // larger lists over more levels.
    const int groessen[] = {4096, 4097, 9000, 70000, 300001};
    constexpr int arten = 18;
    for (int anzahl : groessen) {
        for (int art = 0; art < arten; ++art) QTest::addRow("%d kunden, art %d", anzahl, art) << anzahl << art << 0;
    }
    // Lists of many millions are distributed by wider digits than these sizes take on
    // their own. Each width some list up to the largest allowed would take is forced
    // here on the same shapes; the widths are read from the sort, so that a new one is
    // tried as soon as it is added. Lists through the buffer alone take no digit.
    std::set<int> breiten;
    for (std::size_t n = 1; n <= hoechstens_kunden; n *= 2) {
        breiten.insert(breiteste_ziffer_im_platz(n));
        breiten.insert(breiteste_ziffer_im_platz(n + 1));
    }
    breiten.insert(breiteste_ziffer_im_platz(hoechstens_kunden));
    for (int bits : breiten) {
        for (int anzahl : groessen) {
            if (anzahl <= 4096) continue;
            for (int art = 0; art < arten; ++art)
                QTest::addRow("%d kunden, art %d, ziffer %d bits", anzahl, art, bits) << anzahl << art << bits;
        }
    }
    // A list longer than 2^21 whose places take 22 bits: a range of the buffer's size
    // whose keys span more than a pair can hold below an index arises only from a
    // narrow digit on such a list, and is distributed once more in place first.
    QTest::addRow("2097153 kunden, art 16, ziffer 1 bits") << 2097153 << 16 << 1;
}

void TestSortierungGrosseListen::wie_stabile_sortierung() {
    QFETCH(int, anzahl);
    QFETCH(int, art);
    QFETCH(int, ziffer_bits);
    const auto n = static_cast<std::size_t>(anzahl);
    std::mt19937_64 zufall(static_cast<std::uint64_t>(anzahl) * 31 + static_cast<std::uint64_t>(art));
    KundenListe liste;
    for (std::size_t i = 0; i < n; ++i) {
        TKunde &k = liste.neues_element();
        auto *roh = reinterpret_cast<unsigned char *>(&k);
        for (std::size_t b = 0; b < sizeof k; ++b) roh[b] = static_cast<unsigned char>(zufall());
        const auto r = zufall();
        switch (art) {
            case 0: k.kundennummer = static_cast<std::int32_t>(static_cast<std::uint32_t>(r)); break;
            case 1: k.kundennummer = static_cast<std::int32_t>(r % n); break;
            case 2: k.kundennummer = static_cast<std::int32_t>(r % 3) - 1; break;
            case 3: k.kundennummer = static_cast<std::int32_t>((n - i) / 7); break;
            case 4: k.kundennummer = i % 2 ? INT32_MIN : INT32_MAX; break;
            case 5:
                k.kundennummer = static_cast<std::int32_t>(i == n / 2 ? n / 2 + 1 : i == n / 2 + 1 ? n / 2 : i);
                break;
            case 6: k.kundennummer = static_cast<std::int32_t>(i ^ 1); break;
            case 7:
                k.kundennummer = r % 100 == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(r >> 8))
                                              : 1'000'000 + static_cast<std::int32_t>(r % 5000);
                break;
            case 8: k.kundennummer = static_cast<std::int32_t>(i + 2 == n ? 0 : i + 1 == n ? 1 : 2 * (n - i)); break;
            case 9:
                k.kundennummer = i == 1           ? INT32_MIN
                                 : i == n - 2     ? INT32_MAX
                                 : i == n / 3 + 1 ? -5
                                                  : static_cast<std::int32_t>(r % 1000);
                break;
            case 10: k.kundennummer = static_cast<std::int32_t>(i); break;
            case 11: k.kundennummer = static_cast<std::int32_t>(i / 50); break;
            case 12: k.kundennummer = static_cast<std::int32_t>(i < n / 10 * 9 ? i / 4 : r % (n / 4)); break;
            case 13:
                k.kundennummer = i == 0 ? INT32_MAX : i + 1 == n ? INT32_MIN : static_cast<std::int32_t>(i);
                if (i % 997 == 500) k.kundennummer = static_cast<std::int32_t>(i + n / 2);
                if (i % 997 == 501) k.kundennummer = static_cast<std::int32_t>(i / 3);
                break;
            case 14:
            case 15: {
                const std::size_t gleiche = art == 14 ? 256 : 257;
                k.kundennummer =
                    i * gleiche % n < gleiche ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(r) | 1);
                break;
            }
            case 16:
                k.kundennummer = i % 1024 == 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(r) | 0x8000'0000u)
                                               : 5 + static_cast<std::int32_t>(i % 2);
                break;
            case 17:
                k.kundennummer = i == 0       ? INT32_MIN
                                 : i + 1 == n ? INT32_MAX
                                 : i == n / 2 ? std::int32_t{1} << 19
                                              : static_cast<std::int32_t>(r % 100);
                break;
        }
    }
    if (art == 10 || art == 11) {
        for (std::size_t paar = 0; paar < n / 200; ++paar)
            std::swap(liste[zufall() % n].kundennummer, liste[zufall() % n].kundennummer);
    }
    std::vector<TKunde> erwartet(liste.begin(), liste.end());
    std::stable_sort(erwartet.begin(), erwartet.end(),
                     [](const TKunde &x, const TKunde &y) { return x.kundennummer < y.kundennummer; });
    if (ziffer_bits == 0) {
        nach_kundennummer_sortieren(liste);
    } else {
        nach_kundennummer_sortieren_mit_ziffer(liste, ziffer_bits);
    }
    QCOMPARE(liste.anzahl(), n);
    QCOMPARE(bytes_von(liste), bytes_von(erwartet));
}

QTEST_APPLESS_MAIN(TestSortierungGrosseListen)
#include "test_sortierung_grosse_listen.moc"
