/*
 * One filter object, a child of the window, serves the push buttons that exist at the call and
 * turns their Return or Enter into a click.
 */
#include "window/eingabetaste.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class Eingabetaste : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *ziel, QEvent *ereignis) override {
        if (ereignis->type() != QEvent::KeyPress) return false;
        auto *taste = static_cast<QKeyEvent *>(ereignis);
        if (taste->key() != Qt::Key_Return && taste->key() != Qt::Key_Enter) return false;
        // Keypad Enter carries KeypadModifier, so that one is ignored; a held key clicks once, as
        // its repeats are passed on.
        if ((taste->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || taste->isAutoRepeat()) return false;
        auto *knopf = qobject_cast<QPushButton *>(ziel);
        if (!knopf || !knopf->isEnabled() || !knopf->hasFocus()) return false;
        knopf->click();
        return true;
    }
};

}  // namespace

void eingabetaste_drueckt_knoepfe(QWidget &fenster) {
    auto *filter = new Eingabetaste(&fenster);
    for (QPushButton *knopf : fenster.findChildren<QPushButton *>()) knopf->installEventFilter(filter);
}
