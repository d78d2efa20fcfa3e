// The one place where a failed command turns into what the user reads.
#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The text of the error box: the message, with a "." appended when it is not empty
// and its last character sorts above "." (so "!" or a trailing blank get none).
QString meldung_mit_punkt(const QString &meldung);

// The message of a failure, in German: the file layer's text, "Zu wenig
// Arbeitsspeicher" when memory ran out, any other exception's own text.
QString meldung_der_ausnahme(std::exception_ptr ausnahme);

// The modal error box: stop icon, one OK button, captioned with the title.
void fehler_zeigen(QWidget *eltern, const QString &meldung) noexcept;

// Runs one command. A failure ends it where it happened and is shown in the error
// box; nothing is rolled back. No exception leaves this function, so none reaches
// Qt's own frames.
template <class Befehl>
void befehl_ausfuehren(QWidget *eltern, Befehl &&befehl) noexcept {
    QString meldung;
    try {
        std::forward<Befehl>(befehl)();
        return;
    } catch (...) {
        try {
            meldung = meldung_der_ausnahme(std::current_exception());
        } catch (...) {
            return;  // not even the message could be made; nothing left to show it with
        }
    }
    fehler_zeigen(eltern, meldung);
}
