// The window's open and save dialogs, each with the name last confirmed in it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

class Dateiwahl {
public:
    enum class Zweck { oeffnen, speichern };

    // A dialog for `zweck` over `eltern`, known by `name` (its object name). The
    // dialog itself is made on first use: a file dialog is costly to build.
    Dateiwahl(QWidget &eltern, Zweck zweck, QString name);
    ~Dateiwahl();
    Dateiwahl(const Dateiwahl &) = delete;
    Dateiwahl &operator=(const Dateiwahl &) = delete;

    // Runs the dialog, offering the name last confirmed in it. Returns the chosen
    // name, or none when the dialog is cancelled or gives no name. A save dialog
    // asks before an existing file is replaced; "Nein" shows it again.
    std::optional<QString> erfragen();

    // Where on the screen the window that erfragen showed last lay: the dialog, or the
    // question over it (without the window manager's frame); empty before the first.
    QRect flaeche() const { return flaeche_; }

private:
    QFileDialog &dialog();
    bool ersetzen_erlaubt(QWidget &ueber, const QString &name);

    QWidget &eltern_;
    Zweck zweck_;
    QString name_;
    QPointer<QFileDialog> dialog_;
    QString letzter_name_;
    QRect flaeche_;
};
