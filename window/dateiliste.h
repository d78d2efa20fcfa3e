// The file list of the open and save dialogs with sizes and dates written in the
// program's language: Qt's own list writes them in the system's, which on a machine
// set to English would be the one English text in the German dialog.
#pragma once

#include <QIdentityProxyModel>

class DateilisteDeutsch : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
