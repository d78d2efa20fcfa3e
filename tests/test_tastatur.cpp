// The whole work of the program done with the keyboard alone: every key goes where a
// user's key would go (the focused widget, or an open popup), and the dialogs are
// answered by typing into whatever they put the focus on. Also the names an assistive
// reader gives the fields.
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "hilfe_dialoge.h"
#include "storage/kundendatei.h"
#include "window/uebersetzung.h"
#include "window/unit1.h"

namespace {

// Keys go where the window system's keys go: to an open popup, such as the file name
// completion list, if there is one, else to the focused widget, else to the active
// window. Qt routes a real key press the same way; a key sent to the focused widget
// alone would pass by the popup, which no user can do.
QWidget *tastaturziel() {
    if (QWidget *popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget *f = QApplication::focusWidget()) return f;
    return QApplication::activeWindow();
}

void taste(Qt::Key k, Qt::KeyboardModifiers mit = Qt::NoModifier) { QTest::keyClick(tastaturziel(), k, mit); }

void tippen(const QString &text) {
    for (const QChar c : text) QTest::keyClick(tastaturziel(), c.toLatin1());
}

QWidget *fokus() { return QApplication::focusWidget(); }
QString fokusname() { return fokus() ? fokus()->objectName() : QString(); }

// What the keyboard found in a dialog: the widget that had the focus when it came up.
struct Dialogbesuch {
    QString fokus_name;
    QString fokus_klasse;
    QString fokus_text;  // what a line edit with the focus showed
    bool gesehen = false;
};

// Answers the next modal dialog as a user at the keyboard would: once it is up and
// has the focus, types `text` into the focused widget, then presses `schluss`. It
// looks every few milliseconds, as the dialog opens only when the key that asks for
// it is released. A dialog that does not close, or does not come up with the focus
// within ten seconds, is rejected, so that the test fails instead of hanging.
void dialog_beantworten(Dialogbesuch &besuch, const QString &text, Qt::Key schluss) {
    auto *wecker = new QTimer;
    QObject::connect(wecker, &QTimer::timeout, [wecker, &besuch, text, schluss, seit = QDeadlineTimer(10000)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QWidget *f = QApplication::focusWidget();
        if (!dialog || !f || !dialog->isAncestorOf(f)) {
            if (!seit.hasExpired()) return;
            if (dialog) dialog->reject();
        } else {
            wecker->stop();
            besuch = {f->objectName(), QString::fromLatin1(f->metaObject()->className()),
                      f->property("text").toString(), true};
            if (!text.isEmpty()) {
                taste(Qt::Key_A, Qt::ControlModifier);  // whatever the field offers is replaced
                tippen(text);
            }
            // An open completion list takes the first Enter for itself, as it does for
            // a user; the next one is the dialog's.
            for (int i = 0; i < 2 && dialog->isVisible(); ++i) taste(schluss);
            if (dialog->isVisible()) dialog->reject();
        }
        wecker->deleteLater();
    });
    wecker->start(5);
}

// The table as the user sees it: customer number and first name of every data row.
QStringList tabelle(const QTableView &grid) {
    QStringList zeilen;
    const QAbstractItemModel *m = grid.model();
    for (int r = 0; r < m->rowCount(); ++r)
        zeilen << m->index(r, 0).data().toString() + QLatin1Char(' ') + m->index(r, 1).data().toString();
    return zeilen;
}

QStringList datei(const QString &pfad) {
    QStringList zeilen;
    for (const TKunde &k : kundendatei_lesen(QFile::encodeName(pfad).toStdString()))
        zeilen << QString::number(k.kundennummer) + QLatin1Char(' ') + QString::fromLatin1(k.vorname.text());
    return zeilen;
}

// Presses Space on the focused button, which opens a dialog that `besuch` answers,
// and comes back to the window. On a desktop the window system hands the activation
// back to the main window when a dialog closes; the offscreen platform of the tests
// does not, so this does what it would. The focus then is where it was before.
void mit_dialog(QWidget &fenster, Dialogbesuch &besuch, const QString &text, Qt::Key schluss) {
    QWidget *vorher = QApplication::focusWidget();
    besuch = {};
    dialog_beantworten(besuch, text, schluss);
    taste(Qt::Key_Space);
    QVERIFY(besuch.gesehen);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QApplication::activePopupWidget());
    if (!fenster.isVisible()) return;  // the answer ended the program
    if (!fenster.isActiveWindow()) fenster.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fenster));
    QCOMPARE(QApplication::focusWidget(), vorher);
}

