// Every button shows its text whole, in each style the program may run with and at
// each scale factor (CTest runs this at 1, 1.25, 1.5 and 2: 96, 120, 144 and 192 dpi):
// the text as the font measures it, with the style's margin and frame on both sides,
// within the button. A style centres a text that is too wide and cuts it at both edges.
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "hilfe_dialoge.h"
#include "window/unit1.h"

class TestKnopftexte : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void texte_ganz_zu_lesen_data();
    void texte_ganz_zu_lesen();
    void knopf_bleibt_in_seiner_spalte_data();
    void knopf_bleibt_in_seiner_spalte();

private:
    QString stil_vorher_;
};

namespace {

// The styles a user meets: Fusion, Qt's own on Linux; Windows, and on Windows also
// its newer look.
QStringList stile() {
    QStringList da;
    for (const QString &stil : {QStringLiteral("Fusion"), QStringLiteral("Windows"), QStringLiteral("WindowsVista")})
        if (QStyleFactory::keys().contains(stil, Qt::CaseInsensitive)) da << stil;
    return da;
}

// What the style needs around the text: its margin and its frame on either side.
int rand_des_stils(const QPushButton &knopf) {
    const QStyle *stil = knopf.style();
    return stil->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &knopf) +
           2 * stil->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &knopf);
}

}  // namespace

void TestKnopftexte::initTestCase() {
    stil_vorher_ = QApplication::style()->name();
    QVERIFY2(stile().size() >= 2, qPrintable(QStyleFactory::keys().join(QLatin1Char(','))));
}

void TestKnopftexte::cleanup() { QApplication::setStyle(stil_vorher_); }

void TestKnopftexte::texte_ganz_zu_lesen_data() {
    QTest::addColumn<QString>("stil");
    QTest::addColumn<QString>("knopf");
    const char *const knoepfe[] = {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button8"};
    for (const QString &stil : stile())
        for (const char *knopf : knoepfe)
            QTest::addRow("%s %s", qPrintable(stil), knopf) << stil << QString::fromLatin1(knopf);
}

void TestKnopftexte::texte_ganz_zu_lesen() {
    QFETCH(QString, stil);
    QFETCH(QString, knopf);
    QVERIFY(QApplication::setStyle(stil));
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    fenster.Button6Click();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    const auto *k = steuerelement<QPushButton>(fenster, knopf);
    const int text = k->fontMetrics().horizontalAdvance(k->text());
    const int rand = rand_des_stils(*k);
    QVERIFY2(text + rand <= k->width(), qPrintable(QStringLiteral("\"%1\": %2 px of text and %3 px of margins in %4 px")
                                                       .arg(k->text())
                                                       .arg(text)
                                                       .arg(rand)
                                                       .arg(k->width())));
    QCOMPARE(k->height(), 33);
}

// A widened button stays where the form puts it: "neuer Kunde" under the table's left
// edge, the right-hand column at the area's right edge, the panel's "Speichern" in
// its place; none grows beyond what its text needs, and none overlaps another control.
void TestKnopftexte::knopf_bleibt_in_seiner_spalte_data() {
    QTest::addColumn<QString>("stil");
    for (const QString &stil : stile()) QTest::newRow(qPrintable(stil)) << stil;
}

void TestKnopftexte::knopf_bleibt_in_seiner_spalte() {
    QFETCH(QString, stil);
    QVERIFY(QApplication::setStyle(stil));
    KundenListe liste;
    TForm1 fenster(liste);
    struct Lage {
        const char *name;
        QRect form;
        bool rechts_buendig;
    };
    const Lage lagen[] = {
        {"Button1", {520, 8, 97, 33}, true},     {"Button2", {520, 64, 97, 33}, true},
        {"Button3", {520, 320, 97, 33}, true},   {"Button4", {520, 144, 97, 33}, true},
        {"Button5", {520, 192, 97, 33}, true},   {"Button6", {24, 320, 97, 33}, false},
        {"Button8", {320, 256, 113, 33}, false},
    };
    for (const Lage &lage : lagen) {
        const auto *k = steuerelement<QPushButton>(fenster, QString::fromLatin1(lage.name));
        const QRect ist = k->geometry();
        const QString wo = QStringLiteral("%1 at %2,%3 %4x%5")
                               .arg(QLatin1String(lage.name))
                               .arg(ist.x())
                               .arg(ist.y())
                               .arg(ist.width())
                               .arg(ist.height());
        QVERIFY2(ist.top() == lage.form.top() && ist.height() == lage.form.height(), qPrintable(wo));
        if (ist.width() == lage.form.width()) {
            QVERIFY2(ist == lage.form, qPrintable(wo));
            continue;
        }
        QVERIFY2(ist.width() > lage.form.width() && ist.width() == k->sizeHint().width(), qPrintable(wo));
        QVERIFY2(lage.rechts_buendig ? ist.right() == lage.form.right() : ist.left() == lage.form.left(),
                 qPrintable(wo));
        for (const QWidget *anderer : k->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (anderer == k || anderer->objectName().isEmpty() || anderer->objectName() == QLatin1String("Pneu"))
                continue;
            QVERIFY2(!ist.intersects(anderer->geometry()),
                     qPrintable(wo + QStringLiteral(" meets ") + anderer->objectName()));
        }
    }
}

QTEST_MAIN(TestKnopftexte)
#include "test_knopftexte.moc"
