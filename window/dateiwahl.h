// The window's open and save dialogs, each with the name last confirmed in it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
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

    // What a save dialog asks before it takes the chosen name: the text of a question
    // ("Ja" takes the name, "Nein", the default, shows the dialog again), or nothing to
    // ask. It may show boxes of its own first, and throw to end the command.
    using Rueckfrage = std::function<std::optional<QString>(const QString &name)>;

    // Runs the dialog, offering the name last confirmed in it. Returns the chosen
    // name, or none when the dialog is cancelled or gives no name. A save dialog asks
    // what `rueckfrage` gives; without one, the plain question before an existing
    // file is replaced.
    std::optional<QString> erfragen(const Rueckfrage &rueckfrage = {});

    // The plain question before the existing file `name` is replaced; nothing where
    // there is no such file.
    static std::optional<QString> ersetzen_frage(const QString &name);

    // Where on the screen the window that erfragen showed last lay: the dialog, or the
    // question over it (without the window manager's frame; the system's dialog on
    // Windows with its frame, as it was confirmed); empty before the first.
    QRect flaeche() const { return flaeche_; }

private:
    // One showing of the system's dialog where there is one, else Qt's, offering
    // `vorschlag`: the chosen name, or none.
    std::optional<QString> waehlen(const QString &vorschlag);
    QFileDialog &dialog();
    bool bejaht(QWidget &ueber, const QString &frage);

    QWidget &eltern_;
    Zweck zweck_;
    QString name_;
    QPointer<QFileDialog> dialog_;
    QString letzter_name_;
    QRect flaeche_;
};
