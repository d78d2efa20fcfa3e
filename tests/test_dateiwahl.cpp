// The open and save dialogs as the user reads them: every column of the file list
// (name, size, type, date) shows its texts whole at the size the dialog opens with,
// in German, plainly and at scale factor 2 (CTest runs this twice).
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "hilfe_dialoge.h"
#include "window/uebersetzung.h"
#include "window/unit1.h"

namespace {

// The option a cell is drawn with, as the view's delegate makes it.
class Zellenoption : public QStyledItemDelegate {
public:
    QStyleOptionViewItem fuer(const QTreeView &liste, const QModelIndex &index) const {
        QStyleOptionViewItem option;
        option.initFrom(&liste);
        option.widget = &liste;
        option.font = liste.font();
        option.fontMetrics = QFontMetrics(liste.font());
        option.decorationSize = liste.iconSize();
        option.textElideMode = liste.textElideMode();
        option.rect = liste.visualRect(index);
        option.showDecorationSelected = true;
        initStyleOption(&option, index);
        return option;
    }
};

// The cells of the list whose text the style would shorten with "…" when drawing
// them, as "row/column: text"; the room is the one the style gives a cell's text.
QStringList gekuerzte_zellen(const QTreeView &liste) {
    QStringList gekuerzt;
    const QAbstractItemModel *modell = liste.model();
    const QModelIndex wurzel = liste.rootIndex();
    const Zellenoption zellen;
    QStyle *stil = liste.style();
    const int rand = stil->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &liste) + 1;
    for (int zeile = 0; zeile < modell->rowCount(wurzel); ++zeile)
        for (int spalte = 0; spalte < modell->columnCount(wurzel); ++spalte) {
            if (liste.isColumnHidden(spalte)) continue;
            const QModelIndex index = modell->index(zeile, spalte, wurzel);
            const QStyleOptionViewItem option = zellen.fuer(liste, index);
            const QRect textplatz = stil->subElementRect(QStyle::SE_ItemViewItemText, &option, &liste);
            const int breite = textplatz.width() - 2 * rand;
            if (option.fontMetrics.horizontalAdvance(option.text) > breite)
                gekuerzt << QStringLiteral("%1/%2: %3 (%4 px for %5)")
                                .arg(zeile)
                                .arg(spalte)
                                .arg(option.text)
                                .arg(breite)
                                .arg(option.fontMetrics.horizontalAdvance(option.text));
        }
    const QHeaderView *kopf = liste.header();
    for (int spalte = 0; spalte < kopf->count(); ++spalte)
        if (!kopf->isSectionHidden(spalte) && kopf->sectionSizeHint(spalte) > kopf->sectionSize(spalte))
            gekuerzt << QStringLiteral("header %1: %2")
                            .arg(spalte)
                            .arg(modell->headerData(spalte, Qt::Horizontal).toString());
    return gekuerzt;
}

}  // namespace

class TestDateiwahl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void spalten_zeigen_ihre_texte_ganz_data();
    void spalten_zeigen_ihre_texte_ganz();
    void andere_dialoge_behalten_ihre_spalten();
    void dialoge_des_systems_unter_windows_data();
    void dialoge_des_systems_unter_windows();

private:
    QTemporaryDir ordner_;
};

