/*
 * Widens controls in place to their size hints and never narrows one, so repeating a call with
 * unchanged hints moves nothing.
 */
#include "window/beschriftung.h"

#include <QLabel>
#include <QPushButton>

void beschriftungen_einpassen(QWidget &bereich) {
    for (QLabel *label : bereich.findChildren<QLabel *>()) {
        QRect platz = label->geometry();
        const int noetig = label->sizeHint().width();
        if (noetig <= platz.width()) continue;
        platz.setWidth(noetig);
        const QWidget *feld = label->buddy();
        // Positions compare only under a common parent. With the field at x 100, the label's last
        // pixel becomes 94, leaving 95 to 99 free.
        if (feld && feld->parentWidget() == label->parentWidget() && label->x() < feld->x() &&
            platz.right() + 1 + beschriftungsabstand > feld->x())
            platz.moveRight(feld->x() - 1 - beschriftungsabstand);
        label->setGeometry(platz);
    }
}

void knoepfe_einpassen(QWidget &bereich) {
    for (QPushButton *knopf : bereich.findChildren<QPushButton *>()) {
        QRect platz = knopf->geometry();
        // The style's size for the text: its margins and frame around it.
        const int noetig = knopf->sizeHint().width();
        if (noetig <= platz.width()) continue;
        const QWidget *eltern = knopf->parentWidget();
        const int rand = eltern->minimumWidth() > 0 ? eltern->minimumWidth() : eltern->width();
        // Taken before setWidth shifts it: with rand 200, a button over 150 to 189 that needs 60
        // would end at 209, so it gets 130 to 189.
        const int rechts = platz.right();
        platz.setWidth(noetig);
        if (platz.right() >= rand) platz.moveRight(rechts);
        knopf->setGeometry(platz);
    }
}
