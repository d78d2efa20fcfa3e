// The main window driven as a user drives it: clicks, typing, and the dialogs and
// message boxes answered as they come up.
#include <unistd.h>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <fstream>
#include <functional>
#include <numeric>
#include <utility>

#include "storage/einouterror.h"
#include "storage/kundendatei.h"
#ifdef _WIN32
#include "storage/windows/systemaufrufe.h"
#else
#include "kopiehilfe.h"
#include "storage/linux/systemaufrufe.h"
#endif
#include "hilfe_dateien.h"
#include "hilfe_dialoge.h"
#include "window/anwendungstitel.h"
#include "window/fehlerbox.h"
#include "window/kundentabelle.h"
#include "window/unit1.h"

namespace {
// Sets the hook of this build's file-layer seam (POSIX or Win32), which sees each of
// the file's system calls before it is made; answering 0 lets the call go ahead.
void dateiaufrufe_beobachten(std::function<int(std::string_view)> beobachter) {
#ifdef _WIN32
    if (!beobachter) return win::stoerung_setzen({});
    win::stoerung_setzen([beobachter](std::string_view aufruf) { return static_cast<DWORD>(beobachter(aufruf)); });
#else
    sys::stoerung_setzen(std::move(beobachter));
#endif
}

// Types `text` a character at a time; unlike QTest::keyClicks it takes any
// character, umlauts and emoji included, as a keyboard layout would deliver them.
void tippen(QWidget *feld, const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, feld, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Watches what the window paints after a file dialog has been hidden: a window that
// paints nothing before a long command holds the one thread shows, on a real screen,
// the dialog's remains or a black square until the command is done.
class Malwaechter : public QObject {
public:
    explicit Malwaechter(QWidget &fenster) : fenster_(fenster) { qApp->installEventFilter(this); }
    ~Malwaechter() override { qApp->removeEventFilter(this); }
    bool dialog_zu = false;              // a file dialog has been hidden
    int danach_gemalt = 0;               // paints of the window and its controls since
    bool tabelle_danach_gemalt = false;  // the table's cells among them

protected:
    bool eventFilter(QObject *ziel, QEvent *ereignis) override {
        auto *w = qobject_cast<QWidget *>(ziel);
        if (!w) return false;
        if (ereignis->type() == QEvent::Hide && qobject_cast<QFileDialog *>(w)) {
            dialog_zu = true;
            danach_gemalt = 0;
            tabelle_danach_gemalt = false;
        } else if (ereignis->type() == QEvent::Paint && dialog_zu && (w == &fenster_ || fenster_.isAncestorOf(w))) {
            ++danach_gemalt;
            auto *tabelle = fenster_.findChild<QTableView *>(QStringLiteral("StringGrid1"));
            if (w == tabelle->viewport()) tabelle_danach_gemalt = true;
        }
        return false;
    }

private:
    QWidget &fenster_;
};

// While it lives, and if `aktiv`, the window's controls hear nothing of focus or
// activation changes: as if that news were still on its way from the window system.
class Fokussperre : public QObject {
public:
    Fokussperre(QWidget &fenster, bool aktiv) : fenster_(fenster) {
        if (aktiv) qApp->installEventFilter(this);
    }
    ~Fokussperre() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *ziel, QEvent *ereignis) override {
        auto *w = qobject_cast<QWidget *>(ziel);
        if (!w || (w != &fenster_ && !fenster_.isAncestorOf(w))) return false;
        switch (ereignis->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::ActivationChange:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate: return true;
            default: return false;
        }
    }

private:
    QWidget &fenster_;
};

}  // namespace

class TestFenster : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void steuerelemente_wie_im_formular_data();
    void steuerelemente_wie_im_formular();
    void fenster_nach_dem_start();
    void tabulatorreihenfolge();
    void rollbalken_im_kleinen_fenster();
    void tabelle_zeigt_die_liste();
    void anzeigen_bei_leerer_liste_laesst_kopfzeile();
    void panel_legt_kunden_an();
    void panel_schneidet_und_wandelt_data();
    void panel_schneidet_und_wandelt();
    void neuer_kunde_zweimal_speichert_nichts();
    void sortieren_ordnet_und_zeigt();
    void speichern_sortiert_schreibt_und_zeigt();
    void speichern_leerer_liste_gibt_leere_datei();
    void ersetzen_erst_nach_frage_data();
    void ersetzen_erst_nach_frage();
    void laden_ersetzt_liste_und_nummeriert_weiter();
    void laden_laesst_zelle_auswahl_und_rollen_data();
    void laden_laesst_zelle_auswahl_und_rollen();
    void abbrechen_aendert_nichts_data();
    void abbrechen_aendert_nichts();
    void fehlgeschlagenes_laden_aendert_nichts_data();
    void fehlgeschlagenes_laden_aendert_nichts();
    void jeder_dialog_beginnt_mit_letztem_namen();
    void fenster_gemalt_bevor_die_datei_arbeit_beginnt_data();
    void fenster_gemalt_bevor_die_datei_arbeit_beginnt();
    void unterbrochenes_speichern_wird_gemeldet_data();
    void unterbrochenes_speichern_wird_gemeldet();
    void beenden_fragt_data();
    void beenden_fragt();
    void meldung_mit_punkt_data();
    void meldung_mit_punkt();
    void anwendungstitel_data();
    void anwendungstitel();
    void fehlermeldungen_der_ausnahmen();

private:
    template <class T = QWidget>
    T *teil(const char *name) {
        return steuerelement<T>(*form, name);
    }
    void klick(const char *knopf) { QTest::mouseClick(teil<QPushButton>(knopf), Qt::LeftButton); }
    void kunde_eingeben(const QString &vor, const QString &nach, const QString &strasse, const QString &ort);
    QString zelle(int zeile, int spalte) {
        auto *t = teil<QTableView>("StringGrid1");
        return t->model()->index(zeile, spalte).data().toString();
    }
    int zeilen() { return teil<QTableView>("StringGrid1")->model()->rowCount(); }

    KundenListe liste;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QAbstractItemModelTester> modellpruefer;
    std::unique_ptr<QTemporaryDir> temp;
};

