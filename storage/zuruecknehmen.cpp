#include "storage/zuruecknehmen.h"

#include <vector>

#include "storage/einouterror.h"

void melden(Hinweis *hinweis, const std::string &text) {
    if (!hinweis) return;
    if (!hinweis->empty()) *hinweis += "\n\n";
    *hinweis += text;
}

std::uint64_t inhalt_kopieren(const plattform::Datei &von, const plattform::Datei &nach) {
    plattform::an_den_anfang(von);
    plattform::an_den_anfang(nach);
    std::vector<char> puffer(std::size_t{1} << 20);
    std::uint64_t gesamt = 0;
    for (;;) {
        // Read to the end rather than trust a size asked before.
        const std::size_t n = plattform::lesen(von, puffer.data(), puffer.size());
        plattform::schreiben(nach, {puffer.data(), n});
        gesamt += n;
        if (n < puffer.size()) break;
    }
    plattform::kuerzen(nach, gesamt);
    plattform::syncen(nach);
    return gesamt;
}

namespace {

std::string anfang(const plattform::Ziel &z) {
    return "Das letzte Speichern in die Datei „" + z.pfad +
           "“ wurde unterbrochen, bevor es fertig war (etwa weil das Programm beendet oder der Rechner "
           "ausgeschaltet wurde).";
}

}  // namespace

bool unterbrochenes_speichern_zuruecknehmen(const plattform::Ziel &z, Anlass anlass, Hinweis *hinweis) {
    auto d = plattform::zum_schreiben_oeffnen(z);
    if (!d) return false;
    plattform::sperren(*d, plattform::Sperre::exklusiv);
    auto kopie = plattform::kopie_finden(z, *d);
    if (!kopie) return true;  // put right meanwhile, by another copy of the program
    const std::string name = kopie->name;
    inhalt_kopieren(kopie->datei, *d);
    bool entfernt = true;
    try {
        plattform::kopie_entfernen(z, *kopie);
    } catch (const EInOutError &) {
        // A save must not go on beside a copy that would undo it the next time. A load
        // may: the file holds the copy's content now, whole.
        if (anlass == Anlass::speichern) throw;
        entfernt = false;
    }
    melden(hinweis,
           anfang(z) + " Die Datei ist aus der Sicherungskopie „" + name +
               "“ wiederhergestellt worden, die jenes Speichern angelegt hatte" +
               (anlass == Anlass::laden ? ": Geladen sind die Kunden, die sie vor jenem Speichern enthielt. Was jenes "
                                          "Speichern schreiben sollte, ist nicht darin."
                                        : ", und enthielt wieder die Kunden von vor jenem Speichern.") +
               (entfernt ? ""
                         : " Die Sicherungskopie konnte nicht entfernt werden, weil Sie im Ordner "
                           "nichts löschen dürfen; sie enthält dasselbe wie die Datei."));
    return true;
}

std::string text_kopie_geladen(const plattform::Ziel &z, const std::string &kopie) {
    return anfang(z) +
           " Die Datei selbst kann nur zum Teil neue Kunden enthalten. Geladen sind deshalb die Kunden "
           "aus der Sicherungskopie „" +
           kopie +
           "“ neben ihr, also der Stand vor jenem Speichern. Die Datei und die Kopie sind unverändert "
           "geblieben, weil Sie die Datei nicht beschreiben dürfen.";
}

std::string text_veraltete_kopie(const plattform::Ziel &z, const std::string &kopie) {
    return "Neben der Datei „" + z.pfad + "“ liegt die Sicherungskopie „" + kopie +
           "“ eines früheren Speicherns, das unterbrochen wurde. Die Datei ist seitdem neu gespeichert worden; "
           "die Kopie ist deshalb nicht zurückgespielt worden und unverändert geblieben. Geladen ist die Datei, "
           "wie sie jetzt ist.";
}

std::string text_danach_gespeichert() { return "Danach ist die Liste wie gewünscht vollständig gespeichert worden."; }
