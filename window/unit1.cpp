#include "window/unit1.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QExposeEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "customers/sortierung.h"
#include "storage/kundendatei.h"
#include "storage/texte.h"
#include "ui_unit1.h"
#include "window/ansi.h"
#include "window/anwendungstitel.h"
#include "window/beschriftung.h"
#include "window/eingabetaste.h"
#include "window/fehlerbox.h"
#include "window/fensterlage.h"
#include "window/kundenmodell.h"
#include "window/kundentabelle.h"
#include "window/systemeigen.h"
#include "window/wartecursor.h"
#include "window/zugang.h"

KundenListe kunden;

namespace {
// Where the window system tells a window that part of it has become visible again
// and leaves that part as it was (black, or the remains of what covered it) until the
// program draws it: X without a compositing manager. Composited desktops, Windows and
// the offscreen platform keep every window's picture themselves.
bool freilegung_kommt() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Pixels in a region (its rectangles do not overlap).
qint64 flaecheninhalt(const QRegion &region) {
    qint64 summe = 0;
    for (const QRect &teil : region) summe += qint64(teil.width()) * teil.height();
    return summe;
}

// Follows the window system's news that a part of the window is visible again.
class Freilegung : public QObject {
public:
    // `verdeckt`: the part, in the window's own coordinates, whose news is awaited.
    // Most of it is enough: where the window manager placed the dialog's frame, Qt
    // knows only to some pixels.
    Freilegung(QWindow *fenster, QRegion verdeckt)
        : fenster_(fenster), offen_(std::move(verdeckt)), rest_(flaecheninhalt(offen_) / 2) {
        if (fenster_) fenster_->installEventFilter(this);
    }
    ~Freilegung() override {
        if (fenster_) fenster_->removeEventFilter(this);
    }
    Freilegung(const Freilegung &) = delete;
    Freilegung &operator=(const Freilegung &) = delete;

    // Waits, at most `frist`, until the news of the part has come; returns whether
    // it has.
    bool abwarten(std::chrono::milliseconds frist) {
        if (gekommen()) return true;
        QEventLoop schleife;
        schleife_ = &schleife;
        QTimer::singleShot(frist, &schleife, &QEventLoop::quit);
        schleife.exec(QEventLoop::ExcludeUserInputEvents);
        schleife_ = nullptr;
        return gekommen();
    }

    bool eventFilter(QObject *objekt, QEvent *ereignis) override {
        if (objekt == fenster_ && ereignis->type() == QEvent::Expose) {
            // Only the expose event tells which part a window manager uncovered; Qt
            // marks it as one to leave for paint events, which do not come here.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            offen_ -= static_cast<QExposeEvent *>(ereignis)->region();
            QT_WARNING_POP
            // The loop ends after this event, which is handled (drawn) on return.
            if (schleife_ && gekommen()) schleife_->quit();
        }
        return false;
    }

private:
    bool gekommen() const { return flaecheninhalt(offen_) <= rest_; }

