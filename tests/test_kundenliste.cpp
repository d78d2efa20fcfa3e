// The customer record, the list's append and numbering rules, and the sort.
#include <QTest>
#include <algorithm>
#include <cstring>
#include <random>

#include "customers/sortierung.h"
#include "customers/tkunde.h"
#include "hilfe_dateien.h"

// Checks customer records down to their bytes: appended texts are cut to field capacity, unused
// bytes stay zero, numbers follow the list's count, and sorting by number is stable and moves
// whole records. Qt Test calls each private slot, with a slot ending in _data supplying the rows
// its namesake fetches. Sort results are checked against hand-written places and against a slow
// reference sort run on the same random records. The slots share no state, as each builds its own
// list. The declaration below lets std::string serve as a column type in those rows.
Q_DECLARE_METATYPE(std::string)

namespace {

// Copies the raw bytes from von up to, but not including, bis. Building the string from two
// pointers keeps zero bytes, where a C string would end at the first.
std::string bytes_von(const TKunde &k, std::size_t von, std::size_t bis) {
    return {reinterpret_cast<const char *>(&k) + von, reinterpret_cast<const char *>(&k) + bis};
}

// The plain exchange sort the fast sort must agree with, byte for byte: a shrinking
// inner range, an exchange only on a strictly greater number.
void austauschsortierung(std::vector<TKunde> &a) {
    // The vector must hold at least one record, because size() - 1 wraps on an empty one. The
    // condition tests p before lowering it, so three records give p = 1, then 0, and j + 1 never
    // passes the last index.
    for (std::size_t p = a.size() - 1; p-- > 0;)
        for (std::size_t j = 0; j <= p; ++j)
            if (a[j].kundennummer > a[j + 1].kundennummer) std::swap(a[j], a[j + 1]);
}

std::vector<std::int32_t> nummern_von(const KundenListe &liste) {
    std::vector<std::int32_t> n;
    for (const TKunde &k : liste) n.push_back(k.kundennummer);
    return n;
}

}  // namespace

class TestKundenliste : public QObject {
    Q_OBJECT
private slots:
    void anhaengen_schneidet_auf_kapazitaet_data();
    void anhaengen_schneidet_auf_kapazitaet();
    void neuer_kunde_ist_sonst_null();
    void nummer_ist_position_beim_anhaengen();
    void fremde_laenge_wird_auf_feld_begrenzt();
    void sortierung_ordnungsregeln_data();
    void sortierung_ordnungsregeln();
    void sortierung_gleich_austauschsortierung_data();
    void sortierung_gleich_austauschsortierung();
    void sortierung_bewegt_ganze_datensaetze();
};

void TestKundenliste::anhaengen_schneidet_auf_kapazitaet_data() {
    QTest::addColumn<int>("feld");
    QTest::addColumn<std::string>("eingabe");
    QTest::addColumn<std::string>("gespeichert");
    // Twelve bytes go in and the first ten remain.
    QTest::newRow("vorname 12 -> 10") << 0 << std::string("Maximiliane") + "x" << std::string("Maximilian");
    QTest::newRow("vorname genau 10") << 0 << std::string("Johannalen") << std::string("Johannalen");
    QTest::newRow("nachname 40 -> 30") << 1 << std::string(40, 'N') << std::string(30, 'N');
    QTest::newRow("strasse genau 25") << 2 << std::string("Lindenstrasse 123456789ab")
                                      << std::string("Lindenstrasse 123456789ab");
    QTest::newRow("strasse 26 -> 25") << 2 << std::string("Lindenstrasse 123456789abc")
                                      << std::string("Lindenstrasse 123456789ab");
    QTest::newRow("plz_ort 13 -> 5") << 3 << std::string("12345 Hamburg") << std::string("12345");
    QTest::newRow("leer") << 1 << std::string() << std::string();
    // Six bytes into a field of five: the cut counts bytes, whatever characters they may stand
    // for.
    QTest::newRow("bytes ueber 0x7f zaehlen einzeln")
        << 3 << std::string("\xDF\xE4\xF6\xFC\x80\xC4") << std::string("\xDF\xE4\xF6\xFC\x80");
}

void TestKundenliste::anhaengen_schneidet_auf_kapazitaet() {
    QFETCH(int, feld);
    QFETCH(std::string, eingabe);
    QFETCH(std::string, gespeichert);
    // Each field starts with its own letter, so a text stored in the wrong field shows up. The
    // order here must match felder and laengen below, since feld indexes all three.
    std::string texte[4] = {"V", "N", "S", "P"};
    texte[feld] = eingabe;
    KundenListe liste;
    const TKunde &k = liste.kunde_anhaengen(texte[0], texte[1], texte[2], texte[3]);
    const std::string_view felder[4] = {k.vorname.text(), k.nachname.text(), k.strasse.text(), k.plz_ort.text()};
    QCOMPARE(std::string(felder[feld]), gespeichert);
    const std::uint8_t laengen[4] = {k.vorname.laenge, k.nachname.laenge, k.strasse.laenge, k.plz_ort.laenge};
    // The stored length must be the shortened one, not the length of the input.
    QCOMPARE(std::size_t{laengen[feld]}, gespeichert.size());
    for (int andere = 0; andere < 4; ++andere)
        if (andere != feld) QCOMPARE(std::string(felder[andere]), texte[andere]);
}

