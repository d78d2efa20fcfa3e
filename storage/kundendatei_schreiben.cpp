// Saving the customer list: which way a save takes, and why. The steps and their
// order are the same on every platform; the calls behind them are the platform's
// (storage/plattform.h).
//
// A save must leave the target holding either its old content or the new one, whole,
// and must keep the file what it was: owner, group, permission bits, extended
// attributes (ACLs among them) and its hard links. It must also show the new customers
// to nobody who could not read the old file. So:
//
// 1. Replacement (the usual way). The new content goes to an unnamed file in the
//    target's folder (O_TMPFILE, mode 0600), which nobody can open and which vanishes
//    with the process if the save is killed. Once complete it gets the old file's
//    extended attributes and permission bits (never set-user-ID, set-group-ID or
//    sticky) and its owner and group, is synced, linked under a hidden name
//    (".kunden-<random>.tmp") and renamed over the target. Where the file system has no
//    O_TMPFILE the file is created under that hidden name instead, mode 0600 until it
//    is complete. A new target (none existed) ends as any new file: 0666 less the umask.
//    A kill between the link and the rename leaves the hidden file; the next save in
//    that folder removes it (never one a running save holds locked).
// 2. In place, when the replacement could not be the same file: the target has more
//    than one hard link, the user may not give a new file the target's owner or group,
//    an extended attribute cannot be set, or the file system refuses the link or the
//    rename (a bind-mounted file, a sticky folder, a file system without hard links).
//    This follows the rule of a rollback journal. Under an exclusive lock on the file:
//    a complete copy of the old content is written to an unnamed file (owner and group
//    of the target, no wider rights), synced, and only then named "<name>.sicherung"
//    beside it (another name, with a random part, where that name is someone else's),
//    and the folder is synced: a copy that is there is whole. Then set-user-ID and
//    set-group-ID are dropped, the new content is written into the target, cut to its
//    length and synced. Removing the copy is the moment the save is done; a copy the
//    user may not remove is renamed to a hidden temporary name, which no load takes for
//    a copy and the next save removes. When a step fails, the old content is put back
//    from the copy first.
//
//    When the program is killed or the machine stops half-way, the user finds the old
//    customers in "<name>.sicherung", and the file may hold a mix. The next load or
//    save of the file notices the copy (a copy exists only while a save is running,
//    which the lock tells apart): it puts the old content back into the file and
//    removes the copy, or, where the user may not write the file, loads the copy, and
//    says which in a box. The user ends with the whole old or the whole new list and
//    knows which.
//
// A load takes a shared lock and a save in place an exclusive one, so that a load
// waits for a save to end and two saves run one after the other; a lock that is not
// given within a few seconds ends the command with a message, having changed nothing.
//
// In a folder every user may write to (sticky, as /tmp), a link is followed only when
// it belongs to the user or the folder's owner, and a file of anyone else is not
// written ("Dateizugriff verweigert"): the kernel's rules for such folders, applied
// whatever the machine's settings say.
#include "storage/einouterror.h"
#include "storage/kundenbytes.h"
#include "storage/kundendatei.h"
#include "storage/plattform.h"
#include "storage/zuruecknehmen.h"

namespace {

// Way 2: the file stays the same file.
void an_ort_und_stelle_schreiben(const plattform::Ziel &z, std::span<const char> inhalt, Hinweis *hinweis) {
    auto d = plattform::zum_schreiben_oeffnen(z);
    if (!d) throw EInOutError(zugriff_verweigert);
    plattform::sperren(*d, plattform::Sperre::exklusiv);
    // A save killed since the check before: put right under this lock.
    if (kopie_suchen(z, *d, hinweis)) {
        d.reset();
        unterbrochenes_speichern_zuruecknehmen(z, Anlass::speichern, hinweis);
        d = plattform::zum_schreiben_oeffnen(z);
        if (!d) throw EInOutError(zugriff_verweigert);
        plattform::sperren(*d, plattform::Sperre::exklusiv);
    }

    plattform::Anlage kopie = plattform::kopie_anlegen(z, *d);
    inhalt_kopieren(*d, kopie.datei);
    // Named only now, complete and synced; the folder is synced too, so that a power
    // cut during the write in place cannot leave neither old nor new content.
    plattform::kopie_benennen(z, kopie);

    try {
        plattform::besondere_rechte_ablegen(*d);
        plattform::an_den_anfang(*d);
        plattform::schreiben(*d, inhalt);
        plattform::kuerzen(*d, inhalt.size());
        plattform::syncen(*d);
        plattform::kopie_entfernen(z, kopie);
    } catch (...) {
        // Put the old content back. Where even that fails, the copy stays, and the
        // next load or save puts it back.
        try {
            inhalt_kopieren(kopie.datei, *d, laenge_vor_der_marke(kopie));
            plattform::kopie_entfernen(z, kopie);
        } catch (const EInOutError &) {
        }
        throw;
    }
}

}  // namespace

void kundendatei_schreiben(const std::string &pfad, const KundenListe &liste, Hinweis *hinweis) {
    const plattform::Ziel z = plattform::ziel_finden(pfad, plattform::Zweck::speichern);
    const auto inhalt = bytes_der_liste(liste);
    if (!z.vorhanden) {
        plattform::neu_anlegen(z, inhalt);
        plattform::reste_entfernen(z);
        return;
    }
    plattform::Datei alt = plattform::zum_speichern_oeffnen(z);
    // A save in place of this file that is running ends first; one that was
    // interrupted is put right before anything else is written.
    plattform::sperren(alt, plattform::Sperre::geteilt);
    if (kopie_suchen(z, alt, hinweis)) {
        plattform::sperren(alt, plattform::Sperre::keine);
        if (!unterbrochenes_speichern_zuruecknehmen(z, Anlass::speichern, hinweis))
            throw EInOutError(zugriff_verweigert);
        plattform::sperren(alt, plattform::Sperre::geteilt);
    }
    if (plattform::ersetzen(z, alt, inhalt) == plattform::Weg::an_ort_und_stelle) {
        plattform::sperren(alt, plattform::Sperre::keine);
        an_ort_und_stelle_schreiben(z, inhalt, hinweis);
    }
    plattform::reste_entfernen(z);
    if (hinweis && !hinweis->empty()) melden(hinweis, text_danach_gespeichert());
}