    QPointer<QWindow> fenster_;
    QRegion offen_;
    qint64 rest_;
    QEventLoop *schleife_ = nullptr;
};

// A file dialog has just closed over the window, and the load or save after it holds
// the one thread until it is done: first the window paints itself again (the wait
// cursor already up), and the dialog's going reaches the screen, so that meanwhile
// the user sees the window and not the dialog's remains or a black square. Only the
// window system's and the painting's events are taken here, no input: the command
// stays one synchronous step.
void vor_langer_dateiarbeit_zeigen(QWidget &fenster, const QRect &dialog) {
    // A window manager takes the dialog's frame away only when it gets its turn, on a
    // busy machine after the paint below; what it uncovers then is the window's to
    // draw, so the work waits, briefly, for the news of it. Where that news does not
    // come in time (a compositing manager keeps the window's picture, another window
    // lies over it), later commands do not wait for it again.
    static bool freilegung_bleibt_aus = false;
    QRegion verdeckt;
    if (freilegung_kommt() && !freilegung_bleibt_aus && fenster.screen())
        verdeckt = QRegion(dialog & fenster.screen()->geometry()).translated(-fenster.mapToGlobal(QPoint(0, 0))) &
                   fenster.rect();
    Freilegung freilegung(fenster.windowHandle(), verdeckt);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Painting the window alone paints nothing where its controls cover it: Qt keeps
    // what they painted last as valid. So every control is marked, and the one paint
    // below draws them all, also where the window system's news of the dialog's going
    // (the focus coming back, which repaints some of them) has not come yet.
    for (QWidget *teil : fenster.findChildren<QWidget *>())
        if (!teil->isWindow() && teil->isVisible()) teil->update();
    fenster.repaint();
    if (!freilegung.abwarten(std::chrono::milliseconds(250))) freilegung_bleibt_aus = true;
}

// What the file layer found besides the command's result (an interrupted save it put
// right): shown in a box of its own before any failure of the command is, so that the
// user knows which customers the file holds.
void hinweis_zeigen(QWidget *eltern, const Hinweis &hinweis) {
    if (hinweis.empty()) return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QString::fromStdString(hinweis),
                    QMessageBox::Ok, eltern);
    box.exec();
}

// Runs a load or save with its notice, which is shown whether the operation then
// succeeds or fails.
template <class Operation>
auto mit_hinweis(QWidget *eltern, Operation operation) {
    Hinweis hinweis;
    try {
        auto ergebnis = operation(&hinweis);
        hinweis_zeigen(eltern, hinweis);
        return ergebnis;
    } catch (...) {
        hinweis_zeigen(eltern, hinweis);
        throw;
    }
}

// The key a file is remembered by: one name for it however the dialog spelled it.
QString merkname(const QString &name) { return QFileInfo(name).absoluteFilePath(); }

QString deutsch(const std::string &text) { return QString::fromStdString(text); }

// The window's accessible interfaces must be known before the window exists: an
// assistive reader may ask for them while the form is being built.
QWidget *mit_zugang(QWidget *eltern) {
    zugang_einrichten();
    return eltern;
}
}  // namespace

TForm1::TForm1(KundenListe &liste, QWidget *parent)
    : QWidget(mit_zugang(parent)),
      kunden(liste),
      ui(std::make_unique<Ui::TForm1>()),
      OpenDialog1(*this, Dateiwahl::Zweck::oeffnen, QStringLiteral("OpenDialog1")),
      SaveDialog1(*this, Dateiwahl::Zweck::speichern, QStringLiteral("SaveDialog1")) {
    ui->setupUi(this);
    // The scroll area only holds the controls; it must not take the focus itself
    // (setWidget() gives it a focus policy again, so this comes after setupUi).
    ui->rollbereich->setFocusPolicy(Qt::NoFocus);
    beschriftungen_einpassen(*ui->Pneu);
    knoepfe_einpassen(*ui->flaeche);
    // A title but no buttons and no window menu in it: "Ende" is the way out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The outer frame of 653 x 426 at 651, 214 leaves 637 x 387 for the client area.
    fenster_platzieren(*this, QRect(651, 214, 653, 426), QSize(653 - 637, 426 - 387));

    QIcon symbol;
    symbol.addFile(QStringLiteral(":/kunden/kunden-48.png"));
    symbol.addFile(QStringLiteral(":/kunden/kunden-256.png"));
    setWindowIcon(symbol);
    // Taskbars and window lists show the icon text: the application's title, as the
    // error box has it; the caption stays for the title bar.
    setWindowIconText(anwendungstitel(QCoreApplication::applicationFilePath()));

    QPalette farben = palette();
    farben.setColor(QPalette::Window, farben.color(QPalette::Button));
    setPalette(farben);

    ui->StringGrid1->liste_zeigen(kunden);

    using Handler = void (TForm1::*)();
    const std::pair<QPushButton *, Handler> befehle[] = {
        {ui->Button1, &TForm1::Button1Click}, {ui->Button2, &TForm1::Button2Click},
        {ui->Button3, &TForm1::Button3Click}, {ui->Button4, &TForm1::Button4Click},
        {ui->Button5, &TForm1::Button5Click}, {ui->Button6, &TForm1::Button6Click},
        {ui->Button8, &TForm1::Button8Click},
    };
    for (const auto &[knopf, handler] : befehle) {
        connect(knopf, &QPushButton::clicked, this,
                [this, handler = handler] { befehl_ausfuehren(this, [&] { (this->*handler)(); }); });
    }

    eingabetaste_drueckt_knoepfe(*this);

    FormCreate();
    ui->StringGrid1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    const char *const kopf[KundenModell::spalten] = {"Kundennummer", "Vorname", "Nachname", "Straße", "Ort"};
    for (int spalte = 0; spalte < KundenModell::spalten; ++spalte)
        ui->StringGrid1->model()->setHeaderData(spalte, Qt::Horizontal, QString::fromUtf8(kopf[spalte]));
}

