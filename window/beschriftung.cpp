#include "window/beschriftung.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <limits>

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
    const QList<QPushButton *> knoepfe = bereich.findChildren<QPushButton *>();
    const auto text_breite = [](const QPushButton &k) { return k.fontMetrics().horizontalAdvance(k.text()); };
    // The least room the form leaves around a text that fits its button: a widened
    // button gets as much, so that its focus frame keeps as far from the letters as
    // the others' do. Where no text fits, the style's own size is all there is.
    int raum = std::numeric_limits<int>::max();
    for (const QPushButton *knopf : knoepfe)
        if (knopf->sizeHint().width() <= knopf->width()) raum = std::min(raum, knopf->width() - text_breite(*knopf));
    for (QPushButton *knopf : knoepfe) {
        QRect platz = knopf->geometry();
        // The style's size for the text (its margins and frame around it) at least.
        const int hinweis = knopf->sizeHint().width();
        if (hinweis <= platz.width()) continue;
        const int noetig =
            raum == std::numeric_limits<int>::max() ? hinweis : std::max(hinweis, text_breite(*knopf) + raum);
        const QWidget *eltern = knopf->parentWidget();
        const int rand = eltern->minimumWidth() > 0 ? eltern->minimumWidth() : eltern->width();
        const int rechts = platz.right();
        platz.setWidth(noetig);
        if (platz.right() >= rand) platz.moveRight(rechts);
        knopf->setGeometry(platz);
    }
}
