// Nothing in the window is cut off, out of reach or lying on top of something else, at
// any scale factor: CTest runs this once plainly and once with QT_SCALE_FACTOR=2 (on
// the offscreen platform's 800 x 600 screen, which at 2 is 400 x 300: smaller than the
// window).
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>

#include "window/beschriftung.h"
#include "window/fensterlage.h"
#include "window/unit1.h"

namespace {

// The form's own widgets, those with a name, directly inside `eltern`.
QList<QWidget *> steuerelemente(QWidget &eltern) {
    QList<QWidget *> liste;
    for (QWidget *w : eltern.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->objectName().isEmpty()) liste << w;
    return liste;
}

QString name_und_lage(const QWidget *w) {
    const QRect r = w->geometry();
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

}  // namespace

class TestDarstellung : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { fenster_.reset(); }

    void fensterlage_data();
    void fensterlage();
    void fenster_liegt_auf_dem_bildschirm();
    void fenster_hat_sein_symbol();
    void jedes_steuerelement_erreichbar();
    void texte_passen_in_ihre_felder();
    void nichts_liegt_uebereinander();
    void beschriftungen_halten_abstand();
    void beschriftung_waechst_ohne_ihr_feld_zu_beruehren_data();
    void beschriftung_waechst_ohne_ihr_feld_zu_beruehren();

private:
    KundenListe liste_;
    std::unique_ptr<TForm1> fenster_;
};

void TestDarstellung::init() {
    fenster_ = std::make_unique<TForm1>(liste_);
    fenster_->show();
    fenster_->Button6Click();  // the panel too
    QVERIFY(QTest::qWaitForWindowExposed(fenster_.get()));
}

void TestDarstellung::fensterlage_data() {
    QTest::addColumn<QRect>("frei");
    QTest::addColumn<QRect>("erwartet");
    const QRect entworfen(651, 214, 653, 426);
    QTest::newRow("passt") << QRect(0, 0, 1920, 1080) << entworfen;
    QTest::newRow("passt genau") << QRect(651, 214, 653, 426) << entworfen;
    QTest::newRow("rechts hinaus") << QRect(0, 0, 1280, 720) << QRect(627, 214, 653, 426);
    QTest::newRow("unten hinaus") << QRect(0, 0, 1400, 600) << QRect(651, 174, 653, 426);
    QTest::newRow("Leiste oben, zu niedrig") << QRect(0, 40, 800, 400) << QRect(147, 40, 653, 400);
    QTest::newRow("kleiner als das Fenster") << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("Bildschirm rechts daneben") << QRect(1920, 0, 1280, 1024) << QRect(1920, 214, 653, 426);
    QTest::newRow("keine Flaeche") << QRect() << entworfen;
}

void TestDarstellung::fensterlage() {
    QFETCH(QRect, frei);
    QFETCH(QRect, erwartet);
    QCOMPARE(::fensterlage(QRect(651, 214, 653, 426), frei), erwartet);
}

void TestDarstellung::fenster_liegt_auf_dem_bildschirm() {
    const QRect frei = fenster_->screen()->availableGeometry();
    QVERIFY2(frei.contains(fenster_->frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(fenster_->frameGeometry().x())
                            .arg(fenster_->frameGeometry().y())
                            .arg(fenster_->frameGeometry().width())
                            .arg(fenster_->frameGeometry().height())
                            .arg(frei.width())
                            .arg(frei.height())));
    // Made smaller only when the screen forces it: where the outer frame of 653 x 426
    // fits, the client area is the whole layout.
    if (frei.width() >= 653 && frei.height() >= 426) QCOMPARE(fenster_->size(), QSize(637, 387));
}

void TestDarstellung::fenster_hat_sein_symbol() {
    // Built into the program, in the sizes the desktop asks for most.
    const QList<QSize> groessen = fenster_->windowIcon().availableSizes();
    QVERIFY2(groessen.contains(QSize(48, 48)) && groessen.contains(QSize(256, 256)),
             "the window icon did not come from the program's resources");
}