void TForm1::neukunde() {
    // The table must have the memory for one more row before the customer is stored:
    // otherwise the customer would be in the list but the redraw would fail. The list
    // itself refuses a customer beyond hoechstens_kunden.
    KundenTabelle::speicher_fuer_zeilen_pruefen(kunden.anzahl() + 1);
    kunden.kunde_anhaengen(nach_ansi(ui->Edit2->text(), decltype(TKunde::vorname)::kapazitaet),
                           nach_ansi(ui->edit3->text(), decltype(TKunde::nachname)::kapazitaet),
                           nach_ansi(ui->Edit4->text(), decltype(TKunde::strasse)::kapazitaet),
                           nach_ansi(ui->edit5->text(), decltype(TKunde::plz_ort)::kapazitaet));
}

void TForm1::array_ausgeben() {
    Wartecursor warten;  // the table's row bookkeeping grows with the list
    ui->StringGrid1->neu_zeichnen();
}

void TForm1::bubblesort() {
    Wartecursor warten;
    nach_kundennummer_sortieren(kunden);
}

void TForm1::array_speichern(const QString &dateiname) {
    Wartecursor warten;
    Dateistand stand;
    mit_hinweis(this, [&](Hinweis *hinweis) {
        kundendatei_schreiben(dateipfad(dateiname), kunden, hinweis, &stand);
        return 0;
    });
    gemerkt_.insert(merkname(dateiname), {stand, true});
}

void TForm1::array_laden(const QString &dateiname) {
    Wartecursor warten;
    // The list is replaced only once the whole file has been read, and only when the
    // table has the memory for its rows and the list may hold them (ersetzen refuses
    // more than hoechstens_kunden): a failed load leaves it exactly as it was.
    Dateistand stand;
    KundenSpeicher neu =
        mit_hinweis(this, [&](Hinweis *hinweis) { return kundendatei_lesen(dateipfad(dateiname), hinweis, &stand); });
    KundenTabelle::speicher_fuer_zeilen_pruefen(neu.size());
    kunden.ersetzen(std::move(neu));
    gemerkt_.insert(merkname(dateiname), {stand, false});
}

