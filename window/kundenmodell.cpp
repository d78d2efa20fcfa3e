#include "window/kundenmodell.h"

#include <algorithm>
#include <climits>

#include "window/ansi.h"

KundenModell::KundenModell(const KundenListe &liste, QObject *parent) : QAbstractTableModel(parent), liste_(liste) {}

int KundenModell::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : zeilen_; }

int KundenModell::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : spalten; }

QVariant KundenModell::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto zeile = static_cast<std::size_t>(index.row());
    if (zeile >= liste_.anzahl()) return {};
    const TKunde &k = liste_[zeile];
    switch (index.column()) {
        case 0: return QString::number(k.kundennummer);
        case 1: return von_ansi(k.vorname.text());
        case 2: return von_ansi(k.nachname.text());
        case 3: return von_ansi(k.strasse.text());
        case 4: return von_ansi(k.plz_ort.text());
        default: return {};
    }
}

QVariant KundenModell::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= spalten) return {};
    if (role == Qt::DisplayRole) return kopf_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool KundenModell::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= spalten || role != Qt::EditRole) return false;
    kopf_[static_cast<std::size_t>(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags KundenModell::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool KundenModell::zeilenzahl_angleichen() {
    const int neu = static_cast<int>(liste_.anzahl());  // at most hoechstens_kunden: see the class
    // Rows are added or dropped at the end: a reset makes the view rebuild its row
    // bookkeeping for every row, which each added customer must not cost. But where
    // more rows come than there were (a file loaded into an empty window), building it
    // whole is the cheaper way: the row header fills its rows in one pass on a reset,
    // and takes about twice as long for the same rows inserted.
    if (neu - zeilen_ > zeilen_) {
        beginResetModel();
        zeilen_ = neu;
        endResetModel();
        return true;
    }
    if (neu > zeilen_) {
        beginInsertRows({}, zeilen_, neu - 1);
        zeilen_ = neu;
        endInsertRows();
    } else if (neu < zeilen_) {
        beginRemoveRows({}, neu, zeilen_ - 1);
        zeilen_ = neu;
        endRemoveRows();
    }
    if (zeilen_ > 0) emit dataChanged(index(0, 0), index(zeilen_ - 1, spalten - 1), {Qt::DisplayRole});
    return false;
}