void TestFenster::init() {
    liste = KundenListe{};
    form = std::make_unique<TForm1>(liste);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Watches the table's model through every case (rows added, removed, all gone, a
    // whole file loaded): each change must be announced as Qt's views expect it.
    modellpruefer = std::make_unique<QAbstractItemModelTester>(teil<QTableView>("StringGrid1")->model());
    temp = std::make_unique<QTemporaryDir>();
}

void TestFenster::cleanup() {
    modellpruefer.reset();
    form.reset();
    temp.reset();
}

void TestFenster::kunde_eingeben(const QString &vor, const QString &nach, const QString &strasse, const QString &ort) {
    klick("Button6");
    const std::pair<const char *, QString> felder[] = {
        {"Edit2", vor}, {"edit3", nach}, {"Edit4", strasse}, {"edit5", ort}};
    for (const auto &[name, text] : felder) {
        auto *feld = teil<QLineEdit>(name);
        feld->selectAll();
        QTest::keyClick(feld, Qt::Key_Delete);
        tippen(feld, text);
    }
    klick("Button8");
}

void TestFenster::steuerelemente_wie_im_formular_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("eltern");
    QTest::addColumn<QRect>("lage");
    QTest::addColumn<QString>("text");
    const QString flaeche = "flaeche", pneu = "Pneu";
    QTest::newRow("Button1") << "Button1" << flaeche << QRect(520, 8, 97, 33) << "Anzeigen";
    QTest::newRow("Button2") << "Button2" << flaeche << QRect(520, 64, 97, 33) << "Sortieren";
    QTest::newRow("Button3") << "Button3" << flaeche << QRect(520, 320, 97, 33) << "Ende";
    QTest::newRow("Button4") << "Button4" << flaeche << QRect(520, 144, 97, 33) << "Speichern";
    QTest::newRow("Button5") << "Button5" << flaeche << QRect(520, 192, 97, 33) << "Laden";
    QTest::newRow("Button6") << "Button6" << flaeche << QRect(24, 320, 97, 33) << "neuer Kunde";
    QTest::newRow("StringGrid1") << "StringGrid1" << flaeche << QRect(24, 16, 457, 297) << QString();
    QTest::newRow("Pneu") << "Pneu" << flaeche << QRect(24, 8, 489, 305) << QString();
    QTest::newRow("Label1") << "Label1" << pneu << QRect(48, 16, 169, 18) << "Neuen Kunden anlegen: ";
    QTest::newRow("Label7") << "Label7" << pneu << QRect(56, 72, 67, 18) << "Vorname:";
    QTest::newRow("Label8") << "Label8" << pneu << QRect(40, 120, 79, 18) << "Nachname:";
    QTest::newRow("Label9") << "Label9" << pneu << QRect(40, 168, 83, 18) << QString::fromUtf8("Straße, Hnr:");
    QTest::newRow("Label10") << "Label10" << pneu << QRect(64, 216, 62, 18) << "PLZ, Ort:";
    QTest::newRow("Edit2") << "Edit2" << pneu << QRect(128, 72, 241, 26) << "Edit1";
    QTest::newRow("edit3") << "edit3" << pneu << QRect(128, 120, 241, 26) << "Edit1";
    QTest::newRow("Edit4") << "Edit4" << pneu << QRect(128, 168, 241, 26) << "Edit1";
    QTest::newRow("edit5") << "edit5" << pneu << QRect(128, 216, 241, 26) << "Edit1";
    QTest::newRow("Button8") << "Button8" << pneu << QRect(320, 256, 113, 33) << "Speichern";
}

void TestFenster::steuerelemente_wie_im_formular() {
    QFETCH(QString, name);
    QFETCH(QString, eltern);
    QFETCH(QRect, lage);
    QFETCH(QString, text);
    QWidget *w = teil(name.toLatin1().constData());
    QCOMPARE(w->parentWidget()->objectName(), eltern);
    if (auto *beschriftung = qobject_cast<QLabel *>(w)) {
        // A label keeps its line and height and is as in the form unless its text
        // needs more room: then it is just wide enough, and stays clear of its field.
        QCOMPARE(w->y(), lage.y());
        QCOMPARE(w->height(), lage.height());
        if (w->geometry() != lage) {
            QCOMPARE(w->width(), beschriftung->sizeHint().width());
            QVERIFY(w->width() > lage.width());
        }
        QVERIFY(beschriftung->sizeHint().width() <= w->width());
        if (QWidget *feld = beschriftung->buddy()) QVERIFY(!w->geometry().intersects(feld->geometry()));
    } else if (auto *knopf = qobject_cast<QPushButton *>(w)) {
        // A button, too, is as in the form unless its text and the style's margins
        // need more: then it is wider, on the form's line and height (how much wider,
        // test_knopftexte tells).
        QCOMPARE(w->y(), lage.y());
        QCOMPARE(w->height(), lage.height());
        if (w->geometry() != lage) {
            QVERIFY(w->width() >= knopf->sizeHint().width());
            QVERIFY(w->width() > lage.width());
        }
    } else {
        QCOMPARE(w->geometry(), lage);
    }
    if (!text.isNull()) QCOMPARE(w->property("text").toString(), text);
    QCOMPARE(w->font().family(), QString("Arial"));
    QCOMPARE(w->font().pointSize(), 12);  // 16 px at 96 dpi
    if (auto *knopf = qobject_cast<QPushButton *>(w)) {
        QVERIFY(!knopf->isDefault());
        QVERIFY(!knopf->autoDefault());
    }
}

