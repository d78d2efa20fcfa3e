// The main window as the benchmark drives it: its own list, shown on the offscreen
// platform, and a way to wait until the table has been painted.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTableView>

#include "window/unit1.h"

// Counts the paints of the table's viewport.
class Malzaehler : public QObject {
public:
    int anzahl = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++anzahl;
        return false;
    }
};

class Fenster {
public:
    Fenster() : form(liste) {
        tabelle = form.findChild<QTableView *>(QStringLiteral("StringGrid1"));
        tabelle->viewport()->installEventFilter(&maler);
        form.show();
        bis_gezeichnet();
    }

    // Runs what the event loop runs after a command returns (delayed layout, the
    // paint it asked for) and makes sure the table has been painted at least once.
    void bis_gezeichnet() {
        const int vorher = maler.anzahl;
        QCoreApplication::processEvents();
        if (maler.anzahl == vorher) tabelle->viewport()->repaint();
    }

    // "Laden" from the moment the dialog has given the name.
    void laden(const QString &name) {
        datei = name;
        form.array_laden(name);
        form.array_ausgeben();
        bis_gezeichnet();
    }

    void klicken(const char *knopf) { form.findChild<QPushButton *>(QLatin1String(knopf))->click(); }

    KundenListe liste;
    QString datei;  // the file last loaded
    Malzaehler maler;
    TForm1 form;
    QTableView *tabelle;
};
