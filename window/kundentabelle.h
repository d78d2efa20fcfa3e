// The customer table's look and behaviour, on a QTableView over a KundenModell.
#pragma once

class QTableView;
class KundenModell;

// Columns of 120 px, rows of 24 px, grid lines, a fixed header row, no editing,
// cell and rectangle selection, Tab leaving the table, scrolling on release of the
// scroll box, current cell the first column of the first data row.
void tabelle_einrichten(QTableView &tabelle, KundenModell &modell);

// Shows the list as it is now, keeping the current cell where it still exists.
void tabelle_neu_zeichnen(QTableView &tabelle, KundenModell &modell);