void TestFenster::fenster_nach_dem_start() {
    QCOMPARE(form->windowTitle(), QString("Tabrino (Array of Record)"));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowSystemMenuHint)));
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    QVERIFY(!teil("Pneu")->isVisible());
    QCOMPARE(QApplication::focusWidget(), teil("StringGrid1"));

    // The grid's look: columns of 120, rows of 24, a header, no fixed column, no editing.
    auto *t = teil<QTableView>("StringGrid1");
    QCOMPARE(t->model()->columnCount(), 5);
    for (int s = 0; s < 5; ++s) QCOMPARE(t->columnWidth(s), 120);
    QCOMPARE(t->verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(t->horizontalHeader()->height(), 24);
    QVERIFY(!t->verticalHeader()->isVisible());
    QVERIFY(t->showGrid());
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectItems);
    QCOMPARE(t->selectionMode(), QAbstractItemView::ContiguousSelection);
    QVERIFY(!t->tabKeyNavigation());
    QVERIFY(!t->horizontalHeader()->sectionsMovable());
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(!t->verticalScrollBar()->hasTracking());
    QVERIFY(t->horizontalScrollBar()->isVisible());  // five columns of 120 are wider than the grid
    QCOMPARE(t->currentIndex(), t->model()->index(0, 0));
    QVERIFY(!(t->model()->flags(t->model()->index(0, 0)) & Qt::ItemIsEditable));
}

