/*
 * Restores a file from the copy an interrupted save left beside it, and words what the user is
 * told. The path runs through unterbrochenes_speichern_zuruecknehmen: open the target for writing,
 * lock it exclusively, look for a copy, write its old content back, and only then remove the copy.
 * Because the content is synced before the removal, an interruption in between leaves the copy
 * there to start from again. Messages gather in the caller's Hinweis, which may be null.
 */
#include "storage/zuruecknehmen.h"

#include <vector>

#include "storage/einouterror.h"

void melden(Hinweis *hinweis, const std::string &text) {
    if (!hinweis) return;
    if (!hinweis->empty()) *hinweis += "\n\n";
    *hinweis += text;
}

std::uint64_t inhalt_kopieren(const plattform::Datei &von, const plattform::Datei &nach,
                              std::optional<std::uint64_t> hoechstens) {
    // Both handles may have been read or written before, and the transfers go on from the current
    // position.
    plattform::an_den_anfang(von);
    plattform::an_den_anfang(nach);
    std::vector<char> puffer(std::size_t{1} << 20);
    std::uint64_t gesamt = 0;
    for (;;) {
        // Read to the end rather than trust a size asked before.
        std::size_t stueck = puffer.size();
        // Asks only for what is left before the limit. gesamt cannot pass hoechstens, so the
        // subtraction does not wrap. With a limit of 2,621,440 bytes the blocks are 1,048,576,
        // 1,048,576 and 524,288, and a fourth of 0 ends the loop.
        if (hoechstens && *hoechstens - gesamt < stueck) stueck = static_cast<std::size_t>(*hoechstens - gesamt);
        const std::size_t n = plattform::lesen(von, puffer.data(), stueck);
        plattform::schreiben(nach, {puffer.data(), n});
        gesamt += n;
        // A block shorter than asked for is taken as the end of the file. The test for 0 is needed
        // once the limit is reached: stueck is then 0 too, and n < stueck would not hold.
        if (n < stueck || n == 0) break;
    }
    // A copy that ends before its mark says is no whole copy.
    if (hoechstens && gesamt != *hoechstens) throw EInOutError(hinter_dateiende);
    // Cuts off what remains of a longer former content, and does so before the sync so that the
    // new length is made durable with the bytes.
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

std::string text_kopie_veraltet(const plattform::Ziel &z, const std::string &kopie) {
    return "Neben der Datei „" + z.pfad + "“ liegt die Sicherungskopie „" + kopie +
           "“ eines früheren, unterbrochenen Speicherns. Die Datei ist seither ersetzt worden, deshalb ist die "
           "Kopie nicht zurückgespielt worden: Sie enthält einen älteren Stand. Die Kopie ist unverändert "
           "geblieben.";
}

}  // namespace

std::optional<plattform::Anlage> kopie_suchen(const plattform::Ziel &z, const plattform::Datei &ziel,
                                              Hinweis *hinweis) {
    auto kopie = plattform::kopie_finden(z, ziel);
    // Finding no copy and finding a current one are both passed on as they are; only a stale one
    // is turned into "none".
    if (!kopie || !kopie->veraltet) return kopie;
    const std::string text = text_kopie_veraltet(z, kopie->name);
    // Load and save may search more than once with the same hinweis, so the text is added only if
    // it is not in there yet.
    if (hinweis && hinweis->find(text) == std::string::npos) melden(hinweis, text);
    return std::nullopt;
}

bool unterbrochenes_speichern_zuruecknehmen(const plattform::Ziel &z, Anlass anlass, Hinweis *hinweis) {
    auto d = plattform::zum_schreiben_oeffnen(z);
    if (!d) return false;
    // The lock comes before the search, so that a copy found here is not one another cooperating
    // program is just restoring or removing.
    plattform::sperren(*d, plattform::Sperre::exklusiv);
    auto kopie = kopie_suchen(z, *d, hinweis);
    if (!kopie) return true;  // put right meanwhile, by another copy of the program
    const std::string name = kopie->name;
    // If this throws, the copy has not been touched and a later attempt can use it. Without a mark
    // the limit is empty and the whole copy is taken.
    inhalt_kopieren(kopie->datei, *d, laenge_vor_der_marke(*kopie));
    bool entfernt = true;
    try {
        plattform::kopie_entfernen(z, *kopie);
    } catch (const EInOutError &) {
        // A save must not go on beside a copy that would undo it the next time. A load
        // may: the file holds the copy's content now, whole.
        if (anlass == Anlass::speichern) throw;
        entfernt = false;
    }
    // Told last, since the wording depends on the occasion and on whether the copy could be
    // removed.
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

// Fits the case where the function above returned false: nothing was written, so the text says
// both files are unchanged.
std::string text_kopie_geladen(const plattform::Ziel &z, const std::string &kopie) {
    return anfang(z) +
           " Die Datei selbst kann nur zum Teil neue Kunden enthalten. Geladen sind deshalb die Kunden "
           "aus der Sicherungskopie „" +
           kopie +
           "“ neben ihr, also der Stand vor jenem Speichern. Die Datei und die Kopie sind unverändert "
           "geblieben, weil Sie die Datei nicht beschreiben dürfen.";
}

std::string text_danach_gespeichert() { return "Danach ist die Liste wie gewünscht vollständig gespeichert worden."; }
