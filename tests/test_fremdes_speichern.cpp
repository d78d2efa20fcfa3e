// A save through the window onto a file that someone else may have saved since this
// window loaded it: another window of the program, another user. The one question a
// save asks, for each case, and that only "Ja" changes the file.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

#include "hilfe_dateien.h"
#include "hilfe_dialoge.h"
#include "storage/kundendatei.h"
#include "window/unit1.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "hilfe_prozesse.h"
#endif

namespace {

// What happened to the file between this window's load and its save.
enum class Vorher {
    geladen,             // nothing: loaded, and saved again
    selbst_gespeichert,  // this window saved it (under a new name), nothing since
    anderes_fenster,     // another window loaded it, added a customer and saved
    anderer_benutzer,    // another user's program saved five customers over it
    nie_geladen,         // the window never had it
    geloescht,           // loaded, then deleted
};

// Which question the save asks.
enum class Frage { keine, ersetzen, geaendert, geloescht };

void klicken(QWidget &fenster, const char *knopf) { steuerelement<QPushButton>(fenster, knopf)->click(); }

// A box or dialog beyond those a case expects: noted in `texte`, then answered "Nein"
// or cancelled, so that the case fails on its checks instead of waiting.
Antworten::Handler unerwartet(QStringList &texte) {
    return [&texte](QWidget *w) {
        if (auto *m = qobject_cast<QMessageBox *>(w)) {
            texte << m->text();
            if (QAbstractButton *nein = m->button(QMessageBox::No))
                nein->click();
            else
                m->reject();
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            texte << d->objectName();
            d->reject();
        }
    };
}

}  // namespace

class TestFremdesSpeichern : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eine_frage_je_fall_data();
    void eine_frage_je_fall();
    void andere_namen_derselben_datei();
    void unter_anderem_namen_gespeichert();

private:
    KundenListe liste;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> temp;
};

void TestFremdesSpeichern::init() {
    liste = KundenListe{};
    form = std::make_unique<TForm1>(liste);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
}

void TestFremdesSpeichern::cleanup() {
    form.reset();
    temp.reset();
}

void TestFremdesSpeichern::eine_frage_je_fall_data() {
    QTest::addColumn<Vorher>("vorher");
    QTest::addColumn<int>("antwort");  // the button the question is answered with
    QTest::addColumn<Frage>("frage");
    const int ja = QMessageBox::Yes, nein = QMessageBox::No;
    QTest::newRow("geladen und unverändert") << Vorher::geladen << 0 << Frage::keine;
    QTest::newRow("selbst gespeichert und unverändert") << Vorher::selbst_gespeichert << 0 << Frage::keine;
    QTest::newRow("anderes Fenster, Ja") << Vorher::anderes_fenster << ja << Frage::geaendert;
    QTest::newRow("anderes Fenster, Nein") << Vorher::anderes_fenster << nein << Frage::geaendert;
#ifndef _WIN32
    QTest::newRow("anderer Benutzer, Ja") << Vorher::anderer_benutzer << ja << Frage::geaendert;
    QTest::newRow("anderer Benutzer, Nein") << Vorher::anderer_benutzer << nein << Frage::geaendert;
#endif
    QTest::newRow("nie geladen, Ja") << Vorher::nie_geladen << ja << Frage::ersetzen;
    QTest::newRow("nie geladen, Nein") << Vorher::nie_geladen << nein << Frage::ersetzen;
    QTest::newRow("seither gelöscht, Ja") << Vorher::geloescht << ja << Frage::geloescht;
    QTest::newRow("seither gelöscht, Nein") << Vorher::geloescht << nein << Frage::geloescht;
}