void TestFenster::tabulatorreihenfolge() {
    const auto reihe = [&](int schritte) {
        QStringList namen;
        for (int i = 0; i < schritte; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            namen << QApplication::focusWidget()->objectName();
        }
        return namen;
    };
    QCOMPARE(reihe(7), QStringList({"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "StringGrid1"}));
    klick("Button6");
    teil("StringGrid1")->setFocus();
    QCOMPARE(reihe(12), QStringList({"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Edit2", "edit3",
                                     "Edit4", "edit5", "Button8", "StringGrid1"}));
}

void TestFenster::rollbalken_im_kleinen_fenster() {
    auto *bereich = teil<QScrollArea>("rollbereich");
    QVERIFY(!bereich->horizontalScrollBar()->isVisible());
    form->resize(400, 250);
    QTRY_VERIFY(bereich->horizontalScrollBar()->isVisible() && bereich->verticalScrollBar()->isVisible());
    QCOMPARE(teil("Button3")->geometry(), QRect(520, 320, 97, 33));  // controls keep their place
}

void TestFenster::tabelle_zeigt_die_liste() {
    // Right after start: the header row and one empty row.
    QCOMPARE(zeilen(), 1);
    QCOMPARE(zelle(0, 0), QString());
    auto *t = teil<QTableView>("StringGrid1");
    const QStringList kopf = {"Kundennummer", "Vorname", "Nachname", QString::fromUtf8("Straße"), "Ort"};
    for (int s = 0; s < 5; ++s) QCOMPARE(t->model()->headerData(s, Qt::Horizontal).toString(), kopf[s]);

    liste = liste_mit_nummern({4, -1, 7});
    liste[1].strasse.setzen("Sehr lange Strasse 123456");
    klick("Button1");
    QCOMPARE(zeilen(), 3);
    QCOMPARE(zelle(0, 0), QString("4"));
    QCOMPARE(zelle(1, 0), QString("-1"));
    QCOMPARE(zelle(1, 1), QString("K-1"));
    QCOMPARE(zelle(1, 3), QString("Sehr lange Strasse 123456"));
    QCOMPARE(zelle(2, 4), QString());

    // A shorter list leaves no row of the longer one behind.
    liste = liste_mit_nummern({9});
    klick("Button1");
    QCOMPARE(zeilen(), 1);
    QCOMPARE(zelle(0, 1), QString("K9"));
}

void TestFenster::anzeigen_bei_leerer_liste_laesst_kopfzeile() {
    klick("Button1");
    QCOMPARE(zeilen(), 0);
    auto *t = teil<QTableView>("StringGrid1");
    QVERIFY(t->horizontalHeader()->isVisible());
    QCOMPARE(t->model()->headerData(0, Qt::Horizontal).toString(), QString("Kundennummer"));
    // Later rows come under the same fixed header.
    kunde_eingeben("A", "B", "C", "D");
    QCOMPARE(zeilen(), 1);
    QVERIFY(t->horizontalHeader()->isVisible());
    QCOMPARE(zelle(0, 1), QString("A"));
}

void TestFenster::panel_legt_kunden_an() {
    klick("Button6");
    QVERIFY(teil("Pneu")->isVisible());
    QCOMPARE(QApplication::focusWidget(), teil("Button6"));  // the click's, not moved to a field
    klick("Button8");                                        // nothing typed: the fields' starting texts are stored
    QVERIFY(!teil("Pneu")->isVisible());
    QCOMPARE(liste.anzahl(), std::size_t{1});
    QCOMPARE(std::string(liste[0].vorname.text()), std::string("Edit1"));
    QCOMPARE(std::string(liste[0].plz_ort.text()), std::string("Edit1"));
    QCOMPARE(liste[0].kundennummer, 0);
    QCOMPARE(QApplication::focusWidget(), nullptr);  // hiding the panel leaves no control focused
    QTest::keyClick(form.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), teil("StringGrid1"));

    kunde_eingeben("Anna", "", "Weg 1", "");
    QCOMPARE(liste.anzahl(), std::size_t{2});
    QCOMPARE(liste[1].kundennummer, 1);
    QCOMPARE(std::string(liste[1].nachname.text()), std::string());
    QCOMPARE(zeilen(), 2);
    QCOMPARE(zelle(1, 0), QString("1"));
    QCOMPARE(zelle(1, 1), QString("Anna"));
    QCOMPARE(zelle(1, 3), QString("Weg 1"));

    // The panel opens again with what was typed last.
    klick("Button6");
    QCOMPARE(teil<QLineEdit>("Edit2")->text(), QString("Anna"));
    QCOMPARE(teil<QLineEdit>("Edit4")->text(), QString("Weg 1"));
}

void TestFenster::panel_schneidet_und_wandelt_data() {
    QTest::addColumn<int>("feld");
    QTest::addColumn<QString>("getippt");
    QTest::addColumn<QByteArray>("gespeichert");
    QTest::addColumn<QString>("angezeigt");
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("umlaute") << 0 << u("Jürgen") << QByteArray("J\xfcrgen") << u("Jürgen");
    QTest::newRow("ß in der strasse") << 2 << u("Große Str. 5")
                                      << QByteArray(
                                             "Gro\xdf"
                                             "e Str. 5")
                                      << u("Große Str. 5");
    QTest::newRow("euro") << 1 << u("€uro") << QByteArray("\x80uro") << u("€uro");
    // What the code page lacks becomes its nearest letter, as Windows' best fit turns
    // it; the quotes and the dash of German texts are the code page's own.
    QTest::newRow("ł und Ł") << 1 << u("Łukasz Michał") << QByteArray("Lukasz Michal") << u("Lukasz Michal");
    QTest::newRow("tschechisch") << 1 << u("Dvořák, Čapek, ě") << QByteArray("Dvor\xe1k, Capek, e")
                                 << u("Dvorák, Capek, e");
    QTest::newRow("đ wird ð") << 0 << u("Đorđe")
                              << QByteArray(
                                     "\xd0ord"
                                     "e")
                              << u("Ðorde");
    QTest::newRow("anfuehrungen und strich") << 2 << u("„Haus“ ‚am‘ – Weg")
                                             << QByteArray(
                                                    "\x84Haus\x93 \x82"
                                                    "am\x91 \x96 Weg")
                                             << u("„Haus“ ‚am‘ – Weg");
    QTest::newRow("griechisch") << 1 << u("Ωmega") << QByteArray("Omega") << u("Omega");
    QTest::newRow("zeichen und vollbreite")
        << 2 << u("Ｗeg ½ ≤ 3−1") << QByteArray("Weg \xbd = 3-1") << u("Weg ½ = 3-1");
    QTest::newRow("ohne nahen buchstaben") << 1 << u("Жуков 中") << QByteArray("????? ?") << u("????? ?");
    QTest::newRow("naeherung zaehlt ein byte") << 0 << u("ŁŁŁŁŁŁŁŁŁŁŁŁ") << QByteArray(10, 'L') << QString(10, 'L');
    QTest::newRow("ausserhalb der grundebene") << 1 << u("😀ab") << QByteArray("?ab") << u("?ab");
    QTest::newRow("vorname genau 10") << 0 << u("Annemarie1") << QByteArray("Annemarie1") << u("Annemarie1");
    QTest::newRow("vorname 12 -> 10") << 0 << u("Maximilianus") << QByteArray("Maximilian") << u("Maximilian");
    QTest::newRow("umlaute zaehlen als ein zeichen")
        << 0 << u("ÄÖÜäöüßÄÖÜä") << QByteArray("\xc4\xd6\xdc\xe4\xf6\xfc\xdf\xc4\xd6\xdc") << u("ÄÖÜäöüßÄÖ\u00dc");
    QTest::newRow("nachname 40 -> 30") << 1 << QString(40, 'n') << QByteArray(30, 'n') << QString(30, 'n');
    QTest::newRow("plz, ort 13 -> 5") << 3 << u("12345 Hamburg") << QByteArray("12345") << u("12345");
    QTest::newRow("plz, ort mit ß") << 3 << u("ßßßßßß") << QByteArray(5, '\xdf') << u("ßßßßß");
}

void TestFenster::panel_schneidet_und_wandelt() {
    QFETCH(int, feld);
    QFETCH(QString, getippt);
    QFETCH(QByteArray, gespeichert);
    QFETCH(QString, angezeigt);
    QString texte[4] = {"v", "n", "s", "p"};
    texte[feld] = getippt;
    kunde_eingeben(texte[0], texte[1], texte[2], texte[3]);
    QCOMPARE(liste.anzahl(), std::size_t{1});
    const std::string_view felder[4] = {liste[0].vorname.text(), liste[0].nachname.text(), liste[0].strasse.text(),
                                        liste[0].plz_ort.text()};
    QCOMPARE(QByteArray(felder[feld].data(), static_cast<qsizetype>(felder[feld].size())), gespeichert);
    QCOMPARE(zelle(0, feld + 1), angezeigt);
    // Bytes after the text stay zero in a new record.
    const auto *roh = reinterpret_cast<const unsigned char *>(&liste[0]);
    const std::size_t anfang[4] = {0, 11, 42, 68}, kapazitaet[4] = {10, 30, 25, 5};
    for (std::size_t b = anfang[feld] + 1 + static_cast<std::size_t>(gespeichert.size());
         b <= anfang[feld] + kapazitaet[feld]; ++b)
        QCOMPARE(int(roh[b]), 0);
}

void TestFenster::neuer_kunde_zweimal_speichert_nichts() {
    klick("Button6");
    klick("Button6");
    QVERIFY(teil("Pneu")->isVisible());
    QCOMPARE(liste.anzahl(), std::size_t{0});
    QCOMPARE(zeilen(), 1);
}

void TestFenster::sortieren_ordnet_und_zeigt() {
    liste = liste_mit_nummern({2, 0, 1});
    klick("Button2");
    QCOMPARE(zelle(0, 0), QString("0"));
    QCOMPARE(zelle(1, 0), QString("1"));
    QCOMPARE(zelle(2, 0), QString("2"));
    QCOMPARE(zelle(2, 1), QString("K2"));
}

void TestFenster::speichern_sortiert_schreibt_und_zeigt() {
    liste = liste_mit_nummern({5, 3, 4});
    klick("Button1");
    const QString pfad = temp->filePath("kunden");
    Antworten a({datei_waehlen(pfad)});
    klick("Button4");
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(liste[0].kundennummer, 3);
    QCOMPARE(datei_bytes(pfad), bytes_von(liste));
    QCOMPARE(datei_bytes(pfad).size(), 240);
    // The table shows the list as it now is.
    QCOMPARE(zelle(0, 0), QString("3"));
    QCOMPARE(zelle(2, 0), QString("5"));

    // Saving again to the file this window saved, unchanged since, is a routine save:
    // nothing is asked.
    liste.kunde_anhaengen("Neu", "", "", "");
    Antworten b({datei_waehlen(pfad)});
    klick("Button4");
    QVERIFY(b.alle_beantwortet());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(datei_bytes(pfad).size(), 320);
}

void TestFenster::speichern_leerer_liste_gibt_leere_datei() {
    const QString pfad = temp->filePath("leer");
    std::ofstream(pfad.toStdString()) << "alter Inhalt";
    Box frage;
    Antworten a({datei_waehlen(pfad), box_lesen(frage, QMessageBox::Yes)});
    klick("Button4");
    QVERIFY(a.alle_beantwortet());
    QVERIFY(QFile::exists(pfad));
    QCOMPARE(QFileInfo(pfad).size(), 0);
}

// The save dialog asks before it replaces a file, "No" the default: Return and Escape
// answer No as a click on it does, and the dialog is back for another name (here
// cancelled). Only Yes replaces the file; a new name asks nothing.
void TestFenster::ersetzen_erst_nach_frage_data() {
    QTest::addColumn<bool>("vorhanden");
    QTest::addColumn<int>("antwort");  // a key, or a button of the question
    QTest::addColumn<bool>("ersetzt");
    QTest::newRow("neuer Name") << false << 0 << true;
    QTest::newRow("Ja") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("Nein") << true << int(QMessageBox::No) << false;
    QTest::newRow("Eingabetaste") << true << int(Qt::Key_Return) << false;
    QTest::newRow("Escape") << true << int(Qt::Key_Escape) << false;
}

void TestFenster::ersetzen_erst_nach_frage() {
    QFETCH(bool, vorhanden);
    QFETCH(int, antwort);
    QFETCH(bool, ersetzt);
    const QString pfad = temp->filePath("kunden.kdn");
    const KundenListe alt = liste_mit_nummern({7, 8, 9});
    if (vorhanden) datei_schreiben(pfad.toStdString(), bytes_von(alt));
    liste = liste_mit_nummern({2, 1});
    const Bytes vorher = bytes_von(liste);

    bool gefragt = false;
    QString text;
    std::deque<Antworten::Handler> schritte{datei_waehlen(pfad)};
    if (vorhanden) {
        schritte.push_back([&](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            QVERIFY2(m, "a question was expected");
            gefragt = true;
            text = m->text();
            QCOMPARE(m->defaultButton(), m->button(QMessageBox::No));
            if (antwort == Qt::Key_Return || antwort == Qt::Key_Escape)
                QTest::keyClick(m, Qt::Key(antwort));
            else
                m->button(QMessageBox::StandardButton(antwort))->click();
        });
        if (!ersetzt) schritte.push_back(abbrechen());  // the dialog again, for another name
    }
    Antworten a(std::move(schritte));
    klick("Button4");
    QVERIFY(a.alle_beantwortet());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(gefragt, vorhanden);
    if (vorhanden) QVERIFY2(text.contains(QStringLiteral("kunden.kdn")), qPrintable(text));
    if (ersetzt) {
        QCOMPARE(datei_bytes(pfad), bytes_von(liste_mit_nummern({1, 2})));
    } else {
        QCOMPARE(datei_bytes(pfad), bytes_von(alt));
        QCOMPARE(bytes_von(liste), vorher);  // not even sorted
    }
}

void TestFenster::laden_laesst_zelle_auswahl_und_rollen_data() {
    QTest::addColumn<int>("vorher");     // customers shown before; 0: the fresh window's empty row
    QTest::addColumn<int>("datei");      // customers in the file loaded
    QTest::addColumn<bool>("fokus");     // whether the table has the keyboard focus
    QTest::addColumn<QRect>("auswahl");  // the cells selected, the current one at its bottom right
    QTest::addColumn<bool>("gerollt");   // scrolled down to the end of the rows before
    QTest::newRow("frisches Fenster") << 0 << 40 << true << QRect(QPoint(1, 0), QPoint(3, 0)) << false;
    QTest::newRow("frisches Fenster, Fokus woanders") << 0 << 40 << false << QRect(QPoint(1, 0), QPoint(3, 0)) << false;
    QTest::newRow("kurze Liste, lange Datei") << 3 << 40 << true << QRect(QPoint(1, 1), QPoint(4, 2)) << false;
    QTest::newRow("eine Zeile mehr") << 3 << 4 << true << QRect(QPoint(1, 1), QPoint(4, 2)) << false;
    QTest::newRow("gerollt, lange Datei") << 30 << 100 << true << QRect(QPoint(0, 0), QPoint(1, 0)) << true;
    QTest::newRow("gerollt, lange Datei, Fokus woanders")
        << 30 << 100 << false << QRect(QPoint(0, 0), QPoint(1, 0)) << true;
}

// A load into a window showing fewer rows keeps what the user had in the table: the
// current cell, the selected cells and the scrolled position, however the table
// takes the new rows (many at once, or a few added at the end).
void TestFenster::laden_laesst_zelle_auswahl_und_rollen() {
    QFETCH(int, vorher);
    QFETCH(int, datei);
    QFETCH(bool, fokus);
    QFETCH(QRect, auswahl);
    QFETCH(bool, gerollt);
    auto *t = teil<KundenTabelle>("StringGrid1");
    std::vector<std::int32_t> nummern(static_cast<std::size_t>(datei));
    std::iota(nummern.begin(), nummern.end(), 100);
    const QString pfad = temp->filePath("mehr");
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern(nummern));
    if (vorher > 0) {
        std::vector<std::int32_t> alt(static_cast<std::size_t>(vorher));
        std::iota(alt.begin(), alt.end(), 1);
        liste = liste_mit_nummern(alt);
        klick("Button1");
    }
    t->setFocus();
    QCoreApplication::processEvents();
    QTRY_VERIFY(t->hasFocus());
    const auto index = [&](QPoint p) { return t->model()->index(p.y(), p.x()); };
    t->setCurrentIndex(index(auswahl.topLeft()));
    t->selectionModel()->setCurrentIndex(index(auswahl.bottomRight()), QItemSelectionModel::NoUpdate);
    t->selectionModel()->select(QItemSelection(index(auswahl.topLeft()), index(auswahl.bottomRight())),
                                QItemSelectionModel::ClearAndSelect);
    if (gerollt) t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const int rollstand = t->verticalScrollBar()->value();
    QVERIFY(!gerollt || rollstand > 0);
    if (!fokus) teil("Button1")->setFocus();
    QTRY_COMPARE(t->hasFocus(), fokus);
    const auto gewaehlt = [&] {
        QSet<QPoint> zellen;
        for (const QModelIndex &i : t->selectionModel()->selectedIndexes()) zellen << QPoint(i.column(), i.row());
        return zellen;
    };
    const QSet<QPoint> gewaehlt_vorher = gewaehlt();
    QCOMPARE(gewaehlt_vorher.size(), (auswahl.width()) * (auswahl.height()));

    form->array_laden(pfad);
    form->array_ausgeben();
    QCoreApplication::processEvents();

    QCOMPARE(zeilen(), datei);
    QCOMPARE(zelle(datei - 1, 0), QString::number(100 + datei - 1));
    QCOMPARE(t->aktuelle_zelle(), index(auswahl.bottomRight()));
    QCOMPARE(t->currentIndex().isValid(), fokus);
    QCOMPARE(gewaehlt(), gewaehlt_vorher);
    QCOMPARE(t->verticalScrollBar()->value(), rollstand);
}

void TestFenster::laden_ersetzt_liste_und_nummeriert_weiter() {
    const QString pfad = temp->filePath("sieben");
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({7, 8, 9}));
    kunde_eingeben("Alt", "", "", "");
    Antworten a({datei_waehlen(pfad)});
    klick("Button5");
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(liste.anzahl(), std::size_t{3});
    QCOMPARE(zeilen(), 3);
    QCOMPARE(zelle(0, 0), QString("7"));
    QCOMPARE(zelle(2, 1), QString("K9"));
    kunde_eingeben("Neu", "", "", "");
    QCOMPARE(liste[3].kundennummer, 3);  // the count loaded, not the numbers' next
    QCOMPARE(zelle(3, 0), QString("3"));

    // An empty file gives an empty list and the header row alone.
    const QString leer = temp->filePath("leer");
    kundendatei_schreiben(leer.toStdString(), KundenListe{});
    Antworten b({datei_waehlen(leer)});
    klick("Button5");
    QVERIFY(b.alle_beantwortet());
    QCOMPARE(liste.anzahl(), std::size_t{0});
    QCOMPARE(zeilen(), 0);
}

