// Where Qt's German translation comes from, and the program without it: it starts and
// every command works, with Qt's own texts in English.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "hilfe_dialoge.h"
#include "window/uebersetzung.h"
#include "window/unit1.h"

namespace {

// The text Qt puts on a message box's Yes button, in whatever language is installed.
QString ja() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }

}  // namespace

class TestOhneUebersetzung : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(leer_.isValid() && mit_datei_.isValid()); }
    void ladeorte_data();
    void ladeorte();
    void startet_und_arbeitet_ohne_uebersetzung();

private:
    QTemporaryDir leer_;
    QTemporaryDir mit_datei_;  // holds a copy of the translation, for the current folder
};

void TestOhneUebersetzung::ladeorte_data() {
    QTest::addColumn<QStringList>("orte");
    QTest::addColumn<bool>("gefunden");
    const QString qt_ordner = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QTest::newRow("kein Ort") << QStringList{} << false;
    QTest::newRow("leerer Ordner") << QStringList{leer_.path()} << false;
    // An empty entry is no place; above all not the current folder, wherever that is.
    QTest::newRow("leerer Eintrag") << QStringList{QString()} << false;
    QTest::newRow("Qt-Ordner") << QStringList{qt_ordner} << true;
    QTest::newRow("erst leer, dann Qt-Ordner") << QStringList{leer_.path(), qt_ordner} << true;
#ifdef KUNDEN_QTBASE_DE_EINGEBAUT
    // What an installed program has without the package: the copy built into it.
    QTest::newRow("eingebaut") << QStringList{QStringLiteral(":/uebersetzung")} << true;
    QTest::newRow("Standard") << qt_uebersetzung_orte() << true;
#endif
}

void TestOhneUebersetzung::ladeorte() {
    QFETCH(QStringList, orte);
    QFETCH(bool, gefunden);
    const QString datei = QStringLiteral("qtbase_de.qm");
    QVERIFY(QFile::exists(mit_datei_.filePath(datei)) ||
            QFile::copy(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(datei),
                        mit_datei_.filePath(datei)));
    const QString vorher = QDir::currentPath();
    QVERIFY(QDir::setCurrent(mit_datei_.path()));

    QCOMPARE(ja(), QStringLiteral("&Yes"));
    // Deleting the translator uninstalls it, also when a check below fails.
    std::unique_ptr<QTranslator> uebersetzer(qt_texte_deutsch(orte));
    QDir::setCurrent(vorher);
    QCOMPARE(uebersetzer != nullptr, gefunden);
    QCOMPARE(ja(), gefunden ? QStringLiteral("&Ja") : QStringLiteral("&Yes"));
    uebersetzer.reset();
    QCOMPARE(ja(), QStringLiteral("&Yes"));
}

void TestOhneUebersetzung::startet_und_arbeitet_ohne_uebersetzung() {
    QVERIFY(!qt_texte_deutsch({leer_.path()}));

    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    const auto knopf = [&](const char *name) { return steuerelement<QPushButton>(fenster, name); };
    auto *grid = fenster.findChild<QTableView *>(QStringLiteral("StringGrid1"));
    QVERIFY(grid);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kundennummer"));

    QTest::mouseClick(knopf("Button6"), Qt::LeftButton);
    QTest::mouseClick(knopf("Button8"), Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Edit1"));
    QTest::mouseClick(knopf("Button2"), Qt::LeftButton);
    QTest::mouseClick(knopf("Button1"), Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 1);

    // Saving and loading through the dialogs, which speak Qt's English now.
    const QString pfad = mit_datei_.filePath(QStringLiteral("kunden.kdn"));
    const auto englisch_waehlen = [&](QDialog &dialog, const QString &annehmen) {
        auto *datei = qobject_cast<QFileDialog *>(&dialog);
        QVERIFY(datei);
        QCOMPARE(datei->labelText(QFileDialog::Accept), annehmen);
        datei_waehlen(pfad)(datei);
    };
    im_dialog([&] { QTest::mouseClick(knopf("Button4"), Qt::LeftButton); },
              [&](QDialog &d) { englisch_waehlen(d, QStringLiteral("&Save")); });
    QCOMPARE(QFileInfo(pfad).size(), 80);
    im_dialog([&] { QTest::mouseClick(knopf("Button5"), Qt::LeftButton); },
              [&](QDialog &d) { englisch_waehlen(d, QStringLiteral("&Open")); });
    QCOMPARE(liste.anzahl(), std::size_t{1});
    QCOMPARE(grid->model()->rowCount(), 1);

    // The exit question in English: No keeps the program, Yes ends it.
    for (const auto antwort : {QMessageBox::No, QMessageBox::Yes}) {
        im_dialog([&] { QTest::mouseClick(knopf("Button3"), Qt::LeftButton); },
                  [&](QDialog &d) {
                      auto *box = qobject_cast<QMessageBox *>(&d);
                      QVERIFY(box);
                      QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
                      QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&No"));
                      box->button(antwort)->click();
                  });
        QCOMPARE(fenster.isVisible(), antwort == QMessageBox::No);
    }
}

QTEST_MAIN(TestOhneUebersetzung)
#include "test_ohne_uebersetzung.moc"