void TestDarstellung::jedes_steuerelement_erreichbar() {
    // However small the window had to be made, the scroll bars bring every control
    // into view.
    auto *rollbereich = fenster_->findChild<QScrollArea *>(QStringLiteral("rollbereich"));
    QVERIFY(rollbereich);
    QList<QWidget *> alle = steuerelemente(*rollbereich->widget());
    alle += steuerelemente(*fenster_->findChild<QWidget *>(QStringLiteral("Pneu")));
    for (QWidget *w : alle) {
        if (!w->isVisible() || w->objectName() == QLatin1String("Pneu")) continue;
        rollbereich->ensureWidgetVisible(w, 0, 0);
        // A control larger than the view (the table on a small screen) is seen as far
        // as the view reaches.
        const QRect ansicht = rollbereich->viewport()->rect();
        const QRect sichtbar = ansicht.intersected(QRect(w->mapTo(rollbereich->viewport(), QPoint(0, 0)), w->size()));
        QVERIFY2(sichtbar.size() == w->size().boundedTo(ansicht.size()), qPrintable(name_und_lage(w)));
    }
}

void TestDarstellung::texte_passen_in_ihre_felder() {
    for (const QLabel *l : fenster_->findChildren<QLabel *>()) {
        if (!l->isVisible()) continue;
        const QSize noetig = l->sizeHint();
        QVERIFY2(noetig.width() <= l->width() && noetig.height() <= l->height(),
                 qPrintable(QStringLiteral("\"%1\" needs %2x%3, has %4")
                                .arg(l->text())
                                .arg(noetig.width())
                                .arg(noetig.height())
                                .arg(name_und_lage(l))));
    }
    for (const QPushButton *k : fenster_->findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(k);
        option.text = k->text();
        const QRect innen = k->style()->subElementRect(QStyle::SE_PushButtonContents, &option, k);
        const QSize text = k->fontMetrics().size(Qt::TextShowMnemonic, k->text());
        QVERIFY2(text.width() <= innen.width() && text.height() <= innen.height(),
                 qPrintable(QStringLiteral("\"%1\" needs %2x%3 inside %4")
                                .arg(k->text())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(name_und_lage(k))));
    }
    for (const QLineEdit *e : fenster_->findChildren<QLineEdit *>()) {
        QVERIFY2(e->minimumSizeHint().height() <= e->height(), qPrintable(name_und_lage(e)));
    }
    // The table's header texts, in their columns of 120 pixels.
    const auto *grid = fenster_->findChild<QTableView *>(QStringLiteral("StringGrid1"));
    QVERIFY(grid);
    for (int s = 0; s < grid->model()->columnCount(); ++s) {
        const QString kopf = grid->model()->headerData(s, Qt::Horizontal).toString();
        QVERIFY2(grid->horizontalHeader()->fontMetrics().horizontalAdvance(kopf) <= grid->columnWidth(s),
                 qPrintable(kopf));
    }
}

void TestDarstellung::nichts_liegt_uebereinander() {
    auto *rollbereich = fenster_->findChild<QScrollArea *>(QStringLiteral("rollbereich"));
    auto *pneu = fenster_->findChild<QWidget *>(QStringLiteral("Pneu"));
    QVERIFY(rollbereich && pneu);
    for (QWidget *eltern : {rollbereich->widget(), pneu}) {
        const QList<QWidget *> alle = steuerelemente(*eltern);
        for (int i = 0; i < alle.size(); ++i)
            for (int j = i + 1; j < alle.size(); ++j) {
                const QSet<QString> paar{alle[i]->objectName(), alle[j]->objectName()};
                if (paar == QSet<QString>{"StringGrid1", "Pneu"}) continue;  // the panel covers the table
                QVERIFY2(!alle[i]->geometry().intersects(alle[j]->geometry()),
                         qPrintable(name_und_lage(alle[i]) + QStringLiteral(" / ") + name_und_lage(alle[j])));
            }
    }
}