// Tab until `name` has the focus; a full round through the window is enough.
void gehe_zu(const char *name) {
    for (int i = 0; i < 16 && fokusname() != QLatin1String(name); ++i) taste(Qt::Key_Tab);
    QCOMPARE(fokusname(), QLatin1String(name));
}

// Enters a customer: Tab to "neuer Kunde", Space, then Tab into each field and type.
// Tab selects a field's whole text, so typing replaces what the last customer left.
void kunde_eingeben(QWidget &pneu, const QStringList &texte) {
    gehe_zu("Button6");
    taste(Qt::Key_Space);
    QVERIFY(pneu.isVisible());
    QCOMPARE(fokusname(), QStringLiteral("Button6"));  // showing the panel moves no focus
    const char *const felder[] = {"Edit2", "edit3", "Edit4", "edit5"};
    for (int i = 0; i < 4; ++i) {
        taste(Qt::Key_Tab);
        QCOMPARE(fokusname(), QLatin1String(felder[i]));
        auto *feld = qobject_cast<QLineEdit *>(fokus());
        QVERIFY(feld);
        QCOMPARE(feld->selectedText(), feld->text());
        tippen(texte.at(i));
        QCOMPARE(feld->text(), texte.at(i));
    }
    taste(Qt::Key_Tab);
    QCOMPARE(fokusname(), QStringLiteral("Button8"));
    taste(Qt::Key_Space);
    QVERIFY(!pneu.isVisible());
}

}  // namespace

class TestTastatur : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qt_texte_deutsch(); }
    void ganze_runde_nur_mit_tasten();
    void vorgelesene_namen_data();
    void vorgelesene_namen();
    void gleichnamige_knoepfe_beschrieben_data();
    void gleichnamige_knoepfe_beschrieben();
};

void TestTastatur::ganze_runde_nur_mit_tasten() {
    QTemporaryDir ordner;
    QVERIFY(ordner.isValid());
    // A file from elsewhere, with numbers out of order, for the sort to have work.
    const QString fremd = ordner.filePath(QStringLiteral("fremd.kdn"));
    {
        KundenListe vorher;
        for (const auto &[nummer, name] : {std::pair{9, "Neun"}, std::pair{4, "Vier"}})
            vorher.kunde_anhaengen(name, "X", "Y", "Z").kundennummer = nummer;
        kundendatei_schreiben(QFile::encodeName(fremd).toStdString(), vorher);
    }
    const QString erste = ordner.filePath(QStringLiteral("erste.kdn"));
    const QString zweite = ordner.filePath(QStringLiteral("zweite.kdn"));

    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowActive(&fenster));
    auto *grid = steuerelement<QTableView>(fenster, "StringGrid1");
    auto *pneu = steuerelement(fenster, "Pneu");
    QCOMPARE(QApplication::focusWidget(), grid);

    // Tab walks the window in its order; the hidden panel's fields are not in it yet.
    const QStringList reihe = {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "StringGrid1"};
    for (const QString &name : reihe) {
        taste(Qt::Key_Tab);
        QCOMPARE(fokusname(), name);
    }

    // Once "neuer Kunde" has shown the panel, Tab walks on from it into the fields.
    kunde_eingeben(*pneu, {"Anna", "Adler", "Ahornweg 1", "10115 Berlin"});
    if (QTest::currentTestFailed()) return;
    QCOMPARE(tabelle(*grid), QStringList({"0 Anna"}));
    QVERIFY(!QApplication::focusWidget());  // hidden with the panel, and not passed on
    taste(Qt::Key_Tab);
    QCOMPARE(fokus(), grid);

    // "Speichern", a name typed into the save dialog, Enter.
    Dialogbesuch speichern;
    gehe_zu("Button4");
    mit_dialog(fenster, speichern, erste, Qt::Key_Return);
    QCOMPARE(speichern.fokus_klasse, QStringLiteral("QLineEdit"));
    QCOMPARE(datei(erste), QStringList({"0 Anna"}));

    // "Laden" of the other file replaces the list.
    Dialogbesuch laden;
    gehe_zu("Button5");
    mit_dialog(fenster, laden, fremd, Qt::Key_Return);
    QCOMPARE(laden.fokus_klasse, QStringLiteral("QLineEdit"));
    QCOMPARE(tabelle(*grid), QStringList({"9 Neun", "4 Vier"}));

    // A customer entered after loading gets the next number by position: 2.
    kunde_eingeben(*pneu, {"Bert", "Berg", "Buchenweg 2", "20095 Hamburg"});
    if (QTest::currentTestFailed()) return;
    gehe_zu("Button1");  // "Anzeigen"
    taste(Qt::Key_Space);
    QCOMPARE(tabelle(*grid), QStringList({"9 Neun", "4 Vier", "2 Bert"}));

    gehe_zu("Button2");  // "Sortieren"
    taste(Qt::Key_Space);
    QCOMPARE(tabelle(*grid), QStringList({"2 Bert", "4 Vier", "9 Neun"}));

    gehe_zu("Button4");
    mit_dialog(fenster, speichern, zweite, Qt::Key_Return);
    QCOMPARE(datei(zweite), QStringList({"2 Bert", "4 Vier", "9 Neun"}));

    // The save dialog offers the name confirmed last; Escape cancels it and nothing
    // is written.
    Dialogbesuch abbrechen;
    QVERIFY(QFile::remove(zweite));
    gehe_zu("Button4");
    mit_dialog(fenster, abbrechen, {}, Qt::Key_Escape);
    QCOMPARE(abbrechen.fokus_text, QStringLiteral("zweite.kdn"));
    QVERIFY(!QFile::exists(zweite));

    gehe_zu("Button5");
    mit_dialog(fenster, laden, erste, Qt::Key_Return);
    QCOMPARE(tabelle(*grid), QStringList({"0 Anna"}));

    // "Ende": Escape answers No and the program goes on; Enter takes the default, Yes.
    Dialogbesuch frage;
    gehe_zu("Button3");
    mit_dialog(fenster, frage, {}, Qt::Key_Escape);
    QCOMPARE(frage.fokus_klasse, QStringLiteral("QPushButton"));
    QVERIFY(fenster.isVisible());
    QCOMPARE(tabelle(*grid), QStringList({"0 Anna"}));

    mit_dialog(fenster, frage, {}, Qt::Key_Return);
    QVERIFY(!fenster.isVisible());
}

