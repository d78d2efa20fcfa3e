// The window as a user meets it at the keyboard and on screen: what keys do in the
// table and on the buttons, how the table scrolls, how its header row looks, and
// which object an assistive reader is told has the focus.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "hilfe_dialoge.h"
#include "window/anwendungstitel.h"
#include "window/unit1.h"

namespace {

// Customers 0 to n-1 with first names that begin with different letters, the first
// letters of their numbers too, so that a jump to a cell by its first letter would
// show.
KundenListe kunden_mit_namen(int n) {
    KundenListe liste;
    const char *const namen[] = {"Anna", "Bert", "berta", "Carl", "1a", "Dora"};
    for (int i = 0; i < n; ++i) liste.kunde_anhaengen(namen[i % 6], "Nachname", "Strasse 1", "12345");
    return liste;
}

QPoint zelle(const QModelIndex &i) { return {i.row(), i.column()}; }

// The bounding box of the pixels in `bereich` of `bild` that differ from the colour
// `grund`; an empty rectangle when all of them have it.
QRect tinte(const QImage &bild, const QRect &bereich, QRgb grund) {
    QRect kasten;
    for (int y = bereich.top(); y <= bereich.bottom(); ++y)
        for (int x = bereich.left(); x <= bereich.right(); ++x)
            if (bild.pixel(x, y) != grund) kasten |= QRect(x, y, 1, 1);
    return kasten;
}

// Whether an assistive reader is told that `w` has the focus, or with a row and a
// column, that cell of the table `w`.
bool fokussiert(QWidget *w, int zeile = -1, int spalte = -1) {
    QAccessibleInterface *zugang = QAccessible::queryAccessibleInterface(w);
    if (zeile < 0) return zugang->state().focused;
    QAccessibleInterface *z = zugang->tableInterface()->cellAt(zeile, spalte);
    return z && z->state().focused;
}

// Turns the mouse wheel over `w` by `raster` notches towards the end.
void rad_drehen(QWidget *w, int raster) {
    const QPointF mitte = QRectF(w->rect()).center();
    for (int i = 0; i < raster; ++i) {
        QWheelEvent rad(mitte, w->mapToGlobal(mitte), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &rad);
    }
}

// How far apart two colours are: the sum of their channels' differences.
int abstand(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// A table's cell as it is on screen: its pixels by logical coordinates within the cell,
// at any scale factor.
struct Zellbild {
    QImage bild;
    QRect zelle;  // logical, in the table's coordinates
    QRgb pixel(int x, int y) const {
        const qreal dpr = bild.devicePixelRatio();
        return bild.pixel(qFloor((zelle.left() + x) * dpr), qFloor((zelle.top() + y) * dpr));
    }
    // The cell's own colour: near its right and bottom edges, away from its text.
    QRgb grund() const { return pixel(zelle.width() - 8, zelle.height() - 5); }
    // The share of the cell's outermost ring of pixels that stands out from its colour.
    double rahmenanteil() const {
        int gesamt = 0, anders = 0;
        const int b = zelle.width(), h = zelle.height();
        const auto zaehlen = [&](int x, int y) {
            ++gesamt;
            if (abstand(pixel(x, y), grund()) >= 100) ++anders;
        };
        for (int x = 0; x < b; ++x) zaehlen(x, 0), zaehlen(x, h - 1);
        for (int y = 1; y < h - 1; ++y) zaehlen(0, y), zaehlen(b - 1, y);
        return double(anders) / gesamt;
    }
};

Zellbild zellbild(QTableView *t, const QModelIndex &i) {
    return {t->grab().toImage(), t->visualRect(i).translated(t->viewport()->pos())};
}

}  // namespace

class TestBedienung : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buchstaben_bewegen_nichts_data();
    void buchstaben_bewegen_nichts();
    void pfeile_und_seitentasten_data();
    void pfeile_und_seitentasten();
    void rechteck_mit_umschalt();
    void rollt_um_ganze_spalten_und_zeilen_data();
    void rollt_um_ganze_spalten_und_zeilen();
    void rollbalken_erst_beim_loslassen_data();
    void rollbalken_erst_beim_loslassen();
    void klick_in_gerollter_tabelle_data();
    void klick_in_gerollter_tabelle();
    void aktuelle_zelle_zeigt_den_fokus();
    void kopfzeile_flach_wie_die_zellen();
    void kopfzeile_bleibt_fest();
    void eingabetaste_drueckt_den_knopf_data();
    void eingabetaste_drueckt_den_knopf();
    void nur_ein_objekt_hat_den_fokus();
    void symboltext_ist_der_anwendungstitel();

private:
    QTableView *tabelle() { return steuerelement<QTableView>(*form_, "StringGrid1"); }