void TestKundenliste::neuer_kunde_ist_sonst_null() {
    KundenListe liste;
    const TKunde &leer = liste.kunde_anhaengen("", "", "", "");
    // The four fields take 11 + 31 + 26 + 6 = 74 bytes, each a length byte plus its capacity; two
    // field-less bytes follow, and the number begins at 76.
    QCOMPARE(bytes_von(leer, 0, 76), std::string(76, '\0'));

    // The bytes after a text, and the two field-less bytes, stay zero.
    const TKunde &k = liste.kunde_anhaengen("Anna", "Bert", "Weg 1", "12345 Ort");
    const TKunde kopie = k;
    // The explicit length 11 is needed because the literal contains zeros: one length byte, four
    // letters, six unused bytes.
    QCOMPARE(bytes_von(kopie, 0, 11), std::string("\004Anna\0\0\0\0\0\0", 11));
    QCOMPARE(bytes_von(kopie, 11, 42), std::string("\004Bert") + std::string(26, '\0'));
    QCOMPARE(bytes_von(kopie, 42, 68), std::string("\005Weg 1") + std::string(20, '\0'));
    // An octal escape takes at most three digits, so \005 is the length and 12345 the text. The
    // field is full, leaving no zero tail.
    QCOMPARE(bytes_von(kopie, 68, 74), std::string("\00512345"));
    QCOMPARE(bytes_von(kopie, 74, 76), std::string(2, '\0'));
    QCOMPARE(bytes_von(kopie, 76, 80), std::string("\x01\0\0\0", 4));  // number 1, little-endian
}

void TestKundenliste::nummer_ist_position_beim_anhaengen() {
    KundenListe liste;
    QCOMPARE(liste.kunde_anhaengen("a", "", "", "").kundennummer, 0);
    QCOMPARE(liste.kunde_anhaengen("b", "", "", "").kundennummer, 1);

    // A loaded list carries its file's numbers; the next customer still gets the count.
    KundenListe geladen = liste_mit_nummern({7, 8, 9}, Vorname::stelle);
    // Three records give number 3, although the highest number present is 9.
    QCOMPARE(geladen.kunde_anhaengen("d", "", "", "").kundennummer, 3);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(nummern_von(geladen), (std::vector<std::int32_t>{7, 8, 9, 3}));
}

void TestKundenliste::fremde_laenge_wird_auf_feld_begrenzt() {
    TKunde k{};
    // Filling with a nonzero byte leaves no terminator behind, so the sizes below can come only
    // from the length byte and the field's capacity.
    std::memset(&k, 'x', sizeof k);
    k.vorname.laenge = 255;
    k.plz_ort.laenge = 6;
    k.nachname.laenge = 30;
    QCOMPARE(k.vorname.text().size(), std::size_t{10});
    QCOMPARE(k.plz_ort.text().size(), std::size_t{5});
    QCOMPARE(k.nachname.text().size(), std::size_t{30});
    // The view must point into the record itself. The casts make QCOMPARE compare addresses, as it
    // would compare char pointers as strings.
    QCOMPARE(static_cast<const void *>(k.vorname.text().data()), static_cast<const void *>(k.vorname.zeichen));
}

void TestKundenliste::sortierung_ordnungsregeln_data() {
    QTest::addColumn<std::vector<std::int32_t>>("nummern");
    QTest::addColumn<std::vector<int>>("herkunft");  // original places, in the order expected
    QTest::newRow("leer") << std::vector<std::int32_t>{} << std::vector<int>{};
    QTest::newRow("eins") << std::vector<std::int32_t>{5} << std::vector<int>{0};
    QTest::newRow("2 0 1") << std::vector<std::int32_t>{2, 0, 1} << std::vector<int>{1, 2, 0};
    QTest::newRow("gleiche bleiben in ihrer folge") << std::vector<std::int32_t>{5, 5} << std::vector<int>{0, 1};
    // The 3s stood at places 1 and 3 and the 5s at 0 and 2; each pair keeps its order, giving 1,
    // 3, 0, 2.
    QTest::newRow("gleiche hinter kleineren") << std::vector<std::int32_t>{5, 3, 5, 3} << std::vector<int>{1, 3, 0, 2};
    // Numbers compare as signed: INT32_MIN from place 2 comes first, then -1, 0 and INT32_MAX.
    // Comparing the bare bit patterns would put the negatives last.
    QTest::newRow("negative vorn") << std::vector<std::int32_t>{0, -1, INT32_MIN, INT32_MAX}
                                   << std::vector<int>{2, 1, 0, 3};
    QTest::newRow("schon geordnet") << std::vector<std::int32_t>{1, 2, 2, 9} << std::vector<int>{0, 1, 2, 3};
    QTest::newRow("umgekehrt") << std::vector<std::int32_t>{9, 8, 7, 6} << std::vector<int>{3, 2, 1, 0};
}

