// The customer table: a grid over the customer list, for display only.
#pragma once

#include <QTableView>
#include <cstddef>

#include "customers/tkunde.h"

class KundenModell;

// Everything the table is lives here: its model over the list, its look (columns of
// 120 px, rows of 24 px, grid lines, a flat header row that stays fixed, no fixed
// column), its behaviour (no editing, cell and rectangle selection, Tab leaving the
// table, letters doing nothing, scrolling by whole columns and rows and only on
// release of the scroll box) and the check that it has the memory for more rows.
class KundenTabelle : public QTableView {
    Q_OBJECT
public:
    // What the view keeps for every row: its row header, hidden or not, holds one
    // 8-byte section record a row (size and flags, start position). Its array grows
    // geometrically, so more is reserved than touched, and while it grows the old and
    // the new array are held at once.
    static constexpr std::size_t bytes_je_zeile = 8;

    explicit KundenTabelle(QWidget *parent = nullptr);

    // Shows `liste` from now on; the table reads it, never changes it. Called once.
    void liste_zeigen(const KundenListe &liste);

    // The model over the list (also what model() returns).
    KundenModell *kundenmodell() const { return modell_; }

    // Shows the list as it is now, keeping the current cell where it still exists.
    // Throws std::bad_alloc, before anything has changed, when the view lacks the
    // memory for the list's rows.
    void neu_zeichnen();

    // Throws std::bad_alloc when the view could not get the memory for `zeilen` rows:
    // Qt ends the program when it cannot get the memory for its row bookkeeping
    // instead of reporting it. Asked before the list grows, so that a list the table
    // cannot take is refused with the list as it was.
    static void speicher_fuer_zeilen_pruefen(std::size_t zeilen);

    // The current cell, also while another control has the keyboard focus.
    QModelIndex aktuelle_zelle() const;

protected:
    void keyboardSearch(const QString &search) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void gemerkt_setzen(int zeile, int spalte);
    void zelle_als_fokus_melden();
    void ganze_spalten_und_zeilen();

    KundenModell *modell_ = nullptr;
    // The current cell while the focus is elsewhere: row and column, so that it
    // stays where it is when the rows under it change; -1 for none.
    int gemerkte_zeile_ = -1;
    int gemerkte_spalte_ = -1;
};
