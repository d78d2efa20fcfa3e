// The customer table's model: answers for the cells on screen straight from the list,
// so that a list of millions costs no more to show than a list of ten.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <climits>
#include <stdexcept>

#include "customers/tkunde.h"

// A list longer than the table can show. Its message is the error box's text.
class ZuVieleZeilen : public std::runtime_error {
public:
    ZuVieleZeilen();
};

class KundenModell : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int spalten = 5;
    // The table's fixed row height in pixels.
    static constexpr int zeilenhoehe = 24;
    // The most rows the table can show. The view keeps the sum of its rows' heights
    // in an int: one row more and the sum overflows, and the view finds no row at
    // all below that point, so the end of the list would show empty or wrong.
    static constexpr std::size_t hoechstens_zeilen = INT_MAX / zeilenhoehe;

    explicit KundenModell(const KundenListe &liste, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows one row per customer the list holds now. Whether a view can take that
    // many rows is the view's to check first (KundenTabelle::platz_fuer_zeilen_pruefen).
    void neu_zeichnen();

    const KundenListe &liste() const { return liste_; }

private:
    const KundenListe &liste_;
    int zeilen_ = 1;  // until the first redraw: one empty row under the header
    std::array<QString, spalten> kopf_;
};
