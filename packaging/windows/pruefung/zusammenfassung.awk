# One line for all Windows suites, from CTest's log (Testing/Temporary/LastTest.log):
#   awk -f zusammenfassung.awk LastTest.log
# Qt Test's own totals count the cases. A suite without them counts the cases it
# reported one by one (none for a suite that is no Qt Test program); when CTest failed
# it (it died before its first case, or in one), one failed case more. A suite CTest
# failed although its totals name no failure (a crash on exit, a timeout) counts one
# failed case too, so that a failed run never reads as 0 failed.
function suite_abschliessen() {
    if (!offen)
        return
    if (!summe) {
        p += einzeln_p; s += einzeln_s; f += einzeln_f
        if (gescheitert) {
            ohne_summe++
            if (!einzeln_f)
                f++
        }
    } else if (gescheitert && !summen_f) {
        f++
    }
    offen = 0
}
/^[0-9]+\/[0-9]+ Testing: / { suite_abschliessen(); offen = 1; n++; summe = 0; summen_f = 0; gescheitert = 0
                               einzeln_p = 0; einzeln_f = 0; einzeln_s = 0; next }
/^Totals: / { summe = 1; p += $2; f += $4; s += $6; summen_f = $4; next }
/^PASS   : / { einzeln_p++ }
/^FAIL!  : / { einzeln_f++ }
/^SKIP   : / { einzeln_s++ }
/^Test (Failed|Not Run)/ { gescheitert = 1 }
END {
    suite_abschliessen()
    printf "Windows suites under wine: %d suites, %d cases passed, %d failed, %d skipped", n, p, f, s
    if (ohne_summe)
        printf " (%d of them failed without Qt Test's totals)", ohne_summe
    printf "\n"
}
