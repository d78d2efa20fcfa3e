// Every button shows its text whole, in each style the program may run with and at
// each scale factor (CTest runs this at 1, 1.25, 1.5 and 2: 96, 120, 144 and 192 dpi):
// the text as the font measures it, with the style's margin and frame on both sides,
// within the button. A style centres a text that is too wide and cuts it at both edges.
// A widened button leaves its focus frame as far from the letters as the others do.
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <limits>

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
    void fokusrahmen_mit_raum_data();
    void fokusrahmen_mit_raum();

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

// The buttons where the form puts them; the right-hand column is aligned at its right
// edge.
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

int text_breite(const QPushButton &knopf) { return knopf.fontMetrics().horizontalAdvance(knopf.text()); }

// The least room around the text of the buttons that kept the form's width: what
// the form gives a text that fits.
int raum_der_form(const QObject &fenster) {
    int raum = std::numeric_limits<int>::max();
    for (const Lage &lage : lagen) {
        const auto *k = steuerelement<QPushButton>(fenster, QString::fromLatin1(lage.name));
        if (k->width() == lage.form.width()) raum = std::min(raum, k->width() - text_breite(*k));
    }
    return raum;
}

// Between the text, centred in the button, and the focus frame the style draws around it.
int abstand_zum_fokusrahmen(const QPushButton &knopf) {
    QStyleOptionButton option;
    option.initFrom(&knopf);
    option.text = knopf.text();
    if (knopf.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect rahmen = knopf.style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, &knopf);
    return (rahmen.width() - text_breite(knopf)) / 2;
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
    const int raum = raum_der_form(fenster);
    QVERIFY(raum < std::numeric_limits<int>::max());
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
        QVERIFY2(ist.width() > lage.form.width() && ist.width() - text_breite(*k) <= std::max(raum, rand_des_stils(*k)),
                 qPrintable(wo));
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

// The focus frame is drawn inside the button's edge: a button widened only by the
// style's margins has it touching the first and last letters. Each button's text keeps
// at least the distance to it that the buttons at the form's width have.
void TestKnopftexte::fokusrahmen_mit_raum_data() {
    QTest::addColumn<QString>("stil");
    for (const QString &stil : stile()) QTest::newRow(qPrintable(stil)) << stil;
}

void TestKnopftexte::fokusrahmen_mit_raum() {
    QFETCH(QString, stil);
    QVERIFY(QApplication::setStyle(stil));
    KundenListe liste;
    TForm1 fenster(liste);
    int abstand_der_form = std::numeric_limits<int>::max();
    for (const Lage &lage : lagen) {
        const auto *k = steuerelement<QPushButton>(fenster, QString::fromLatin1(lage.name));
        if (k->width() == lage.form.width()) abstand_der_form = std::min(abstand_der_form, abstand_zum_fokusrahmen(*k));
    }
    QVERIFY(abstand_der_form < std::numeric_limits<int>::max());
    for (const Lage &lage : lagen) {
        const auto *k = steuerelement<QPushButton>(fenster, QString::fromLatin1(lage.name));
        QVERIFY2(abstand_zum_fokusrahmen(*k) >= abstand_der_form,
                 qPrintable(QStringLiteral("\"%1\": %2 px between text and focus frame, the form's least %3 px")
                                .arg(k->text())
                                .arg(abstand_zum_fokusrahmen(*k))
                                .arg(abstand_der_form)));
    }
}

QTEST_MAIN(TestKnopftexte)
#include "test_knopftexte.moc"
