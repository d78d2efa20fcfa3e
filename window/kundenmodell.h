// The customer table's model: answers for the cells on screen straight from the list,
// so that a list of millions costs no more to show than a list of ten.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>

#include "customers/tkunde.h"

class KundenModell : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int spalten = 5;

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