    KundenListe liste_;
    std::unique_ptr<TForm1> form_;
};

void TestBedienung::init() {
    liste_ = kunden_mit_namen(30);
    form_ = std::make_unique<TForm1>(liste_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Button1Click();          // "Anzeigen"
    QApplication::processEvents();  // the view lays out its new rows
    QCOMPARE(QApplication::focusWidget(), tabelle());
}

void TestBedienung::cleanup() { form_.reset(); }

void TestBedienung::buchstaben_bewegen_nichts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("von");  // row, column
    QTest::newRow("b in der Vornamenspalte") << "b" << QPoint(0, 1);
    QTest::newRow("B, gross") << "B" << QPoint(0, 1);
    QTest::newRow("be, ein Wort") << "be" << QPoint(0, 1);
    QTest::newRow("Ziffer in der Nummernspalte") << "1" << QPoint(0, 0);
    QTest::newRow("Ziffer in der Vornamenspalte") << "1" << QPoint(3, 1);
    QTest::newRow("Umlaut") << QString::fromUtf8("ä") << QPoint(0, 1);
    QTest::newRow("Leerzeichen") << " " << QPoint(2, 2);
}

void TestBedienung::buchstaben_bewegen_nichts() {
    QFETCH(QString, text);
    QFETCH(QPoint, von);
    QTableView *t = tabelle();
    t->setCurrentIndex(t->model()->index(von.x(), von.y()));
    const QModelIndexList auswahl = t->selectionModel()->selectedIndexes();
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, t, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(zelle(t->currentIndex()), von);
    QCOMPARE(t->selectionModel()->selectedIndexes(), auswahl);
    QCOMPARE(liste_.anzahl(), std::size_t{30});  // and nothing was edited
}

void TestBedienung::pfeile_und_seitentasten_data() {
    QTest::addColumn<QPoint>("von");
    QTest::addColumn<int>("taste");
    QTest::addColumn<int>("mit");
    QTest::addColumn<QPoint>("nach");  // row, column; -1 as row: "further down than 1"
    QTest::newRow("runter") << QPoint(0, 0) << int(Qt::Key_Down) << int(Qt::NoModifier) << QPoint(1, 0);
    QTest::newRow("rechts") << QPoint(0, 0) << int(Qt::Key_Right) << int(Qt::NoModifier) << QPoint(0, 1);
    QTest::newRow("links am rand") << QPoint(4, 0) << int(Qt::Key_Left) << int(Qt::NoModifier) << QPoint(4, 0);
    QTest::newRow("hoch") << QPoint(4, 2) << int(Qt::Key_Up) << int(Qt::NoModifier) << QPoint(3, 2);
    QTest::newRow("Pos1") << QPoint(5, 3) << int(Qt::Key_Home) << int(Qt::NoModifier) << QPoint(5, 0);
    QTest::newRow("Ende") << QPoint(5, 1) << int(Qt::Key_End) << int(Qt::NoModifier) << QPoint(5, 4);
    QTest::newRow("Strg+Pos1") << QPoint(7, 3) << int(Qt::Key_Home) << int(Qt::ControlModifier) << QPoint(0, 0);
    QTest::newRow("Strg+Ende") << QPoint(0, 0) << int(Qt::Key_End) << int(Qt::ControlModifier) << QPoint(29, 4);
    QTest::newRow("Bild runter") << QPoint(0, 2) << int(Qt::Key_PageDown) << int(Qt::NoModifier) << QPoint(-1, 2);
    QTest::newRow("Bild hoch") << QPoint(29, 2) << int(Qt::Key_PageUp) << int(Qt::NoModifier) << QPoint(-1, 2);
}