// The file holds customers 1 to 3; this window loads it (or not), then something
// happens to it, then this window adds "Anton" and saves onto it. A file as this
// window left it asks nothing; one saved by someone else since asks whether to replace
// it, telling when and how many customers it holds now; one gone since says so; one
// the window never had keeps the plain question. "Nein" is the default, leaves the
// file as the other save left it and the list as it was (not even sorted), and shows
// the dialog again (cancelled here).
void TestFremdesSpeichern::eine_frage_je_fall() {
    QFETCH(Vorher, vorher);
    QFETCH(int, antwort);
    QFETCH(Frage, frage);
    const QString pfad = temp->filePath(QStringLiteral("kunden.kd"));
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({1, 2, 3}));

    if (vorher == Vorher::selbst_gespeichert) {
        liste = liste_mit_nummern({1, 2, 3});
        QVERIFY(QFile::remove(pfad));
        Antworten a({datei_waehlen(pfad)});  // a new file: nothing asked
        klicken(*form, "Button4");
        QVERIFY(a.alle_beantwortet());
    } else if (vorher == Vorher::nie_geladen) {
        liste = liste_mit_nummern({1, 2, 3});  // typed in
    } else {
        Antworten a({datei_waehlen(pfad)});
        klicken(*form, "Button5");
        QVERIFY(a.alle_beantwortet());
        QCOMPARE(liste.anzahl(), std::size_t{3});
    }

    Bytes danach = datei_bytes(pfad);  // what the file holds when this window saves
    if (vorher == Vorher::anderes_fenster) {
        KundenListe andere;
        TForm1 fenster(andere);
        fenster.show();
        Antworten laden({datei_waehlen(pfad)});
        klicken(fenster, "Button5");
        QVERIFY(laden.alle_beantwortet());
        andere.kunde_anhaengen("Berta", "", "", "");
        Antworten speichern({datei_waehlen(pfad)});  // unchanged since it loaded it: nothing asked
        klicken(fenster, "Button4");
        QVERIFY(speichern.alle_beantwortet());
        danach = bytes_von(andere);
        QCOMPARE(datei_bytes(pfad), danach);
#ifndef _WIN32
    } else if (vorher == Vorher::anderer_benutzer) {
        // As root the other program runs as nobody (uid 65534), who may write the
        // folder and the file; as an ordinary user it is another process of the same
        // user, which the window cannot tell apart either.
        QCOMPARE(::chmod(qPrintable(temp->path()), 0777), 0);
        QCOMPARE(::chmod(qPrintable(pfad), 0666), 0);
        const KundenListe fuenf = liste_mit_nummern({1, 2, 3, 4, 5});
        const Ausgang a =
            im_kindprozess(als_gewoehnlicher_nutzer, [&] { kundendatei_schreiben(pfad.toStdString(), fuenf); });
        QCOMPARE(a.code, 0);
        danach = bytes_von(fuenf);
        QCOMPARE(datei_bytes(pfad), danach);
#endif
    } else if (vorher == Vorher::geloescht) {
        QVERIFY(QFile::remove(pfad));
        danach = datei_bytes(pfad);
    }

    liste.kunde_anhaengen("Anton", "", "", "");
    liste[0].kundennummer = 7;  // out of order: a save sorts first, "Nein" must not
    const Bytes liste_vorher = bytes_von(liste);
    Box gefragt;
    bool nein_vorgegeben = false;
    std::deque<Antworten::Handler> schritte{datei_waehlen(pfad)};
    if (frage != Frage::keine) {
        schritte.push_back([&](QWidget *w) {
            auto *m = qobject_cast<QMessageBox *>(w);
            QVERIFY2(m, "a question was expected");
            nein_vorgegeben = m->defaultButton() == m->button(QMessageBox::No);
            gefragt = {m->windowTitle(), m->text(), m->icon(), m->buttons()};
            m->button(QMessageBox::StandardButton(antwort))->click();
        });
        if (antwort == QMessageBox::No) schritte.push_back(abbrechen());
    }
    QStringList mehr;
    for (int i = 0; i < 2; ++i) schritte.push_back(unerwartet(mehr));
    Antworten a(std::move(schritte));
    klicken(*form, "Button4");
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY2(mehr.isEmpty(), qPrintable(mehr.join(QStringLiteral(" | "))));  // the one question, no more

    switch (frage) {
        case Frage::keine: QVERIFY2(gefragt.text.isEmpty(), qPrintable(gefragt.text)); break;
        case Frage::ersetzen:
            QCOMPARE(gefragt.text, QStringLiteral("kunden.kd existiert bereits.\nMöchten Sie sie ersetzen?"));
            break;
        case Frage::geaendert:
            for (const QString &teil : {QStringLiteral("Seit Sie die Datei „kunden.kd“ geladen haben"),
                                        QStringLiteral("geändert worden, zuletzt am "),
                                        QStringLiteral("Sie enthält jetzt %1 Kunden").arg(danach.size() / 80),
                                        QStringLiteral("Ihre Liste (4 Kunden)"), QStringLiteral("trotzdem ersetzen?")})
                QVERIFY2(gefragt.text.contains(teil), qPrintable(gefragt.text));
            break;
        case Frage::geloescht:
            QVERIFY2(gefragt.text.contains(QStringLiteral("gelöscht, umbenannt oder verschoben")) &&
                         gefragt.text.contains(QStringLiteral("„kunden.kd“")) &&
                         gefragt.text.contains(QStringLiteral("Ihre Liste (4 Kunden)")),
                     qPrintable(gefragt.text));
            break;
    }
    if (frage != Frage::keine) {
        QVERIFY(nein_vorgegeben);
        QCOMPARE(gefragt.symbol, QMessageBox::Warning);
    }
    if (antwort == QMessageBox::No) {
        QCOMPARE(datei_bytes(pfad), danach);
        QCOMPARE(bytes_von(liste), liste_vorher);
    } else {
        QCOMPARE(liste.anzahl(), std::size_t{4});
        QCOMPARE(liste[3].kundennummer, 7);  // sorted, and saved as sorted
        QCOMPARE(datei_bytes(pfad), bytes_von(liste));
    }
}

