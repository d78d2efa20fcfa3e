// The table model at the edge of what the table can show: a list longer than the
// view's row count can hold is refused with a message of its own, and the model
// never offers the view more rows than it can place.
#include <QTest>
#include <new>

#include "window/fehlerbox.h"
#include "window/kundenmodell.h"
#include "window/kundentabelle.h"

class TestKundenmodell : public QObject {
    Q_OBJECT
private slots:
    void grenze_der_zeilen_data();
    void grenze_der_zeilen();
    void meldung_bei_zu_vielen_zeilen();
    void zeigt_hoechstens_so_viele_zeilen();
};

void TestKundenmodell::grenze_der_zeilen_data() {
    QTest::addColumn<qulonglong>("zeilen");
    QTest::addColumn<bool>("zu_viele");
    constexpr auto grenze = static_cast<qulonglong>(KundenModell::hoechstens_zeilen);
    QTest::newRow("keine") << qulonglong{0} << false;
    QTest::newRow("eine") << qulonglong{1} << false;
    QTest::newRow("zehn millionen") << qulonglong{10'000'000} << false;
    QTest::newRow("genau die grenze") << grenze << false;
    QTest::newRow("eine ueber der grenze") << grenze + 1 << true;
    QTest::newRow("hundert millionen") << qulonglong{100'000'000} << true;
    QTest::newRow("ueber INT_MAX") << qulonglong{INT_MAX} + 1 << true;
}

void TestKundenmodell::grenze_der_zeilen() {
    QFETCH(qulonglong, zeilen);
    QFETCH(bool, zu_viele);
    bool abgelehnt = false;
    try {
        KundenTabelle::platz_fuer_zeilen_pruefen(static_cast<std::size_t>(zeilen));
    } catch (const ZuVieleZeilen &) {
        abgelehnt = true;
    }
    QCOMPARE(abgelehnt, zu_viele);
}

void TestKundenmodell::meldung_bei_zu_vielen_zeilen() {
    // Through the one path every failed command takes: its own text, not the one for
    // lack of memory.
    QCOMPARE(meldung_mit_punkt(meldung_der_ausnahme(std::make_exception_ptr(ZuVieleZeilen()))),
             QString::fromUtf8("Die Tabelle kann höchstens 89.478.485 Kunden zeigen."));
}

void TestKundenmodell::zeigt_hoechstens_so_viele_zeilen() {
    // A list a few records longer than the limit, its storage mapped but not touched
    // (records constructed without arguments are not written), so that it costs
    // address space and no memory.
    KundenListe liste;
    try {
        KundenSpeicher lang;
        lang.resize(KundenModell::hoechstens_zeilen + 5);
        lang.back().kundennummer = 4711;
        lang[KundenModell::hoechstens_zeilen - 1].kundennummer = 815;
        liste.ersetzen(std::move(lang));
    } catch (const std::bad_alloc &) {
        QSKIP("the machine cannot map 7 GB of address space");
    }
    KundenModell modell(liste);
    modell.neu_zeichnen();
    QCOMPARE(static_cast<std::size_t>(modell.rowCount()), KundenModell::hoechstens_zeilen);
    // The last row offered is the list's record at that place, not a later one.
    QCOMPARE(modell.data(modell.index(modell.rowCount() - 1, 0)).toString(), QString("815"));
}

QTEST_MAIN(TestKundenmodell)
#include "test_kundenmodell.moc"
