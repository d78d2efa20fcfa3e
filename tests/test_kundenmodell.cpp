// The table model at the edge of what the table can show: the list refuses to hold
// more customers than the table's rows can place, with a message of its own, and at
// that edge the model offers the view every row, the last one right.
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
    void zeigt_alle_zeilen_bis_zur_grenze();
};

void TestKundenmodell::grenze_der_zeilen_data() {
    QTest::addColumn<qulonglong>("zeilen");
    QTest::addColumn<bool>("zu_viele");
    constexpr auto grenze = static_cast<qulonglong>(hoechstens_kunden);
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
        anzahl_pruefen(static_cast<std::size_t>(zeilen));
    } catch (const ZuVieleKunden &) {
        abgelehnt = true;
    }
    QCOMPARE(abgelehnt, zu_viele);
}

void TestKundenmodell::meldung_bei_zu_vielen_zeilen() {
    // Through the one path every failed command takes: its own text, not the one for
    // lack of memory.
    QCOMPARE(meldung_mit_punkt(meldung_der_ausnahme(std::make_exception_ptr(ZuVieleKunden()))),
             QString::fromUtf8("Die Tabelle kann höchstens 89.478.485 Kunden zeigen."));
}

void TestKundenmodell::zeigt_alle_zeilen_bis_zur_grenze() {
    // Lists at the limit and one past it, their storage mapped but not touched
    // (records constructed without arguments are not written), so that they cost
    // address space and no memory.
    KundenListe liste;
    KundenSpeicher zu_lang;
    try {
        KundenSpeicher genau;
        genau.resize(hoechstens_kunden);
        genau[hoechstens_kunden - 2].kundennummer = 815;
        genau.back().kundennummer = 4711;
        liste.ersetzen(std::move(genau));
        zu_lang.resize(hoechstens_kunden + 1);
    } catch (const std::bad_alloc &) {
        QSKIP("the machine cannot map 14 GB of address space");
    }
    KundenModell modell(liste);
    modell.zeilenzahl_angleichen();
    QCOMPARE(static_cast<std::size_t>(modell.rowCount()), hoechstens_kunden);
    // The last rows offered are the list's records at those places.
    QCOMPARE(modell.data(modell.index(modell.rowCount() - 2, 0)).toString(), QString("815"));
    QCOMPARE(modell.data(modell.index(modell.rowCount() - 1, 0)).toString(), QString("4711"));

    // Neither a load nor an append takes the list past the limit; it stays as it was.
    QVERIFY_THROWS_EXCEPTION(ZuVieleKunden, liste.ersetzen(std::move(zu_lang)));
    QVERIFY_THROWS_EXCEPTION(ZuVieleKunden, liste.kunde_anhaengen("Eine", "zu viel", "", ""));
    QCOMPARE(liste.anzahl(), hoechstens_kunden);
    QCOMPARE(liste[hoechstens_kunden - 1].kundennummer, 4711);
}

QTEST_MAIN(TestKundenmodell)
#include "test_kundenmodell.moc"
