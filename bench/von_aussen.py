#!/usr/bin/env python3
"""Kunden measured from outside, as a user meets it.

Each round starts a fresh program on a virtual X server (Xvfb, optionally under a
window manager), waits six seconds, clicks "Laden", types the file's full name into
the dialog and presses Return; then, each after six seconds more, "Sortieren" and
"Laden" of the same file again over the list. A step lasts from the click (for
"Laden": from Return) until the program's one thread has used no processor time for
100 ms. Beside them, in the same round and each in a fresh program after six seconds,
the benchmark's own limits: read() of the file into a fresh buffer and one memcpy of
the loaded list. A screenshot 0.1 s after Return tells how much of the window is
still black then.

    bench/von_aussen.py KUNDEN KUNDEN_BENCH FILE [--runden 3] [--wm openbox|icewm]

KUNDEN is the program, KUNDEN_BENCH the benchmark (for the limits), FILE a customer
file. Needs Xvfb, xdotool and ImageMagick's import.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

PAUSE = 6.0
STILL = 0.1  # idle once the thread has used no processor time this long


def cpu_zeit(pid):
    """Processor time of the program's main thread, in clock ticks."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        felder = f.read().rsplit(")", 1)[1].split()
    return int(felder[11]) + int(felder[12])  # utime, stime


def bis_still(pid, anfang):
    """Seconds from `anfang` until the thread last used processor time before a quiet
    stretch of STILL seconds."""
    zuletzt_aktiv, stand = time.monotonic(), cpu_zeit(pid)
    while time.monotonic() - zuletzt_aktiv < STILL:
        time.sleep(0.005)
        jetzt = cpu_zeit(pid)
        if jetzt != stand:
            stand, zuletzt_aktiv = jetzt, time.monotonic()
    return zuletzt_aktiv - anfang


def xdo(*argumente, env):
    return subprocess.run(["xdotool", *argumente], env=env, check=True, capture_output=True, text=True).stdout


def fenster_finden(name, env, frist=20):
    ende = time.monotonic() + frist
    while time.monotonic() < ende:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[-1]
        time.sleep(0.05)
    raise RuntimeError(f"no window {name!r}")


def bildschirmfoto(fenster, env):
    """The screen where the window lies, as it is now (PPM)."""
    lage = dict(z.split("=") for z in xdo("getwindowgeometry", "--shell", fenster, env=env).split())
    ausschnitt = f"{lage['WIDTH']}x{lage['HEIGHT']}+{lage['X']}+{lage['Y']}"
    return subprocess.run(["import", "-window", "root", "-crop", ausschnitt, "ppm:-"], env=env, capture_output=True,
                          check=True).stdout


def schwarzanteil(bild):
    """Share of pure black pixels in a PPM picture."""
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    teile = bild.split(maxsplit=4)
    breite, hoehe, daten = int(teile[1]), int(teile[2]), teile[4]
    pixel = breite * hoehe
    schwarz = sum(1 for i in range(0, 3 * pixel, 3) if daten[i] == 0 and daten[i + 1] == 0 and daten[i + 2] == 0)
    return schwarz / pixel


def knopf_klicken(fenster, x, y, env):
    xdo("mousemove", "--window", fenster, str(x), str(y), env=env)
    xdo("click", "1", env=env)


def grenze(bench, was, datei, env):
    time.sleep(PAUSE)
    r = subprocess.run([bench, "--kaltkind", was, datei, "0"], env=env, capture_output=True, text=True, check=True)
    return float(r.stdout.split()[0])


def runde(kunden, bench, datei, env):
    programm = subprocess.Popen([kunden], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        fenster = fenster_finden("Tabrino", env)
        time.sleep(PAUSE)
        ergebnis = {}
        for schritt in ("Laden", "Sortieren", "Laden nochmal"):
            if schritt == "Sortieren":
                knopf_klicken(fenster, 568, 80, env)  # Button2, its centre in the client area
                ergebnis[schritt] = bis_still(programm.pid, time.monotonic())
            else:
                knopf_klicken(fenster, 568, 208, env)  # Button5
                time.sleep(1)  # the dialog up, its name field with the focus
                xdo("type", "--delay", "0", datei, env=env)
                time.sleep(0.3)
                xdo("key", "Return", env=env)
                anfang = time.monotonic()
                time.sleep(max(0.0, 0.1 - (time.monotonic() - anfang)))
                bild = bildschirmfoto(fenster, env)
                ergebnis[schritt] = bis_still(programm.pid, anfang)
                ergebnis[schritt + ", schwarz nach 0,1 s"] = schwarzanteil(bild)
            time.sleep(PAUSE)
        ergebnis["read()"] = grenze(bench, "lesen", datei, env)
        ergebnis["memcpy"] = grenze(bench, "kopieren", datei, env)
        return ergebnis
    finally:
        programm.terminate()
        programm.wait()


def xvfb_starten(*argumente):
    """A virtual X server on a display number it picks free itself (-displayfd), and
    that display, once the server is ready: a number taken from the process id may be
    in use by another server already."""
    lesen, schreiben = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(schreiben), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             *argumente], pass_fds=[schreiben], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(schreiben)
    nummer = b""
    while not nummer.endswith(b"\n"):
        stueck = os.read(lesen, 16)
        if not stueck:
            os.close(lesen)
            xvfb.wait()
            sys.exit("Xvfb did not start")
        nummer += stueck
    os.close(lesen)
    return xvfb, ":" + nummer.decode().strip()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("kunden")
    p.add_argument("bench")
    p.add_argument("datei")
    p.add_argument("--runden", type=int, default=3)
    p.add_argument("--wm", choices=["openbox", "icewm"])
    a = p.parse_args()
    xvfb, anzeige = xvfb_starten()
    env = dict(os.environ, DISPLAY=anzeige, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    wm = None
    try:
        if a.wm:
            wm = subprocess.Popen([a.wm], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        runden = [runde(a.kunden, a.bench, os.path.abspath(a.datei), env) for _ in range(a.runden)]
    finally:
        if wm:
            wm.terminate()
            wm.wait()
        xvfb.terminate()
        xvfb.wait()
    for r in runden:
        print({k: round(v, 3) for k, v in r.items()})
    median = lambda k: statistics.median(r[k] for r in runden)
    quote = lambda k, g: statistics.median(r[k] / r[g] for r in runden)
    print(f"Medians over {len(runden)} rounds{' under ' + a.wm if a.wm else ', no window manager'}:")
    for schritt, g in (("Laden", "read()"), ("Sortieren", "memcpy"), ("Laden nochmal", "read()")):
        print(f"  {schritt}: {median(schritt):.3f} s, {quote(schritt, g):.2f} x {g} ({median(g):.3f} s)")
    for schritt in ("Laden", "Laden nochmal"):
        werte = ", ".join(f"{r[schritt + ', schwarz nach 0,1 s']:.0%}" for r in runden)
        print(f"  black 0.1 s after Return, {schritt}: {werte}")


if __name__ == "__main__":
    sys.exit(main())
