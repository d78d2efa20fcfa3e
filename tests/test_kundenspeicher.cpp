// The list's memory: a block is read into piece by piece, each piece's pages got
// just before it is filled. Every byte must arrive once and in order, a file that
// ends early must stop the reading where it ends, and room that is only reserved
// must stay untouched. And the kind of page each piece gets must follow what the
// pieces before cost, trying as few dear huge pages as it can.
#include <QStringList>
#include <QTest>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "customers/kundenspeicher.h"

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

unsigned char muster(std::size_t i) { return static_cast<unsigned char>(i * 131 + 7); }

// A block from grossen_block_anfordern, given back at the end.
struct Block {
    explicit Block(std::size_t b) : bytes(b), p(static_cast<char *>(grossen_block_anfordern(b))) {}
    ~Block() { grossen_block_freigeben(p, bytes); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    std::size_t bytes;
    char *p;
};

}  // namespace

class TestKundenspeicher : public QObject {
    Q_OBJECT
private slots:
    void stueckweise_lesen_data();
    void stueckweise_lesen();
    void reservierter_raum_bleibt_unberuehrt_data();
    void reservierter_raum_bleibt_unberuehrt();
    void seitenart_nach_kosten_data();
    void seitenart_nach_kosten();
};

void TestKundenspeicher::stueckweise_lesen_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<qulonglong>("quelle");  // what the file holds
    const auto zeile = [](const char *name, std::size_t bytes, std::size_t quelle) {
        QTest::newRow(name) << qulonglong{bytes} << qulonglong{quelle};
    };
    zeile("nichts", 0, 0);
    zeile("ein Byte", 1, 1);
    zeile("kleiner Block vom Heap", 4 * mib - 80, 4 * mib - 80);
    zeile("genau ein grosser Block", 4 * mib, 4 * mib);
    zeile("ganze grosse Seiten und ein Rest", 10 * mib + 80, 10 * mib + 80);
    zeile("Datei endet mitten in einem Stueck", 10 * mib, 5 * mib + 3);
    zeile("Datei endet an einer Stueckgrenze", 10 * mib, 8 * mib);
    zeile("Datei leer", 6 * mib, 0);
    zeile("Datei laenger als verlangt", 6 * mib + 1, 7 * mib);
}

void TestKundenspeicher::stueckweise_lesen() {
    QFETCH(qulonglong, bytes);
    QFETCH(qulonglong, quelle);
    const Block block(bytes);
    std::size_t position = 0;
    bool zu_ende = false, falsch_gefragt = false;
    const std::size_t gelesen = ::stueckweise_lesen(block.p, bytes, [&](char *wohin, std::size_t wieviel) {
        // Each piece follows the one before, asks only for what is left, and none is
        // asked for after the file has ended.
        if (zu_ende || wohin != block.p + position || wieviel == 0 || wieviel > bytes - position) falsch_gefragt = true;
        const std::size_t n = std::min<std::size_t>(wieviel, quelle > position ? quelle - position : 0);
        for (std::size_t i = 0; i < n; ++i) wohin[i] = static_cast<char>(muster(position + i));
        position += n;
        zu_ende = n < wieviel;
        return n;
    });
    QVERIFY(!falsch_gefragt);
    QCOMPARE(qulonglong{gelesen}, std::min(bytes, quelle));
    std::size_t erster_fehler = gelesen;
    for (std::size_t i = 0; i < gelesen && erster_fehler == gelesen; ++i)
        if (static_cast<unsigned char>(block.p[i]) != muster(i)) erster_fehler = i;
    QCOMPARE(qulonglong{erster_fehler}, qulonglong{gelesen});
}

void TestKundenspeicher::reservierter_raum_bleibt_unberuehrt_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("ganze grosse Seiten") << qulonglong{8 * mib};
    QTest::newRow("ein Rest hinter der letzten grossen Seite") << qulonglong{10 * mib + 80};
    QTest::newRow("knapp vor einer Seitengrenze") << qulonglong{6 * mib + 4095};
}