void TestDateiwahl::initTestCase() {
    // Qt keeps the dialogs' column widths in its settings: the support header gives
    // the suite a settings folder of its own, and none of the developer's is changed.
    qt_texte_deutsch();
    // A desktop's font, not the small one Qt falls back on without a desktop: the
    // program's own, Arial (or Liberation Sans, with its metrics) at 12 points.
    QApplication::setFont(QFont(QStringLiteral("Arial"), 12));
    QVERIFY(ordner_.isValid());
    // What a folder of customer files holds: small and large files (the large one
    // sparse), one without an ending, whose type is unknown, a long name, a folder.
    const std::pair<const char *, qint64> dateien[] = {
        {"klein.kdn", 240},
        {"gross.kdn", 80'000'000},
        {"ohne_endung", 80},
        {"Kundenliste Dezember mit allen Adressen.kdn", 1'040},
    };
    for (const auto &[name, groesse] : dateien) {
        QFile f(ordner_.filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(groesse));
    }
    QVERIFY(QDir(ordner_.path()).mkdir(QStringLiteral("Ablage")));
    // The dialogs open in the working folder when they have no name yet.
    QVERIFY(QDir::setCurrent(ordner_.path()));
    // Qt's file dialogs take their column widths from the last one closed, in any Qt
    // program: here one that had narrow columns, as a small font or a user's drag
    // leaves them.
    {
        QFileDialog vorher;
        vorher.setOption(QFileDialog::DontUseNativeDialog);
        vorher.setDirectory(ordner_.path());
        auto *liste = steuerelement<QTreeView>(vorher, "treeView");
        const int breiten[] = {90, 40, 40, 80};
        for (int s = 0; s < 4; ++s) liste->header()->resizeSection(s, breiten[s]);
    }  // closing it keeps the widths in Qt's settings
}

void TestDateiwahl::spalten_zeigen_ihre_texte_ganz_data() {
    QTest::addColumn<QString>("knopf");
    QTest::newRow("Laden") << "Button5";
    QTest::newRow("Speichern") << "Button4";
}

void TestDateiwahl::spalten_zeigen_ihre_texte_ganz() {
    QFETCH(QString, knopf);
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    QStringList gekuerzt;
    int zeilen = 0;
    QString spaltenkoepfe;
    im_dialog([&] { steuerelement<QPushButton>(fenster, knopf)->click(); },
              [&](QDialog &d) {
                  auto *dialog = qobject_cast<QFileDialog *>(&d);
                  QVERIFY(dialog);
                  QVERIFY(QTest::qWaitForWindowExposed(dialog));
                  auto *liste = steuerelement<QTreeView>(*dialog, "treeView");
                  QVERIFY(liste->isVisible());
                  const auto zeilen_da = [&] { return liste->model()->rowCount(liste->rootIndex()); };
                  QTRY_COMPARE(zeilen_da(), 5);
                  // The list fills in its sizes and types as they are read; give the
                  // header the time a user's eye needs anyway.
                  const QDeadlineTimer frist(3000);
                  while (!gekuerzte_zellen(*liste).isEmpty() && !frist.hasExpired()) QTest::qWait(20);
                  gekuerzt = gekuerzte_zellen(*liste);
                  zeilen = zeilen_da();
                  for (int s = 0; s < liste->model()->columnCount(); ++s)
                      spaltenkoepfe += liste->model()->headerData(s, Qt::Horizontal).toString() + QLatin1Char('|');
              });
    QCOMPARE(zeilen, 5);
    QCOMPARE(spaltenkoepfe, QString::fromUtf8("Name|Größe|Typ|Änderungsdatum|"));  // German, so the test means it
    QVERIFY2(gekuerzt.isEmpty(), qPrintable(gekuerzt.join(QStringLiteral("; "))));
}

// Qt hands the file list's header on to every later file dialog of every Qt program
// (its settings): the sizing to this list's content must not go with it, or the
// user could no longer widen a column in any of them.
void TestDateiwahl::andere_dialoge_behalten_ihre_spalten() {
    {
        KundenListe liste;
        TForm1 fenster(liste);
        fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenster));
        im_dialog([&] { steuerelement<QPushButton>(fenster, "Button5")->click(); }, [](QDialog &) {});
    }  // the program ends: its dialogs keep their settings for the next one
    QFileDialog danach;
    danach.setOption(QFileDialog::DontUseNativeDialog);
    const QHeaderView *kopf = steuerelement<QTreeView>(danach, "treeView")->header();
    for (int spalte = 0; spalte < kopf->count(); ++spalte)
        QCOMPARE(kopf->sectionResizeMode(spalte), QHeaderView::Interactive);
}

// Windows users meet Explorer's open and save dialogs, which the program shows itself
// where Qt runs on the system's windows; elsewhere (the tests' offscreen platform) it
// falls back on Qt's dialog, asking it for the native one. Linux keeps Qt's dialog on
// every desktop.
void TestDateiwahl::dialoge_des_systems_unter_windows_data() { spalten_zeigen_ihre_texte_ganz_data(); }

void TestDateiwahl::dialoge_des_systems_unter_windows() {
    QFETCH(QString, knopf);
    KundenListe liste;
    TForm1 fenster(liste);
    fenster.show();
    bool qt_eigener = false;
    im_dialog([&] { steuerelement<QPushButton>(fenster, knopf)->click(); },
              [&](QDialog &d) {
                  auto *dialog = qobject_cast<QFileDialog *>(&d);
                  QVERIFY(dialog);
                  qt_eigener = dialog->testOption(QFileDialog::DontUseNativeDialog);
              });
#ifdef _WIN32
    QVERIFY(!qt_eigener);
#else
    QVERIFY(qt_eigener);
#endif
}

QTEST_MAIN(TestDateiwahl)
#include "test_dateiwahl.moc"