void TestBedienung::pfeile_und_seitentasten() {
    QFETCH(QPoint, von);
    QFETCH(int, taste);
    QFETCH(int, mit);
    QFETCH(QPoint, nach);
    QTableView *t = tabelle();
    t->setCurrentIndex(t->model()->index(von.x(), von.y()));
    QTest::keyClick(t, Qt::Key(taste), Qt::KeyboardModifiers(mit));
    const QPoint jetzt = zelle(t->currentIndex());
    // The view follows the current cell and shows it whole, also at the far end.
    QApplication::processEvents();
    QVERIFY(t->viewport()->rect().contains(t->visualRect(t->currentIndex())));
    if (nach.x() >= 0) {
        QCOMPARE(jetzt, nach);
    } else {
        // A page is as many rows as the view shows, several in any case.
        QCOMPARE(jetzt.y(), nach.y());
        QVERIFY2(std::abs(jetzt.x() - von.x()) >= 5, qPrintable(QString::number(jetzt.x())));
    }
}

void TestBedienung::rechteck_mit_umschalt() {
    QTableView *t = tabelle();
    t->setCurrentIndex(t->model()->index(1, 1));
    QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(t, Qt::Key_Right, Qt::ShiftModifier);
    QSet<QPoint> gewaehlt;
    for (const QModelIndex &i : t->selectionModel()->selectedIndexes()) gewaehlt << zelle(i);
    QCOMPARE(gewaehlt, QSet<QPoint>({{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));
}

void TestBedienung::rollt_um_ganze_spalten_und_zeilen_data() {
    QTest::addColumn<bool>("waagrecht");
    QTest::addColumn<int>("aktion");
    QTest::addColumn<int>("mal");
    for (const bool waagrecht : {true, false}) {
        const char *r = waagrecht ? "waagrecht" : "senkrecht";
        QTest::addRow("%s, ein Schritt", r) << waagrecht << int(QAbstractSlider::SliderSingleStepAdd) << 1;
        QTest::addRow("%s, drei Schritte", r) << waagrecht << int(QAbstractSlider::SliderSingleStepAdd) << 3;
        QTest::addRow("%s, eine Seite", r) << waagrecht << int(QAbstractSlider::SliderPageStepAdd) << 1;
        QTest::addRow("%s, ans Ende", r) << waagrecht << int(QAbstractSlider::SliderToMaximum) << 1;
    }
}

void TestBedienung::rollt_um_ganze_spalten_und_zeilen() {
    QFETCH(bool, waagrecht);
    QFETCH(int, aktion);
    QFETCH(int, mal);
    QTableView *t = tabelle();
    QScrollBar *balken = waagrecht ? t->horizontalScrollBar() : t->verticalScrollBar();
    QVERIFY(balken->maximum() > 0);
    for (int i = 0; i < mal; ++i) balken->triggerAction(QAbstractSlider::SliderAction(aktion));
    QApplication::processEvents();
    // The first column (row) on screen starts at the view's left (top) edge: none is
    // shown cut.
    const int erste = waagrecht ? t->columnAt(0) : t->rowAt(0);
    QVERIFY(erste > 0);
    QCOMPARE(waagrecht ? t->columnViewportPosition(erste) : t->rowViewportPosition(erste), 0);
    if (aktion == QAbstractSlider::SliderToMaximum) {
        // At the end the last column (row) is shown whole.
        const int letzte = waagrecht ? t->model()->columnCount() - 1 : t->model()->rowCount() - 1;
        const QRect r = t->visualRect(t->model()->index(waagrecht ? 0 : letzte, waagrecht ? letzte : 0));
        QVERIFY(t->viewport()->rect().contains(waagrecht ? QRect(r.left(), 0, r.width(), 1)
                                                         : QRect(0, r.top(), 1, r.height())));
    }
}

void TestBedienung::rollbalken_erst_beim_loslassen_data() {
    QTest::addColumn<bool>("waagrecht");
    QTest::newRow("waagrecht") << true;
    QTest::newRow("senkrecht") << false;
}

void TestBedienung::rollbalken_erst_beim_loslassen() {
    QFETCH(bool, waagrecht);
    QTableView *t = tabelle();
    QScrollBar *balken = waagrecht ? t->horizontalScrollBar() : t->verticalScrollBar();
    const auto erste = [&] { return waagrecht ? t->columnAt(0) : t->rowAt(0); };
    QCOMPARE(erste(), 0);
    balken->setSliderDown(true);
    balken->setSliderPosition(balken->maximum());
    QApplication::processEvents();
    QCOMPARE(erste(), 0);  // dragging moves the box, not the view
    balken->setSliderDown(false);
    QApplication::processEvents();
    QVERIFY(erste() > 0);
}

// A click selects the cell under the pointer and leaves the view where it was,
// wherever the table was scrolled to and whichever control had the focus before (a
// button has it after every command, and the click brings it to the table).
void TestBedienung::klick_in_gerollter_tabelle_data() {
    QTest::addColumn<int>("kunden");
    QTest::addColumn<bool>("mit_rad");       // else the scroll box is dragged to the middle
    QTest::addColumn<bool>("knopf_vorher");  // else the table had the focus already
    for (const int kunden : {30, 1'000'000})
        for (const bool mit_rad : {true, false})
            for (const bool knopf_vorher : {true, false})
                QTest::addRow("%d Kunden, %s, Fokus vorher %s", kunden, mit_rad ? "Rad" : "Rollbalken",
                              knopf_vorher ? "auf einem Knopf" : "in der Tabelle")
                    << kunden << mit_rad << knopf_vorher;
}

void TestBedienung::klick_in_gerollter_tabelle() {
    QFETCH(int, kunden);
    QFETCH(bool, mit_rad);
    QFETCH(bool, knopf_vorher);
    QTableView *t = tabelle();
    if (kunden != int(liste_.anzahl())) {
        liste_ = kunden_mit_namen(kunden);
        form_->Button1Click();
        QApplication::processEvents();
    }
    if (knopf_vorher) {
        QTest::mouseClick(steuerelement(*form_, "Button1"), Qt::LeftButton);  // "Anzeigen"
        QCOMPARE(QApplication::focusWidget(), steuerelement(*form_, "Button1"));
    }
    QScrollBar *balken = t->verticalScrollBar();
    if (mit_rad) {
        rad_drehen(t->viewport(), 3);
    } else {
        balken->setSliderDown(true);
        balken->setSliderPosition(balken->maximum() / 2);
        balken->setSliderDown(false);
    }
    QApplication::processEvents();
    const int oben = balken->value();
    QVERIFY(oben > 0);

    // A cell well inside the view: the fourth row on screen, the first names.
    const QModelIndex ziel = t->model()->index(t->rowAt(0) + 3, 1);
    const QRect r = t->visualRect(ziel);
    QVERIFY(t->viewport()->rect().contains(r));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QCOMPARE(zelle(t->currentIndex()), zelle(ziel));
    QCOMPARE(t->selectionModel()->selectedIndexes(), QModelIndexList{ziel});
    QCOMPARE(balken->value(), oben);
    QCOMPARE(t->rowAt(0), oben);
    QCOMPARE(QApplication::focusWidget(), t);
    QVERIFY(fokussiert(t, ziel.row(), ziel.column()));
}

// The current cell shows whether the table has the keyboard focus: with it, in the
// full highlight with a focus frame on the cell's edge, as a grid draws it; without,
// still selected, but in a paler highlight and without the frame.
void TestBedienung::aktuelle_zelle_zeigt_den_fokus() {
    QTableView *t = tabelle();
    const QModelIndex i = t->model()->index(1, 1);  // "Bert"
    t->setCurrentIndex(i);
    QApplication::processEvents();
    const Zellbild mit = zellbild(t, i);
    QTest::keyClick(t, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), steuerelement(*form_, "Button1"));
    QApplication::processEvents();
    const Zellbild ohne = zellbild(t, i);
    const auto farbe = [](QRgb c) { return QColor(c).name(); };

    QVERIFY2(abstand(mit.grund(), ohne.grund()) >= 60,
             qPrintable(QStringLiteral("with focus %1, without %2").arg(farbe(mit.grund()), farbe(ohne.grund()))));
    const QRgb fensterfarbe = t->palette().color(QPalette::Base).rgb();
    QVERIFY2(abstand(ohne.grund(), fensterfarbe) >= 60, "without the focus the cell still shows it is selected");
    QVERIFY2(mit.rahmenanteil() >= 0.4, qPrintable(QString::number(mit.rahmenanteil())));
    QVERIFY2(ohne.rahmenanteil() <= 0.05, qPrintable(QString::number(ohne.rahmenanteil())));
    // The focus back, and the frame with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QApplication::processEvents();
    QCOMPARE(zellbild(t, i).bild, mit.bild);
}

// The header row is a fixed row of the grid: flat in the button-face colour, its
// text placed as in the data cells. Compared with a data cell that shows the same
// text, pixel by pixel.
void TestBedienung::kopfzeile_flach_wie_die_zellen() {
    liste_ = KundenListe{};
    liste_.kunde_anhaengen("Vorname", "", "", "");
    form_->Button1Click();
    QTableView *t = tabelle();
    QHeaderView *kopf = t->horizontalHeader();
    const QImage bild = t->grab().toImage();
    const qreal dpr = bild.devicePixelRatio();
    const auto geraet = [dpr](const QRect &r) {
        return QRect(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr), qRound(r.height() * dpr));
    };
    // The header cell and the data cell under it ("Vorname" both), without the grid
    // line at the right and bottom edges.
    const QRect kopfzelle = geraet(QRect(kopf->pos() + QPoint(kopf->sectionViewportPosition(1), 0),
                                         QSize(kopf->sectionSize(1) - 1, kopf->height() - 1)));
    const QRect datenzelle =
        geraet(t->visualRect(t->model()->index(0, 1)).translated(t->viewport()->pos()).adjusted(0, 0, -1, -1));

    const QRgb knopffarbe = t->palette().color(QPalette::Button).rgb();
    const QRgb fensterfarbe = t->palette().color(QPalette::Base).rgb();
    const QRect kopftext = tinte(bild, kopfzelle, knopffarbe);
    const QRect datentext = tinte(bild, datenzelle, fensterfarbe);
    QVERIFY(!datentext.isEmpty());
    // Flat: apart from its text, every pixel of the header cell is button face; a
    // gradient would spread the ink over the whole cell.
    QVERIFY2(kopftext.width() <= datentext.width() && kopftext.height() <= datentext.height(),
             qPrintable(QStringLiteral("header ink %1x%2, cell text %3x%4")
                            .arg(kopftext.width())
                            .arg(kopftext.height())
                            .arg(datentext.width())
                            .arg(datentext.height())));
    // The text stands as far in from the left and top edges as in the data cell.
    QCOMPARE(kopftext.topLeft() - kopfzelle.topLeft(), datentext.topLeft() - datenzelle.topLeft());
    QCOMPARE(kopftext.size(), datentext.size());
}

