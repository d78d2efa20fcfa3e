// Qt's own texts in the program's message boxes and file dialogs read German, whatever
// the system's language: this test runs with the C locale.
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <functional>

#include "hilfe_dateien.h"
#include "hilfe_dialoge.h"
#include "storage/kundendatei.h"
#include "window/fehlerbox.h"
#include "window/uebersetzung.h"
#include "window/unit1.h"

namespace {

// A button's or label's text as the user reads it, without the shortcut marker.
QString gelesen(QString text) { return text.remove(QLatin1Char('&')); }

// Sorted because the order of a dialog's buttons depends on platform and style. Whatever is
// compared with the result must be in the same order: "Ja" before "Nein", for instance.
QStringList knopftexte(const QList<QAbstractButton *> &knoepfe) {
    QStringList texte;
    for (const QAbstractButton *k : knoepfe) texte << gelesen(k->text());
    texte.sort();
    return texte;
}

}  // namespace

// Qt Test runs initTestCase once before the rest, then each test once for every row its _data
// function adds.
class TestDeutsch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void meldungsfenster_data();
    void meldungsfenster();
    void dateidialog_data();
    void dateidialog();
    void ersetzen_fragt_deutsch();

private:
    // Shared by all tests and rows, so each test uses a file name of its own; the folder is
    // deleted with the test object.
    QTemporaryDir ordner_;
};

void TestDeutsch::initTestCase() {
    // A failure here makes Qt Test skip the other tests, which would otherwise each fail on
    // English texts.
    QVERIFY2(qt_texte_deutsch(), "qtbase_de.qm neither built in nor installed (Debian: qt6-translations-l10n)");
    QVERIFY(ordner_.isValid());
}

// `ende` picks the exit question or the error box. An empty `vorgabe` means that the row makes no
// claim about the default button.
void TestDeutsch::meldungsfenster_data() {
    QTest::addColumn<bool>("ende");
    QTest::addColumn<QStringList>("knoepfe");
    QTest::addColumn<QString>("vorgabe");
    QTest::newRow("Wirklich beenden?") << true << QStringList{"Ja", "Nein"} << "Ja";
    QTest::newRow("Fehlerbox") << false << QStringList{"OK"} << "";
}

void TestDeutsch::meldungsfenster() {
    QFETCH(bool, ende);
    QFETCH(QStringList, knoepfe);
    QFETCH(QString, vorgabe);
    KundenListe liste;
    TForm1 fenster(liste);
    // Shown first, so that the visibility check at the end can tell whether the program was ended.
    fenster.show();
    // The first function opens the dialog, the second examines it while it is up.
    im_dialog(
        [&] {
            if (ende)
                fenster.Button3Click();
            else
                fehler_zeigen(&fenster, QStringLiteral("Datei nicht gefunden"));
        },
        [&](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            // In a lambda a failed QVERIFY leaves only the lambda: the test is marked as failed,
            // but the function around it runs on.
            QVERIFY(box);
            QCOMPARE(knopftexte(box->buttons()), knoepfe);
            if (!vorgabe.isEmpty()) {
                QVERIFY(box->defaultButton());
                QCOMPARE(gelesen(box->defaultButton()->text()), vorgabe);
            }
        });
    QVERIFY(fenster.isVisible());  // rejected: the exit question did not end the program
}

void TestDeutsch::dateidialog_data() {
    QTest::addColumn<bool>("speichern");
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("annehmen");
    QTest::newRow("Speichern") << true << "Speichern unter"
                               << "Speichern";
    QTest::newRow("Laden") << false << QString::fromUtf8("Öffnen") << QString::fromUtf8("Öffnen");
}