void TestKundenliste::sortierung_ordnungsregeln() {
    QFETCH(std::vector<std::int32_t>, nummern);
    QFETCH(std::vector<int>, herkunft);
    KundenListe liste = liste_mit_nummern(nummern, Vorname::stelle);
    nach_kundennummer_sortieren(liste);
    // Checked before the loop, so that indexing by herkunft stays within the list.
    QCOMPARE(liste.anzahl(), herkunft.size());
    for (std::size_t i = 0; i < herkunft.size(); ++i) {
        // The first name carries the record's original place, which tells apart records with equal
        // numbers; the number alone could not show a broken order among them.
        QCOMPARE(std::string(liste[i].vorname.text()), std::to_string(herkunft[i]));
        QCOMPARE(liste[i].kundennummer, nummern[static_cast<std::size_t>(herkunft[i])]);
    }
}

void TestKundenliste::sortierung_gleich_austauschsortierung_data() {
    QTest::addColumn<int>("anzahl");
    QTest::addColumn<std::int64_t>("von");
    QTest::addColumn<std::int64_t>("bis");
    QTest::addColumn<unsigned>("saat");
    // 600 records share seven numbers, so long runs of equals test stability.
    QTest::newRow("wenige nummern, viele gleiche") << 600 << std::int64_t{-3} << std::int64_t{3} << 1u;
    QTest::newRow("ganzer int32-bereich") << 700 << std::int64_t{INT32_MIN} << std::int64_t{INT32_MAX} << 2u;
    QTest::newRow("um null, negative") << 500 << std::int64_t{-300} << std::int64_t{300} << 3u;
    QTest::newRow("eine stelle pro byte") << 800 << std::int64_t{-70000} << std::int64_t{16777300} << 4u;
    QTest::newRow("zwei") << 2 << std::int64_t{0} << std::int64_t{1} << 5u;
}

void TestKundenliste::sortierung_gleich_austauschsortierung() {
    QFETCH(int, anzahl);
    QFETCH(std::int64_t, von);
    QFETCH(std::int64_t, bis);
    QFETCH(unsigned, saat);
    // A fixed seed per row makes a failure repeatable, while the generator running on through the
    // rounds gives each one different records.
    std::mt19937 zufall(saat);
    std::uniform_int_distribution<std::int64_t> nummer(von, bis);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int runde = 0; runde < 20; ++runde) {
        KundenListe liste;
        std::vector<TKunde> erwartet;
        for (int i = 0; i < anzahl; ++i) {
            TKunde &k = liste.neues_element();
            auto *roh = reinterpret_cast<unsigned char *>(&k);
            // Random bytes fill the entire record, length and field-less bytes included, so that
            // records with equal numbers still differ and an exchange between them is noticed.
            for (std::size_t b = 0; b < sizeof k; ++b) roh[b] = static_cast<unsigned char>(byte(zufall));
            // Set after the fill, which would otherwise overwrite it. The cast loses nothing, as
            // each row's bounds lie within int32.
            k.kundennummer = static_cast<std::int32_t>(nummer(zufall));
            erwartet.push_back(k);
        }
        austauschsortierung(erwartet);
        nach_kundennummer_sortieren(liste);
        QCOMPARE(bytes_von(liste), bytes_von(erwartet));
    }
}

void TestKundenliste::sortierung_bewegt_ganze_datensaetze() {
    // Tail bytes after the texts and the field-less bytes travel with their customer.
    KundenListe liste;
    for (std::int32_t n : {3, 1, 2}) {
        TKunde &k = liste.neues_element();
        // Each record is filled with a byte derived from its number, 0x43 for number 3, so a byte
        // left behind by the sort would not match.
        std::memset(&k, 0x40 + n, sizeof k);
        k.kundennummer = n;
    }
    nach_kundennummer_sortieren(liste);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto n = static_cast<char>(0x40 + liste[i].kundennummer);
        QCOMPARE(liste[i].kundennummer, static_cast<std::int32_t>(i + 1));
        // Stops at 76 because the number's own four bytes were overwritten after the fill.
        QCOMPARE(bytes_von(liste[i], 0, 76), std::string(76, n));
    }
}

QTEST_APPLESS_MAIN(TestKundenliste)
#include "test_kundenliste.moc"
