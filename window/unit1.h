// The main window: its controls, its commands and the operations behind them.
#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "customers/tkunde.h"
#include "storage/kundendatei.h"
#include "window/dateiwahl.h"

namespace Ui {
class TForm1;
}

// The program's customer list: one for the whole run, owned by this module and not
// by the window, released when the program ends.
extern KundenListe kunden;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The window works on `liste`; the program passes its one list, a test its own.
    explicit TForm1(KundenListe &liste = ::kunden, QWidget *parent = nullptr);
    ~TForm1() override;

    // Operations
    void neukunde();
    void array_ausgeben();
    void array_speichern(const QString &dateiname);
    void array_laden(const QString &dateiname);
    void bubblesort();

    // Event handlers; each button's click runs its handler through the error box.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button8Click();

private:
    // What a save onto `name` asks first (Dateiwahl::Rueckfrage), after an interrupted
    // save of the file has been put right and told.
    std::optional<QString> speichern_rueckfrage(const QString &name);

    KundenListe &kunden;
    // The files this window has loaded or saved, by their full name, as it last left
    // them: a save onto one that someone else has saved since asks first
    // (docs/kundendatei.md).
    struct Gemerkt {
        Dateistand stand;
        bool gespeichert = false;  // saved by this window last, else loaded
    };
    QHash<QString, Gemerkt> gemerkt_;
    // The part of the screen the window was last painted for after a dialog.
    QRect schon_gezeigt_;
    std::unique_ptr<Ui::TForm1> ui;
    Dateiwahl OpenDialog1;
    Dateiwahl SaveDialog1;
};