void TestDeutsch::dateidialog() {
    QFETCH(bool, speichern);
    QFETCH(QString, titel);
    QFETCH(QString, annehmen);
    // A file of one record, for the list to show its size and date.
    const QString pfad = ordner_.filePath(QStringLiteral("eins.kdn"));
    {
        KundenListe eins;
        // One customer makes one record of 80 bytes, the size the list is expected to show below.
        eins.kunde_anhaengen("A", "B", "C", "D");
        kundendatei_schreiben(QFile::encodeName(pfad).toStdString(), eins);
    }
    // Named explicitly, since a default QLocale would format the expected date by the test's C
    // locale.
    const QLocale deutsch(QLocale::German, QLocale::Germany);

    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    im_dialog([&] { speichern ? fenster.Button4Click() : fenster.Button5Click(); },
              [&](QDialog &dialog) {
                  auto *datei = qobject_cast<QFileDialog *>(&dialog);
                  QVERIFY(datei);
                  QCOMPARE(datei->windowTitle(), titel);

                  auto *knoepfe = datei->findChild<QDialogButtonBox *>();
                  QVERIFY(knoepfe);
                  QStringList erwartet{annehmen, "Abbrechen"};
                  // Matches the order from knopftexte. Comparison goes by character code, so
                  // "Abbrechen" comes before "Speichern" and also before "Öffnen".
                  erwartet.sort();
                  QCOMPARE(knopftexte(knoepfe->buttons()), erwartet);

                  QStringList beschriftungen;
                  for (const QLabel *l : datei->findChildren<QLabel *>())
                      if (!l->text().isEmpty()) beschriftungen << gelesen(l->text());
                  beschriftungen.sort();
                  // The whole list is compared, so an additional label with text fails the test
                  // just as an untranslated one does.
                  QCOMPARE(beschriftungen, QStringList({"Dateien des Typs:", "Dateiname:", "Suchen in:"}));

                  // The name Qt's own widget dialog gives this box; a native system dialog has no
                  // such child, and the next check would fail.
                  auto *typ = datei->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                  QVERIFY(typ);
                  QCOMPARE(typ->currentText(), QStringLiteral("Alle Dateien (*)"));

                  // The list: German column heads, and size and date of a file written
                  // the German way although the system's locale is C.
                  datei->setDirectory(ordner_.path());
                  auto *ansicht = datei->findChild<QTreeView *>();
                  QVERIFY(ansicht);
                  QAbstractItemModel *liste_modell = ansicht->model();
                  // The view may show the file system model directly or through a proxy. Heads are
                  // read from the view's model, while a path can be looked up only in the file
                  // system model.
                  auto *zwischen = qobject_cast<QAbstractProxyModel *>(liste_modell);
                  auto *dateien = qobject_cast<QFileSystemModel *>(zwischen ? zwischen->sourceModel() : liste_modell);
                  QVERIFY(dateien);
                  QStringList koepfe;
                  for (int s = 0; s < liste_modell->columnCount(); ++s)
                      koepfe << liste_modell->headerData(s, Qt::Horizontal).toString();
                  QCOMPARE(koepfe, QStringList({"Name", QString::fromUtf8("Größe"), "Typ",
                                                QString::fromUtf8("Änderungsdatum")}));
                  // An index belongs to the model that made it, so with a proxy it is mapped
                  // before its text is read. A file not yet listed gives an invalid index and thus
                  // an empty text, which lets the caller try again.
                  const auto zelle = [&](int spalte) {
                      const QModelIndex i = dateien->index(pfad, spalte);
                      return (zwischen ? zwischen->mapFromSource(i) : i).data().toString();
                  };
                  // The file system model collects file details in a background thread, so the
                  // size may appear late and is polled for. Once it is there the date is too, and
                  // the next line can compare at once.
                  QTRY_COMPARE(zelle(1), QStringLiteral("80 Bytes"));
                  // The expected date is taken from the file itself, so it holds whenever the test
                  // runs.
                  QCOMPARE(zelle(3), deutsch.toString(QFileInfo(pfad).lastModified(), QLocale::ShortFormat));
              });
}

// The question before a file is replaced: German, naming the file, "Nein" the default.
void TestDeutsch::ersetzen_fragt_deutsch() {
    const QString pfad = ordner_.filePath(QStringLiteral("vorhanden.kdn"));
    // The file must exist before the save, or no question would come up.
    datei_schreiben(pfad, QByteArray(80, '\0'));
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    // These are filled by the handlers during the click below, so they must outlive `a`, which
    // refers to them.
    Box frage;
    QString vorgabe;
    QStringList knoepfe;  // read while the box is there: its buttons go with it
    // One handler per dialog, in the order they come up: the file is chosen, the question is
    // answered with No, and the file dialog, back for another name, is cancelled.
    Antworten a({datei_waehlen(pfad),
                 [&](QWidget *w) {
                     auto *m = qobject_cast<QMessageBox *>(w);
                     QVERIFY2(m, "a question was expected");
                     // Without a default button `vorgabe` stays empty and the comparison at the
                     // end fails, instead of a null pointer being followed here.
                     if (m->defaultButton()) vorgabe = gelesen(m->defaultButton()->text());
                     knoepfe = knopftexte(m->buttons());
                     // Comes last because it answers the question with No, which closes the box.
                     box_lesen(frage, QMessageBox::No)(w);
                 },
                 abbrechen()});
    fenster.Button4Click();
    // Checked first: if a dialog never came up, the values compared below were never filled in.
    QVERIFY(a.alle_beantwortet());
    // Only this part is required, so the folder or other wording around it may vary.
    QVERIFY2(frage.text.contains(QStringLiteral("vorhanden.kdn existiert bereits")), qPrintable(frage.text));
    QCOMPARE(knoepfe, QStringList({"Ja", "Nein"}));
    QCOMPARE(vorgabe, QStringLiteral("Nein"));
}

// Creates the QApplication that the windows need before any test runs.
QTEST_MAIN(TestDeutsch)
#include "test_deutsch.moc"