void TestBedienung::kopfzeile_bleibt_fest() {
    // Scrolled down, the header row stays on screen above the rows.
    QTableView *t = tabelle();
    t->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    QVERIFY(t->rowAt(0) > 0);
    QVERIFY(t->horizontalHeader()->isVisible());
    QCOMPARE(t->horizontalHeader()->geometry().bottom() + 1, t->viewport()->geometry().top());
}

void TestBedienung::eingabetaste_drueckt_den_knopf_data() {
    QTest::addColumn<QString>("fokus");
    QTest::addColumn<int>("taste");
    QTest::addColumn<bool>("panel_offen");  // afterwards
    QTest::addColumn<int>("kunden");        // afterwards
    QTest::addColumn<int>("zeilen");        // afterwards
    const int ret = Qt::Key_Return, enter = Qt::Key_Enter;
    QTest::newRow("Return auf neuer Kunde") << "Button6" << ret << true << 31 << 30;
    QTest::newRow("Enter auf neuer Kunde") << "Button6" << enter << true << 31 << 30;
    QTest::newRow("Return auf Anzeigen") << "Button1" << ret << false << 31 << 31;
    QTest::newRow("Enter auf Anzeigen") << "Button1" << enter << false << 31 << 31;
    QTest::newRow("Return auf Speichern im Panel") << "Button8" << ret << false << 32 << 32;
    // No default button: Return elsewhere presses nothing.
    QTest::newRow("Return in der Tabelle") << "StringGrid1" << ret << false << 31 << 30;
    QTest::newRow("Return im Eingabefeld") << "Edit2" << ret << true << 31 << 30;
    QTest::newRow("Enter im Eingabefeld") << "edit5" << enter << true << 31 << 30;
}

