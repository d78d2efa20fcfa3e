#include "window/dateiliste.h"

#include <QFileSystemModel>
#include <QLocale>

namespace {
// The file list's columns, as QFileSystemModel numbers them.
constexpr int spalte_groesse = 1;
constexpr int spalte_datum = 3;
}  // namespace

QVariant DateilisteDeutsch::data(const QModelIndex &index, int role) const {
    const auto *dateien = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (role != Qt::DisplayRole || !dateien || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex quelle = mapToSource(index);
    switch (index.column()) {
        case spalte_groesse: {
            // Folders have no size in the list: its own text for them is empty.
            QVariant eigen = QIdentityProxyModel::data(index, role);
            if (eigen.toString().isEmpty()) return eigen;
            return QLocale().formattedDataSize(dateien->size(quelle));
        }
        case spalte_datum: return QLocale().toString(dateien->lastModified(quelle), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
    }
}