void TestFenster::abbrechen_aendert_nichts_data() {
    QTest::addColumn<QString>("knopf");
    QTest::newRow("Laden") << "Button5";
    QTest::newRow("Speichern") << "Button4";
}

void TestFenster::abbrechen_aendert_nichts() {
    QFETCH(QString, knopf);
    liste = liste_mit_nummern({3, 1, 2});
    klick("Button1");
    const Bytes vorher = bytes_von(liste);
    const QStringList vorher_im_ordner = QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Antworten a({abbrechen()});
    klick(knopf.toLatin1().constData());
    QVERIFY(a.alle_beantwortet());
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());  // no error box
    QCOMPARE(bytes_von(liste), vorher);           // not emptied, not even sorted
    QCOMPARE(zelle(0, 0), QString("3"));
    QCOMPARE(QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), vorher_im_ordner);
}

void TestFenster::fehlgeschlagenes_laden_aendert_nichts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("inhalt");  // written to the file first, unless empty
    QTest::addColumn<QString>("meldung");
    QTest::newRow("datei fehlt") << "fehlt" << QByteArray() << "Datei nicht gefunden.";
    QTest::newRow("ordner fehlt") << "kein/ordner" << QByteArray() << QString::fromUtf8("Ungültiger Dateiname.");
    QTest::newRow("250 bytes") << "kurz" << QByteArray(250, 'x') << "Versuch hinter dem Dateiende zu lesen.";
}