std::optional<QString> TForm1::speichern_rueckfrage(const QString &name) {
    // The news of an interrupted save comes first, before anything is asked or
    // replaced: the file may hold other customers now than the user thinks. Putting
    // it right can take a while, so the window is painted first.
    Wartecursor warten;
    vor_langer_dateiarbeit_zeigen(*this, SaveDialog1.flaeche());
    schon_gezeigt_ = SaveDialog1.flaeche();
    const std::optional<Dateistand> jetzt =
        mit_hinweis(this, [&](Hinweis *hinweis) { return kundendatei_vor_dem_speichern(dateipfad(name), hinweis); });
    auto gemerkt = gemerkt_.constFind(merkname(name));
    if (gemerkt == gemerkt_.cend() && jetzt) {
        // The same file by another name (a link, another spelling on Windows).
        for (auto g = gemerkt_.cbegin(); g != gemerkt_.cend(); ++g)
            if (g->stand.geraet == jetzt->geraet && g->stand.nummer == jetzt->nummer) gemerkt = g;
    }
    if (gemerkt == gemerkt_.cend()) return jetzt ? Dateiwahl::ersetzen_frage(name) : std::nullopt;
    if (jetzt == gemerkt->stand) return std::nullopt;  // as this window left it: a routine save
    const QString seit = (gemerkt->gespeichert ? QStringLiteral("Seit Sie die Datei „%1“ zuletzt gespeichert haben")
                                               : QStringLiteral("Seit Sie die Datei „%1“ geladen haben"))
                             .arg(QFileInfo(name).fileName());
    const QString liste = deutsch(texte::kunden_anzahl(kunden.anzahl()));
    if (!jetzt)
        return QStringLiteral(
                   "%1, ist sie gelöscht, umbenannt oder verschoben worden.\n\n"
                   "Möchten Sie Ihre Liste (%2) unter diesem Namen neu speichern?")
            .arg(seit, liste);
    return QStringLiteral(
               "%1, ist sie geändert worden, zuletzt %2, aus einem anderen Fenster oder von jemand "
               "anderem. Sie enthält jetzt %3.\n\n"
               "Wenn Sie sie ersetzen, gehen diese Änderungen verloren, und die Datei enthält nur noch "
               "Ihre Liste (%4). Mit „Nein“ bleibt die Datei, wie sie ist, und Sie können einen anderen "
               "Namen wählen.\n\nMöchten Sie die Datei trotzdem ersetzen?")
        .arg(seit, deutsch(texte::zeitpunkt(jetzt->geaendert_ns / 1'000'000'000)),
             deutsch(texte::kunden_anzahl(jetzt->groesse / sizeof(TKunde))), liste);
}

void TForm1::Button1Click() { array_ausgeben(); }

void TForm1::Button2Click() {
    bubblesort();
    array_ausgeben();
}

void TForm1::Button3Click() {
    QMessageBox frage(QMessageBox::NoIcon, QStringLiteral("Information"), QStringLiteral("Wirklich beenden?"),
                      QMessageBox::Yes | QMessageBox::No, this);
    frage.setDefaultButton(QMessageBox::Yes);
    if (frage.exec() == QMessageBox::Yes) close();
}

void TForm1::Button4Click() {
    // The name comes first, so that a cancelled dialog leaves the list as it was,
    // not even sorted.
    const auto name = SaveDialog1.erfragen([this](const QString &n) { return speichern_rueckfrage(n); });
    if (!name) return;
    Wartecursor warten;
    // Once more only where a question came over the window since.
    if (SaveDialog1.flaeche() != schon_gezeigt_) vor_langer_dateiarbeit_zeigen(*this, SaveDialog1.flaeche());
    bubblesort();
    array_ausgeben();  // the table shows the order the file gets, also if saving fails
    array_speichern(*name);
}

void TForm1::Button5Click() {
    const auto name = OpenDialog1.erfragen();
    if (!name) return;
    Wartecursor warten;
    vor_langer_dateiarbeit_zeigen(*this, OpenDialog1.flaeche());
    array_laden(*name);
    array_ausgeben();
}

void TForm1::Button6Click() { ui->Pneu->show(); }

void TForm1::Button8Click() {
    neukunde();
    // Hiding the panel must not pass the focus on to the next control: no control
    // has it afterwards, and Tab starts again at the table.
    if (QWidget *fokus = focusWidget(); fokus && ui->Pneu->isAncestorOf(fokus)) fokus->clearFocus();
    ui->Pneu->hide();
    array_ausgeben();
}