// What an assistive reader names each field by: a field's own label, the table and
// the panel their German names.
void TestTastatur::vorgelesene_namen_data() {
    QTest::addColumn<QString>("steuerelement");
    QTest::addColumn<QString>("name");
    QTest::newRow("Edit2") << "Edit2"
                           << "Vorname:";
    QTest::newRow("edit3") << "edit3"
                           << "Nachname:";
    QTest::newRow("Edit4") << "Edit4" << QString::fromUtf8("Straße, Hnr:");
    QTest::newRow("edit5") << "edit5"
                           << "PLZ, Ort:";
    QTest::newRow("StringGrid1") << "StringGrid1"
                                 << "Kundentabelle";
    QTest::newRow("Pneu") << "Pneu"
                          << "Neuen Kunden anlegen";
    QTest::newRow("Button6") << "Button6"
                             << "neuer Kunde";
}

void TestTastatur::vorgelesene_namen() {
    QFETCH(QString, steuerelement);
    QFETCH(QString, name);
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    fenster.Button6Click();
    auto *w = fenster.findChild<QWidget *>(steuerelement);
    QVERIFY(w);
    QAccessibleInterface *zugang = QAccessible::queryAccessibleInterface(w);
    QVERIFY(zugang);
    QCOMPARE(zugang->text(QAccessible::Name), name);
}

// The two buttons named "Speichern" do different things; a reader tells them apart by
// their descriptions, and each says what it stores where.
void TestTastatur::gleichnamige_knoepfe_beschrieben_data() {
    QTest::addColumn<QString>("knopf");
    QTest::addColumn<QString>("beschreibung");
    QTest::newRow("Button4") << "Button4"
                             << "Speichert die Kundenliste in einer Datei";
    QTest::newRow("Button8") << "Button8" << QString::fromUtf8("Übernimmt den neuen Kunden in die Kundenliste");
}

void TestTastatur::gleichnamige_knoepfe_beschrieben() {
    QFETCH(QString, knopf);
    QFETCH(QString, beschreibung);
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    fenster.Button6Click();
    QAccessibleInterface *zugang = QAccessible::queryAccessibleInterface(steuerelement(fenster, knopf));
    QVERIFY(zugang);
    QCOMPARE(zugang->text(QAccessible::Description), beschreibung);
    // No other button of the same name reads the same.
    for (QPushButton *anderer : fenster.findChildren<QPushButton *>()) {
        if (anderer->objectName() == knopf) continue;
        QAccessibleInterface *z = QAccessible::queryAccessibleInterface(anderer);
        if (z->text(QAccessible::Name) != zugang->text(QAccessible::Name)) continue;
        QVERIFY2(z->text(QAccessible::Description) != beschreibung, qPrintable(anderer->objectName()));
    }
}

QTEST_MAIN(TestTastatur)
#include "test_tastatur.moc"