void TestDarstellung::beschriftungen_halten_abstand() {
    // Every label of the panel ends left of its field, on the field's line, and keeps
    // at least the form's spacing of 5 px to it, also one that had to grow for its text
    // (a wider font, a larger scale): a colon touching its field reads as part of it.
    constexpr int abstand = 5;
    for (const QLabel *l : fenster_->findChildren<QLabel *>()) {
        const QWidget *feld = l->buddy();
        if (!feld || !l->isVisible()) continue;
        const int luecke = feld->x() - (l->x() + l->width());
        const bool gewachsen = l->width() == l->sizeHint().width();
        const QString lage = name_und_lage(l) + QStringLiteral(", field at x=%1, gap %2 px%3")
                                                    .arg(feld->x())
                                                    .arg(luecke)
                                                    .arg(gewachsen ? QStringLiteral(", grown") : QString());
        QVERIFY2(l->y() < feld->y() + feld->height() && feld->y() < l->y() + l->height(), qPrintable(lage));
        QVERIFY2(luecke >= abstand, qPrintable(lage));
    }
}

void TestDarstellung::beschriftung_waechst_ohne_ihr_feld_zu_beruehren_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("lage");
    QTest::addColumn<int>("feld_links");  // -1: the label has no buddy
    // When set: the field stands this far after the end of the grown label instead.
    QTest::addColumn<int>("feld_hinter_text");
    QTest::newRow("passt schon") << "Ort:" << QRect(40, 10, 200, 30) << 250 << -1;
    QTest::newRow("waechst nach rechts") << "Nachname, Vorname:" << QRect(40, 10, 20, 30) << 400 << -1;
    QTest::newRow("rueckt nach links") << "Nachname, Vorname:" << QRect(200, 10, 20, 30) << 240 << -1;
    QTest::newRow("stoesst fast ans feld") << "Nachname, Vorname:" << QRect(40, 10, 20, 30) << 0 << 2;
    QTest::newRow("genau 5 px vor dem feld") << "Nachname, Vorname:" << QRect(40, 10, 20, 30) << 0 << 5;
    QTest::newRow("ohne Feld") << "Neuen Kunden anlegen: " << QRect(48, 10, 20, 30) << -1 << -1;
}

void TestDarstellung::beschriftung_waechst_ohne_ihr_feld_zu_beruehren() {
    QFETCH(QString, text);
    QFETCH(QRect, lage);
    QFETCH(int, feld_links);
    QFETCH(int, feld_hinter_text);
    QWidget bereich;
    bereich.resize(600, 100);
    auto *label = new QLabel(text, &bereich);
    label->setGeometry(lage);
    if (feld_hinter_text >= 0) feld_links = lage.left() + label->sizeHint().width() + feld_hinter_text;
    if (feld_links >= 0) {
        auto *feld = new QLineEdit(&bereich);
        feld->setGeometry(feld_links, 10, 100, 30);
        label->setBuddy(feld);
    }
    const int noetig = label->sizeHint().width();

    beschriftungen_einpassen(bereich);

    // The text fits; the label keeps its line and height, and grows only when its
    // text needs it.
    const QRect neu = label->geometry();
    QVERIFY(neu.width() >= noetig);
    QCOMPARE(neu.top(), lage.top());
    QCOMPARE(neu.height(), lage.height());
    if (noetig <= lage.width()) QCOMPARE(neu, lage);
    // Clear of its field by at least the form's spacing of 5 px, and inside the area.
    if (feld_links >= 0 && neu.width() > lage.width()) QVERIFY(feld_links - (neu.right() + 1) >= 5);
    QVERIFY(neu.left() >= 0);
    // It never moves right, and moves left only when, grown where it was, it would
    // have come within the form's spacing of 5 px of its field; then only so far that
    // it ends within that spacing of the field.
    QVERIFY(neu.left() <= lage.left());
    if (neu.left() < lage.left()) {
        QVERIFY(feld_links >= 0 && lage.left() + neu.width() + 5 > feld_links);
        QVERIFY(feld_links - (neu.right() + 1) <= 5);
    }
}

QTEST_MAIN(TestDarstellung)
#include "test_darstellung.moc"