// The file a window loaded, saved through another of its names, is the same file:
// changed by someone else since, it asks the same question, not the plain one.
void TestFremdesSpeichern::andere_namen_derselben_datei() {
#ifdef _WIN32
    QSKIP("a second name of a file is made with link(), POSIX alone");
#else
    const QString pfad = temp->filePath(QStringLiteral("kunden.kd"));
    const QString zweit = temp->filePath(QStringLiteral("zweit.kd"));
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({1, 2, 3}));
    QCOMPARE(::link(qPrintable(pfad), qPrintable(zweit)), 0);
    Antworten laden({datei_waehlen(pfad)});
    klicken(*form, "Button5");
    QVERIFY(laden.alle_beantwortet());
    // Another program saves two customers into it, in place (it has two names).
    kundendatei_schreiben(zweit.toStdString(), liste_mit_nummern({1, 2}));
    Box frage;
    Antworten speichern({datei_waehlen(zweit), box_lesen(frage, QMessageBox::Yes)});
    klicken(*form, "Button4");
    QVERIFY(speichern.alle_beantwortet());
    QVERIFY2(frage.text.contains(QStringLiteral("geändert worden")) &&
                 frage.text.contains(QStringLiteral("Sie enthält jetzt 2 Kunden")),
             qPrintable(frage.text));
    QCOMPARE(datei_bytes(pfad), bytes_von(liste_mit_nummern({1, 2, 3})));
#endif
}

// A window that loaded a file and saved the list under another name remembers both:
// the new file as it saved it (saved onto again, nothing is asked), the first as it
// loaded it (changed by someone else since, the question names the load).
void TestFremdesSpeichern::unter_anderem_namen_gespeichert() {
    const QString pfad = temp->filePath(QStringLiteral("kunden.kd"));
    const QString zweit = temp->filePath(QStringLiteral("ablage.kd"));
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({1, 2, 3}));
    Antworten laden({datei_waehlen(pfad)});
    klicken(*form, "Button5");
    QVERIFY(laden.alle_beantwortet());
    QStringList mehr;
    {
        Antworten speichern({datei_waehlen(zweit), unerwartet(mehr)});  // a new file: nothing asked
        klicken(*form, "Button4");
    }
    kundendatei_schreiben(pfad.toStdString(), liste_mit_nummern({1, 2, 3, 4, 5}));  // someone else
    liste.kunde_anhaengen("Anton", "", "", "");
    {
        Antworten speichern({datei_waehlen(zweit), unerwartet(mehr)});  // as this window left it
        klicken(*form, "Button4");
    }
    QVERIFY2(mehr.isEmpty(), qPrintable(mehr.join(QStringLiteral(" | "))));
    QCOMPARE(datei_bytes(zweit), bytes_von(liste));
    Box frage;
    Antworten zurueck({datei_waehlen(pfad), box_lesen(frage, QMessageBox::No), abbrechen()});
    klicken(*form, "Button4");
    QVERIFY(zurueck.alle_beantwortet());
    QVERIFY2(frage.text.startsWith(QStringLiteral("Seit Sie die Datei „kunden.kd“ geladen haben, ist sie geändert")) &&
                 frage.text.contains(QStringLiteral("Sie enthält jetzt 5 Kunden")),
             qPrintable(frage.text));
    QCOMPARE(datei_bytes(pfad), bytes_von(liste_mit_nummern({1, 2, 3, 4, 5})));
}

QTEST_MAIN(TestFremdesSpeichern)
#include "test_fremdes_speichern.moc"
