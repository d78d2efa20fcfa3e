#!/usr/bin/env bash
# The Windows suites' summary line (zusammenfassung.awk) against small CTest logs whose
# counts are known: a failed suite must never vanish from it. Run by windows_pruefen.sh
# before the suites:  zusammenfassung_pruefen.sh
set -euo pipefail
hier=$(cd "$(dirname "$0")" && pwd)
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

# One suite's entry in the log: suite NAME VERDICT OUTPUT-LINES..., VERDICT as CTest writes it.
suite() {
    local name=$1 urteil=$2
    shift 2
    printf -- '----------------------------------------------------------\n'
    printf '1/3 Testing: %s\n1/3 Test: %s\nOutput:\n' "$name" "$name"
    printf -- '----------------------------------------------------------\n'
    printf '%s\n' "$@"
    printf '<end of output>\nTest time =   1.00 sec\n'
    printf -- '----------------------------------------------------------\n'
    printf '%s\n' "$urteil"
}
# The logs, one suite each.
ganz() {
    suite test_ganz "Test Passed." "PASS   : T::a()" "SKIP   : T::b() nur unter Windows" "PASS   : T::c()" \
        "Totals: 2 passed, 0 failed, 1 skipped, 0 blacklisted, 5ms"
}
fall_scheitert() {
    suite test_fall "Test Failed." "PASS   : T::a()" "FAIL!  : T::b() Compared values are not the same" \
        "Totals: 1 passed, 1 failed, 0 skipped, 0 blacklisted, 5ms"
}
ohne_qt_test() { suite schichten_pruefung "Test Passed." "-- the include check: 3 findings, as expected"; }
stirbt_vorher() { suite test_stirbt "Test Failed." "wine: Unhandled page fault on read access"; }
stirbt_mitten() { suite test_mitten "Test Failed.  Reason: SegFault" "PASS   : T::a()" "PASS   : T::b()"; }
endet_falsch() {
    suite test_ende "Test Failed." "PASS   : T::a()" "Totals: 1 passed, 0 failed, 0 skipped, 0 blacklisted, 5ms"
}

fehler=0
pruefen() {  # pruefen WHAT EXPECTED LOG...
    local was=$1 erwartet=$2 ergebnis
    shift 2
    : >"$arbeit/log"
    for teil in "$@"; do
        "$teil" >>"$arbeit/log"
    done
    ergebnis=$(awk -f "$hier/zusammenfassung.awk" "$arbeit/log")
    if [ "$ergebnis" != "Windows suites under wine: $erwartet" ]; then
        echo "summary check, $was: \"$ergebnis\", expected \"$erwartet\"" >&2
        fehler=1
    fi
}
pruefen "all passed" "1 suites, 2 cases passed, 0 failed, 1 skipped" ganz
pruefen "a case failed" "2 suites, 3 cases passed, 1 failed, 1 skipped" ganz fall_scheitert
pruefen "a suite died before its first case" \
    "2 suites, 2 cases passed, 1 failed, 1 skipped (1 of them failed without Qt Test's totals)" ganz stirbt_vorher
pruefen "a suite died after two cases" \
    "2 suites, 4 cases passed, 1 failed, 1 skipped (1 of them failed without Qt Test's totals)" ganz stirbt_mitten
pruefen "a passing suite that is no Qt Test program" "2 suites, 2 cases passed, 0 failed, 1 skipped" ganz ohne_qt_test
pruefen "a suite failed after its totals" "2 suites, 3 cases passed, 1 failed, 1 skipped" ganz endet_falsch
[ $fehler -eq 0 ] && echo "summary line: 6 kinds of log counted as expected"
exit $fehler
