// The customer table's model: answers for the cells on screen straight from the list,
// so that a list of millions costs no more to show than a list of ten.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <climits>

#include "customers/tkunde.h"

class KundenModell : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int spalten = 5;
    // The table's fixed row height in pixels.
    static constexpr int zeilenhoehe = 24;
    // The view keeps the sum of its rows' heights in an int: one row more than this
    // and the sum overflows, and the view finds no row at all below that point. The
    // list holds no more than hoechstens_kunden, so every row count it can give fits.
    static_assert(hoechstens_kunden <= static_cast<std::size_t>(INT_MAX / zeilenhoehe),
                  "the rows of the longest list must fit the view's int pixel positions");

    explicit KundenModell(const KundenListe &liste, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Takes the row count to the list's customer count, adding or dropping rows at the
    // end, and tells the views that the rows' contents may have changed; where more rows
    // come than there were, it resets the model instead, and answers true: the views
    // then forget their current cell and selection. Whether a view has the memory for
    // that many rows is the view's to check first
    // (KundenTabelle::speicher_fuer_zeilen_pruefen).
    bool zeilenzahl_angleichen();

    const KundenListe &liste() const { return liste_; }

private:
    const KundenListe &liste_;
    int zeilen_ = 1;  // until the first redraw: one empty row under the header
    std::array<QString, spalten> kopf_;
};
