#include "window/dateiwahl.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTreeView>

#include "window/dateiliste.h"
#include "window/systemeigen.h"

namespace {

// The file list's columns (name, size, type, date) as wide as their widest text, so
// that none is cut: Qt's own widths are fixed and made for English, and the German
// "Größe", "unbekannt" or "76,3 MiB" do not fit them. The header follows the list
// as the folder's entries come in.
void spalten_nach_inhalt(QFileDialog &dialog, QHeaderView::ResizeMode art) {
    for (QTreeView *liste : dialog.findChildren<QTreeView *>()) {
        QHeaderView *kopf = liste->header();
        kopf->setStretchLastSection(false);
        for (int spalte = 0; spalte < kopf->count(); ++spalte) kopf->setSectionResizeMode(spalte, art);
    }
}

}  // namespace

Dateiwahl::Dateiwahl(QWidget &eltern, Zweck zweck, QString name)
    : eltern_(eltern), zweck_(zweck), name_(std::move(name)) {}

Dateiwahl::~Dateiwahl() {
    // Qt keeps the file list's header for every later dialog of every Qt program
    // (QtProject.conf); it gets plain widths, not the sizing to this list's content.
    if (dialog_) spalten_nach_inhalt(*dialog_, QHeaderView::Interactive);
}

QFileDialog &Dateiwahl::dialog() {
    if (dialog_) return *dialog_;
    const bool speichern = zweck_ == Zweck::speichern;
    dialog_ = new QFileDialog(&eltern_);
    dialog_->setObjectName(name_);
    if (!eigener_dialog_des_systems) dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAcceptMode(speichern ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any name is accepted, also of a file or folder that does not exist: opening
    // the file is what tells whether it can be used.
    dialog_->setFileMode(QFileDialog::AnyFile);
    // The question before a file is replaced is the program's own (erfragen), the
    // same on both platforms: the dialogs' own differ in language and default.
    dialog_->setOption(QFileDialog::DontConfirmOverwrite);
    dialog_->setSizeGripEnabled(true);
    dialog_->setProxyModel(new DateilisteDeutsch(dialog_));
    spalten_nach_inhalt(*dialog_, QHeaderView::ResizeToContents);
    return *dialog_;
}

std::optional<QString> Dateiwahl::erfragen(const Rueckfrage &rueckfrage) {
    QString vorschlag = letzter_name_;
    for (;;) {
        const std::optional<QString> name = waehlen(vorschlag);
        if (!name) return std::nullopt;
        // "Nein" shows the dialog again, with the name, for another one.
        if (zweck_ == Zweck::speichern) {
            const auto frage = rueckfrage ? rueckfrage(*name) : ersetzen_frage(*name);
            if (frage && !bejaht(dialog_ ? *static_cast<QWidget *>(dialog_) : eltern_, *frage)) {
                vorschlag = *name;
                continue;
            }
        }
        letzter_name_ = *name;
        return letzter_name_;
    }
}

std::optional<QString> Dateiwahl::waehlen(const QString &vorschlag) {
    if (const auto system = dialog_des_systems(eltern_, zweck_ == Zweck::speichern, vorschlag)) {
        if (system->name.isEmpty()) return std::nullopt;
        flaeche_ = system->flaeche;
        return system->name;
    }
    QFileDialog &d = dialog();
    if (!vorschlag.isEmpty()) d.selectFile(vorschlag);
    const int antwort = d.exec();
    flaeche_ = d.geometry();
    // Enter in the name field accepts the dialog also while the field's completion
    // list is open, and the list would then stay behind over the main window.
    for (QCompleter *vervollstaendigung : d.findChildren<QCompleter *>())
        if (vervollstaendigung->popup()->isVisible()) vervollstaendigung->popup()->hide();
    if (antwort != QDialog::Accepted) return std::nullopt;
    const QStringList gewaehlt = d.selectedFiles();
    if (gewaehlt.isEmpty() || gewaehlt.front().isEmpty()) return std::nullopt;
    return gewaehlt.front();
}

std::optional<QString> Dateiwahl::ersetzen_frage(const QString &name) {
    if (!QFileInfo(name).exists()) return std::nullopt;
    return QStringLiteral("%1 existiert bereits.\nMöchten Sie sie ersetzen?").arg(QFileInfo(name).fileName());
}

bool Dateiwahl::bejaht(QWidget &ueber, const QString &text) {
    // One button too far after start, and a smaller or empty list would replace the
    // customer file: an existing file is replaced only on "Ja", "Nein" the default.
    QMessageBox frage(QMessageBox::Warning, QStringLiteral("Speichern unter"), text, QMessageBox::Yes | QMessageBox::No,
                      &ueber);
    frage.setDefaultButton(QMessageBox::No);
    const bool ja = frage.exec() == QMessageBox::Yes;
    flaeche_ = frage.geometry();
    return ja;
}