void TestBedienung::eingabetaste_drueckt_den_knopf() {
    QFETCH(QString, fokus);
    QFETCH(int, taste);
    QFETCH(bool, panel_offen);
    QFETCH(int, kunden);
    QFETCH(int, zeilen);
    liste_.kunde_anhaengen("Neu", "", "", "");  // not shown yet: "Anzeigen" would show it
    const bool im_panel =
        fokus != QLatin1String("Button1") && fokus != QLatin1String("StringGrid1") && fokus != QLatin1String("Button6");
    if (im_panel) form_->Button6Click();
    QWidget *ziel = steuerelement(*form_, fokus);
    ziel->setFocus();
    QCOMPARE(QApplication::focusWidget(), ziel);
    QTest::keyClick(ziel, Qt::Key(taste), taste == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(steuerelement(*form_, "Pneu")->isVisible(), panel_offen);
    QCOMPARE(int(liste_.anzahl()), kunden);
    QCOMPARE(tabelle()->model()->rowCount(), zeilen);
}

// The table's current cell is the focused object for an assistive reader while the
// table has the keyboard focus, and only then; the cell is the same when the focus
// comes back.
void TestBedienung::nur_ein_objekt_hat_den_fokus() {
    QTableView *t = tabelle();
    QTest::keyClick(t, Qt::Key_Down);
    QTest::keyClick(t, Qt::Key_Right);
    const QPoint gewaehlt(1, 1);
    QCOMPARE(zelle(t->currentIndex()), gewaehlt);
    QVERIFY(fokussiert(t, 1, 1));

    QTest::keyClick(t, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), steuerelement(*form_, "Button1"));
    QVERIFY(fokussiert(steuerelement(*form_, "Button1")));
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 5; ++s)
            QVERIFY2(!fokussiert(t, r, s), qPrintable(QStringLiteral("cell %1,%2").arg(r).arg(s)));

    // A command run meanwhile keeps the cell where it is.
    QTest::keyClick(steuerelement(*form_, "Button1"), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), t);
    QCOMPARE(zelle(t->currentIndex()), gewaehlt);
    QVERIFY(fokussiert(t, 1, 1));
    QTest::keyClick(t, Qt::Key_Down);
    QCOMPARE(zelle(t->currentIndex()), QPoint(2, 1));
}

void TestBedienung::symboltext_ist_der_anwendungstitel() {
    // What taskbars and window lists show; the title bar keeps the caption.
    QCOMPARE(form_->windowIconText(), anwendungstitel(QCoreApplication::applicationFilePath()));
    QVERIFY(!form_->windowIconText().isEmpty());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Tabrino (Array of Record)"));
}

QTEST_MAIN(TestBedienung)
#include "test_bedienung.moc"