void TestFenster::fehlgeschlagenes_laden_aendert_nichts() {
    QFETCH(QString, name);
    QFETCH(QByteArray, inhalt);
    QFETCH(QString, meldung);
    const QString pfad = temp->filePath(name);
    if (!inhalt.isEmpty()) {
        QFile f(pfad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }
    liste = liste_mit_nummern({1, 2});
    klick("Button1");
    const Bytes vorher = bytes_von(liste);
    Box box;
    Antworten a({datei_waehlen(pfad), box_lesen(box, QMessageBox::Ok)});
    klick("Button5");
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(box.text, meldung);
    QCOMPARE(box.titel, ::anwendungstitel(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.symbol, QMessageBox::Critical);
    QCOMPARE(box.knoepfe.size(), 1);
    QCOMPARE(bytes_von(liste), vorher);
    QCOMPARE(zeilen(), 2);
    QCOMPARE(zelle(1, 1), QString("K2"));
    // The program goes on: the next command works.
    kunde_eingeben("Weiter", "", "", "");
    QCOMPARE(liste[2].kundennummer, 2);
}

void TestFenster::fenster_gemalt_bevor_die_datei_arbeit_beginnt_data() {
    QTest::addColumn<QString>("knopf");
    QTest::addColumn<bool>("fokus_nachricht_spaet");
    QTest::newRow("Laden") << "Button5" << false;
    QTest::newRow("Speichern") << "Button4" << false;
    QTest::newRow("Laden, Fokus später") << "Button5" << true;
    QTest::newRow("Speichern, Fokus später") << "Button4" << true;
}

// Between the file dialog and the file's first system call, the window has painted
// itself (its table too), the dialog is gone and the wait cursor is up. The moment is
// taken from the customer file's own hook for its system calls, which sees the first
// call before it is made. The window's own controls repaint when the focus comes
// back to them from the dialog, but only if the window system's news of it has come
// before the command starts, which on a busy machine it may not have: the rows "Fokus
// später" hold back every focus and activation change of the window meanwhile, so the
// command's own paint is all that is left.
void TestFenster::fenster_gemalt_bevor_die_datei_arbeit_beginnt() {
    QFETCH(QString, knopf);
    QFETCH(bool, fokus_nachricht_spaet);
    const QString pfad = temp->filePath("kunden");
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({3, 1, 2}));
    liste = liste_mit_nummern({5, 4});
    klick("Button1");
    // The table lays its rows out and paints them on the event loop's next passes;
    // those paints are not the command's.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Fokussperre sperre(*form, fokus_nachricht_spaet);
    Malwaechter waechter(*form);
    struct Beim_ersten_aufruf {
        bool gesehen = false, dialog_zu = false, dialog_sichtbar = true, wartecursor = false, tabelle = false;
        int gemalt = 0;
    } beim;
    dateiaufrufe_beobachten([&](std::string_view) {
        if (beim.gesehen) return 0;
        beim.gesehen = true;
        beim.dialog_zu = waechter.dialog_zu;
        beim.gemalt = waechter.danach_gemalt;
        beim.tabelle = waechter.tabelle_danach_gemalt;
        beim.dialog_sichtbar = false;
        for (QFileDialog *d : form->findChildren<QFileDialog *>())
            if (d->isVisible()) beim.dialog_sichtbar = true;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        beim.wartecursor = cursor && cursor->shape() == Qt::WaitCursor;
        return 0;
    });
    // The save goes to a new file: over the loaded one it would ask first.
    Antworten a({datei_waehlen(knopf == QLatin1String("Button4") ? temp->filePath("neu") : pfad)});
    klick(knopf.toLatin1().constData());
    dateiaufrufe_beobachten({});
    QVERIFY(a.alle_beantwortet());
    QVERIFY(beim.gesehen);
    QVERIFY(beim.dialog_zu);
    QVERIFY(!beim.dialog_sichtbar);
    QVERIFY(beim.wartecursor);
    QVERIFY2(beim.gemalt > 0, "the window painted nothing between the dialog and the file's first call");
    QVERIFY(beim.tabelle);
    QVERIFY(!QGuiApplication::overrideCursor());  // and the wait cursor goes with the command
}

void TestFenster::unterbrochenes_speichern_wird_gemeldet_data() {
    QTest::addColumn<QString>("knopf");
    QTest::newRow("laden") << "Button5";
    QTest::newRow("speichern") << "Button4";
}

// What a save in place leaves when it is killed half-way: a file of part new, part old
// customers and, beside it, the whole old ones in the save's copy. The next "Laden"
// or "Speichern" puts the old content back and says so in a box of its own (plain
// information, one button) before it goes on: the load shows the old customers, the
// save writes the list as asked.
void TestFenster::unterbrochenes_speichern_wird_gemeldet() {
    QFETCH(QString, knopf);
    const QString pfad = temp->filePath("unterbrochen");
    const KundenListe alt = liste_mit_nummern({0, 1, 2, 3, 4, 5, 6});
    QByteArray gemischt = bytes_von(liste_mit_nummern({10, 11, 12})).inhalt;
    gemischt += bytes_von(alt).inhalt.mid(3 * 80);
#ifndef _WIN32
    // A save in place (the file has two names) of three customers, killed once they
    // are written and before the file is cut.
    datei_schreiben(pfad, bytes_von(alt).inhalt);
    QCOMPARE(::link(qPrintable(pfad), qPrintable(temp->filePath("zweit"))), 0);
    QCOMPARE(speichern_getoetet(pfad.toStdString(), liste_mit_nummern({10, 11, 12}), "ftruncate", 2).signal, SIGKILL);
    QCOMPARE(datei_bytes(pfad), Bytes(gemischt));
    QCOMPARE(kopien_in(temp->path().toStdString()).size(), std::size_t{1});
#else
    // Windows takes only a copy with the mark its save gives it (see kopie.cpp):
    // made by a save in place of the old list whose writes fail once its copy has its
    // name, as do the copy's removal; the mix is written afterwards. Windows puts the
    // copy back whichever way the next save then takes.
    kundendatei_schreiben(pfad.toStdString(), alt);
    {
        HANDLE halter =
            ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(pfad).utf16()), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(halter != INVALID_HANDLE_VALUE);  // refuses delete sharing: the save writes in place
        bool benannt = false;
        win::stoerung_setzen([&benannt](std::string_view aufruf) -> DWORD {
            if (aufruf == "SetFileInformationByHandle" && !std::exchange(benannt, true)) return 0;
            return benannt && (aufruf == "WriteFile" || aufruf == "SetFileInformationByHandle") ? ERROR_IO_DEVICE : 0;
        });
        const Ausgang gescheitert =
            ausfuehren([&] { kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({9})); });
        win::stoerung_setzen({});
        ::CloseHandle(halter);
        QCOMPARE(gescheitert.code, 1117);
    }
    datei_schreiben(pfad, gemischt);