// The block is three times what is prepared, as a loaded list's room is larger than
// its records; the system's own page table (mincore) says which pages are in memory.
void TestKundenspeicher::reservierter_raum_bleibt_unberuehrt() {
#ifdef __linux__
    QFETCH(qulonglong, bytes);
    const Block block(3 * bytes);
    seiten_vorbereiten(block.p, bytes);
    std::memset(block.p, 1, bytes);  // written whole, as a load writes it
    const auto seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t seiten = (block.bytes + seite - 1) / seite;
    std::vector<unsigned char> da(seiten);
    QCOMPARE(::mincore(block.p, block.bytes, da.data()), 0);
    const std::size_t beschrieben = (bytes + seite - 1) / seite;
    std::size_t erste_unnoetige = seiten;
    for (std::size_t i = beschrieben; i < seiten && erste_unnoetige == seiten; ++i)
        if (da[i] & 1) erste_unnoetige = i;
    // The first page in memory that holds none of the prepared bytes, if any.
    QCOMPARE(qulonglong{erste_unnoetige}, qulonglong{seiten});
#else
    QSKIP("which pages are in memory is asked of Linux only");
#endif
}

void TestKundenspeicher::seitenart_nach_kosten_data() {
    // What successive small and huge pieces cost (ns a byte; the last figure stays),
    // and the kinds the pieces get: k small, g huge.
    QTest::addColumn<QString>("klein");
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("arten");
    // Cold: a huge page costs seven times its small pages. One is tried, no more.
    QTest::newRow("kalt") << "0.5"
                          << "3.5"
                          << "gkkkkkkk";
    // Freed a moment before: huge pages cost a tenth of small ones.
    QTest::newRow("warm") << "0.5"
                          << "0.05"
                          << "gkkggggg";
    // The cheap huge pages run out after four; two dear ones in a row end them.
    QTest::newRow("warm, dann aufgebraucht") << "0.5"
                                             << "0.05 0.05 0.05 0.05 3.5"
                                             << "gkkgggggkk";
    // A single dear one among cheap ones keeps huge pages.
    QTest::newRow("warm, einmal teuer") << "0.5"
                                        << "0.05 0.05 3.5 0.05"
                                        << "gkkggggg";
    // The first small piece met a busy moment: the lower figure counts, so a cold
    // huge page is not taken for cheap.
    QTest::newRow("erste kleine Probe gestoert") << "5 0.5"
                                                 << "3.5"
                                                 << "gkkkkkkk";
    // A huge piece dearer than small ones, but not twice as dear, keeps huge pages.
    QTest::newRow("einmal etwas teurer") << "0.5"
                                         << "0.05 0.8 0.05"
                                         << "gkkggggg";
    // The one huge page tried dearer than the small ones: small pages from then on,
    // even if huge ones would have turned cheap later.
    QTest::newRow("Probe knapp teurer") << "0.5"
                                        << "0.6 0.05"
                                        << "gkkkkkkk";
}

void TestKundenspeicher::seitenart_nach_kosten() {
    QFETCH(QString, klein);
    QFETCH(QString, gross);
    QFETCH(QString, arten);
    const auto zahlen = [](const QString &text) {
        std::vector<double> z;
        for (const QString &teil : text.split(QLatin1Char(' '))) z.push_back(teil.toDouble());
        return z;
    };
    const std::vector<double> kosten[2] = {zahlen(klein), zahlen(gross)};
    std::size_t schon[2] = {0, 0};
    Seitenwahl wahl;
    QString bekommen;
    for (qsizetype i = 0; i < arten.size(); ++i) {
        const bool g = wahl.gross();
        const std::vector<double> &k = kosten[g];
        wahl.gemessen(g, k[std::min(schon[g]++, k.size() - 1)]);
        bekommen += QLatin1Char(g ? 'g' : 'k');
    }
    QCOMPARE(bekommen, arten);
}

QTEST_APPLESS_MAIN(TestKundenspeicher)
#include "test_kundenspeicher.moc"
