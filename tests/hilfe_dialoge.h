// Dialogs and controls: a control of the form by name, modal dialogs and message boxes answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

// The suite's own settings folder, where Qt's file dialogs keep theirs.
#include "hilfe_dateien.h"

// ---- controls ------------------------------------------------------------------------

// The control `name` of the form; a missing one ends the test program, as nothing after
// could be checked.
template <class T = QWidget>
T *steuerelement(const QObject &form, const QString &name) {
    T *w = form.findChild<T *>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
}

// ---- dialogs -------------------------------------------------------------------------

// Answers modal dialogs and message boxes while the command under test runs its event
// loop: either one handler each, in the order they come up, or one handler for every
// dialog for as long as it lives.
class Antworten : public QObject {
public:
    using Handler = std::function<void(QWidget *)>;
    explicit Antworten(std::deque<Handler> handler) : handler_(std::move(handler)) { starten(); }
    static std::unique_ptr<Antworten> jeder(Handler fuer_jeden) {
        auto a = std::make_unique<Antworten>(std::deque<Handler>{});
        a->fuer_jeden_ = std::move(fuer_jeden);
        return a;
    }
    bool alle_beantwortet() const { return handler_.empty(); }

private:
    void starten() {
        connect(&takt_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || in_arbeit_.contains(modal)) return;
            Handler h = fuer_jeden_;
            if (!h) {
                if (handler_.empty()) return;
                h = std::move(handler_.front());
                handler_.pop_front();
            }
            // A handler's answer may open a box of its own (a save dialog asks before
            // it replaces a file) and wait for it. Qt fires no timer again while its
            // handler runs: started afresh, it answers that box meanwhile, and leaves
            // alone the dialogs whose handlers are still at work.
            takt_.start(5);
            in_arbeit_.append(modal);
            h(modal);
            in_arbeit_.removeOne(modal);  // compared only: the dialog may be gone by now
        });
        takt_.start(5);
    }
    std::deque<Handler> handler_;
    Handler fuer_jeden_;
    QList<QWidget *> in_arbeit_;
    QTimer takt_;
};

// `pfad` typed into a file dialog's name field, as a user would. selectFile() is no
// substitute: it leaves the field alone once the field has the focus, which it has as
// soon as the dialog's window is active (sooner or later, with the machine's load),
// and the dialog then hands over its folder instead of the file.
inline void name_eintragen(QFileDialog &dialog, const QString &pfad) {
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY2(name, "the file dialog has no name field");
    name->setText(pfad);
}

// A file dialog, answered with `pfad` in its name field, then accepted.
inline Antworten::Handler datei_waehlen(const QString &pfad) {
    return [pfad](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY2(dialog, "a file dialog was expected");
        name_eintragen(*dialog, pfad);
        if (QTest::currentTestFailed()) return;
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

inline Antworten::Handler abbrechen() {
    return [](QWidget *w) {
        QVERIFY2(qobject_cast<QFileDialog *>(w), "a file dialog was expected");
        qobject_cast<QDialog *>(w)->reject();
    };
}

// Two lists of the texts of the boxes that came up. QCOMPARE of lists of different
// lengths names only the lengths, while the box that did come up is what tells the
// fault: this names both lists whole.
#define MELDUNGEN_VERGLEICHEN(ist, soll)                                                                     \
    do {                                                                                                     \
        const QStringList ist_ = (ist), soll_ = (soll);                                                      \
        QVERIFY2(ist_ == soll_,                                                                              \
                 qPrintable(QStringLiteral("shown: [%1], expected: [%2]")                                    \
                                .arg(ist_.join(QStringLiteral(" | ")), soll_.join(QStringLiteral(" | "))))); \
    } while (false)

struct Box {
    QString titel, text;
    QMessageBox::Icon symbol = QMessageBox::NoIcon;
    QList<QAbstractButton *> knoepfe;
};

// A message box: noted in `box`, then answered with `antwort`.
inline Antworten::Handler box_lesen(Box &box, QMessageBox::StandardButton antwort) {
    return [&box, antwort](QWidget *w) {
        auto *m = qobject_cast<QMessageBox *>(w);
        QVERIFY2(m, "a message box was expected");
        box = {m->windowTitle(), m->text(), m->icon(), m->buttons()};
        m->button(antwort)->click();
    };
}

// Runs `zeigen`, which opens a modal dialog, and hands the dialog to `ansehen` once it
// is up. A dialog that `ansehen` leaves open is rejected afterwards; no dialog at all
// fails the test.
inline void im_dialog(const std::function<void()> &zeigen, const std::function<void(QDialog &)> &ansehen) {
    bool gesehen = false;
    Antworten antworten({[&](QWidget *w) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog) return;
        gesehen = true;
        ansehen(*dialog);
        if (dialog->isVisible()) dialog->reject();
    }});
    zeigen();
    QVERIFY2(gesehen, "no dialog came up");
}