#endif
    liste = liste_mit_nummern({20, 21});
    klick("Button1");
    Box frage, box;
    // A save tells of the file put back before it asks whether to replace the file:
    // the question is about the file as it is now.
    std::deque<Antworten::Handler> schritte{datei_waehlen(pfad), box_lesen(box, QMessageBox::Ok)};
    if (knopf == QLatin1String("Button4")) schritte.push_back(box_lesen(frage, QMessageBox::Yes));  // replace it?
    Antworten a(std::move(schritte));
    klick(qPrintable(knopf));
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(box.symbol, QMessageBox::Information);
    QCOMPARE(box.knoepfe.size(), 1);
    QVERIFY2(box.text.contains(QStringLiteral("unterbrochen")) && box.text.contains(QDir::toNativeSeparators(pfad)) &&
                 box.text.contains(QStringLiteral("wiederhergestellt")),
             qPrintable(box.text));
    // Told as the reader needs it: the file by its name in the first paragraph, the
    // whole path only after it, how many customers the file holds again, and what to
    // do; on a save, that the list is still to be saved.
    const QString erster_absatz = box.text.section(QStringLiteral("\n\n"), 0, 0);
    QVERIFY2(erster_absatz.contains(QStringLiteral("„unterbrochen“")) &&
                 erster_absatz.contains(QStringLiteral("7 Kunden")) &&
                 !erster_absatz.contains(QDir::toNativeSeparators(pfad)) &&
                 erster_absatz.contains(QStringLiteral("noch einmal ein")),
             qPrintable(box.text));
#ifndef _WIN32
    // The save was this user's own (as root, root's; else the user's).
    QVERIFY2(erster_absatz.startsWith(QStringLiteral("Ihr Speichern am ")), qPrintable(box.text));
#endif
    if (knopf == QLatin1String("Button4")) {
        QVERIFY2(erster_absatz.contains(QStringLiteral("noch nicht gespeichert")), qPrintable(box.text));
        QVERIFY2(frage.text.contains(QStringLiteral("existiert bereits")), qPrintable(frage.text));
    }
#ifndef _WIN32
    QVERIFY(kopien_in(temp->path().toStdString()).empty());
#else
    QCOMPARE(QDir(temp->path()).entryList({"*.sicherung*"}, QDir::Files | QDir::Hidden), QStringList{});
#endif
    if (knopf == QLatin1String("Button5")) {
        QCOMPARE(bytes_von(liste), bytes_von(alt));
        QCOMPARE(zeilen(), 7);
        QCOMPARE(datei_bytes(pfad), bytes_von(alt));
    } else {
        QCOMPARE(datei_bytes(pfad), bytes_von(liste_mit_nummern({20, 21})));
    }
}

void TestFenster::jeder_dialog_beginnt_mit_letztem_namen() {
    const QString pfad = temp->filePath("gemerkt");
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({1}));
    QStringList gesehen;
    const auto merken = [&gesehen](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        gesehen << d->selectedFiles().value(0);
        d->reject();
    };
    Antworten a({datei_waehlen(pfad), merken, merken});
    klick("Button5");
    klick("Button5");
    klick("Button4");  // the save dialog has a memory of its own: nothing confirmed in it yet
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(gesehen.value(0), pfad);
    QVERIFY(gesehen.value(1) != pfad);
}

void TestFenster::beenden_fragt_data() {
    QTest::addColumn<int>("antwort");
    QTest::addColumn<bool>("offen");
    QTest::newRow("Ja") << int(QMessageBox::Yes) << false;
    QTest::newRow("Nein") << int(QMessageBox::No) << true;
}

void TestFenster::beenden_fragt() {
    QFETCH(int, antwort);
    QFETCH(bool, offen);
    kunde_eingeben("Nie", "gespeichert", "", "");
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
    Box box;
    Antworten a({[&](QWidget *w) {
        if (auto *m = qobject_cast<QMessageBox *>(w)) standard = m->standardButton(m->defaultButton());
        box_lesen(box, QMessageBox::StandardButton(antwort))(w);
    }});
    klick("Button3");
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(box.text, QString("Wirklich beenden?"));
    QCOMPARE(box.titel, QString("Information"));
    QCOMPARE(box.symbol, QMessageBox::NoIcon);
    QCOMPARE(box.knoepfe.size(), 2);
    QCOMPARE(standard, QMessageBox::Yes);
    QCOMPARE(form->isVisible(), offen);
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());  // nothing else is asked
    QCOMPARE(liste.anzahl(), std::size_t{1});
}

void TestFenster::meldung_mit_punkt_data() {
    QTest::addColumn<QString>("meldung");
    QTest::addColumn<QString>("angezeigt");
    QTest::newRow("zahl am ende") << "E/A-Fehler 103"
                                  << "E/A-Fehler 103.";
    QTest::newRow("buchstabe") << "Datei nicht gefunden"
                               << "Datei nicht gefunden.";
    QTest::newRow("schon ein punkt") << "Fertig."
                                     << "Fertig.";
    QTest::newRow("ausrufezeichen") << "Halt!"
                                    << "Halt!";
    QTest::newRow("leerzeichen") << "Ende "
                                 << "Ende ";
    QTest::newRow("komma liegt unter dem punkt") << "eins,"
                                                 << "eins,";
    QTest::newRow("schraegstrich liegt ueber dem punkt") << "a/"
                                                         << "a/.";
    QTest::newRow("leer") << ""
                          << "";
    QTest::newRow("umlaut") << QString::fromUtf8("Größe") << QString::fromUtf8("Größe.");
}

void TestFenster::meldung_mit_punkt() {
    QFETCH(QString, meldung);
    QFETCH(QString, angezeigt);
    QCOMPARE(::meldung_mit_punkt(meldung), angezeigt);
}

void TestFenster::anwendungstitel_data() {
    QTest::addColumn<QString>("programm");
    QTest::addColumn<QString>("titel");
    QTest::newRow("gross mit endung") << "C:/Programme/KUNDEN.EXE"
                                      << "Kunden";
    QTest::newRow("klein") << "/usr/bin/kunden"
                           << "kunden";
    QTest::newRow("erster punkt schneidet") << "/opt/Kunden.Liste.bin"
                                            << "Kunden";
    QTest::newRow("gemischt") << "/x/kUNDEN"
                              << "kunden";
}

void TestFenster::anwendungstitel() {
    QFETCH(QString, programm);
    QFETCH(QString, titel);
    QCOMPARE(::anwendungstitel(programm), titel);
}

void TestFenster::fehlermeldungen_der_ausnahmen() {
    const auto meldung = [](auto ausnahme) { return meldung_der_ausnahme(std::make_exception_ptr(ausnahme)); };
    QCOMPARE(meldung(std::bad_alloc()), QString("Zu wenig Arbeitsspeicher"));
    QCOMPARE(meldung(EInOutError(datei_nicht_offen)), QString("E/A-Fehler 103"));
    QCOMPARE(meldung(std::runtime_error("Kaputt")), QString("Kaputt"));
    QCOMPARE(meldung(42), QString("Unbekannter Fehler"));

    // A failure inside a command ends it, and the box shows it with its full stop; what
    // the command did before it failed stays, as nothing is rolled back.
    Box box;
    Antworten a({box_lesen(box, QMessageBox::Ok)});
    befehl_ausfuehren(form.get(), [&] {
        liste.kunde_anhaengen("Vorher", "", "", "");
        throw EInOutError(datei_nicht_offen);
    });
    QVERIFY(a.alle_beantwortet());
    QCOMPARE(box.text, QString("E/A-Fehler 103."));
    QCOMPARE(box.symbol, QMessageBox::Critical);
    QCOMPARE(liste.anzahl(), std::size_t{1});
    QCOMPARE(std::string(liste[0].vorname.text()), std::string("Vorher"));

    // A command that succeeds runs whole and shows no box.
    bool gelaufen = false;
    befehl_ausfuehren(form.get(), [&] { gelaufen = true; });
    QVERIFY(gelaufen);
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestFenster)
#include "test_fenster.moc"
