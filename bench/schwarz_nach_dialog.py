#!/usr/bin/env python3
"""Black frames in the window right after the "Laden" dialog closes.

Each round starts a fresh program on a virtual X server under a window manager,
clicks "Laden", types the file's full name into the dialog and presses Return; from
then on, for a while, it samples the server's screen as fast as it can and measures
the share of pure black pixels in the window's client area. A frame the window
manager or the program shows for a moment is caught here where one screenshot would
miss it: the server keeps its screen in a file (Xvfb -fbdir), read straight from
memory without a round trip through the X connection. After a pause the round loads
the file again, over the list (--laden). A busy machine, where the window manager
takes the dialog away only some time after the program has hidden it, is made by
stopping the window manager for a while from Return (--wm-verzoegerung).

    bench/schwarz_nach_dialog.py KUNDEN FILE [--runden 5] [--wm icewm|openbox|none] [--laden 2]
        [--wm-verzoegerung MS]

KUNDEN is the program, FILE a customer file, large enough that its load holds the
program's thread for a second or more. Needs Xvfb, xdotool and the window manager.
"""
import argparse
import mmap
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

from von_aussen import bis_still, fenster_finden, knopf_klicken, xdo, xvfb_starten

SCHWARZ = 0.5  # a sample counts as a black frame from this share of the client area
DAUER = 1.5  # seconds sampled after Return
NACHLAUF = 0.05  # the window manager's and the program's time to answer, once it runs


class Bildschirm:
    """The server's screen 0 as Xvfb keeps it in its frame buffer file (XWD layout)."""

    def __init__(self, ordner):
        with open(os.path.join(ordner, "Xvfb_screen0"), "rb") as f:
            self.speicher = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        kopf = struct.unpack(">25I", self.speicher[:100])
        if kopf[11] != 32:
            raise RuntimeError(f"{kopf[11]} bits per pixel, expected 32")
        self.anfang = kopf[0] + kopf[19] * 12  # header, then one 12-byte entry per colour
        self.zeile = kopf[12]

    def schwarzanteil(self, x, y, breite, hoehe):
        """Share of pure black pixels in the rectangle, as the screen holds it now."""
        links = self.anfang + y * self.zeile + 4 * x
        zeilen = [self.speicher[links + j * self.zeile : links + j * self.zeile + 4 * breite] for j in range(hoehe)]
        bild = b"".join(zeilen)
        # A pixel is black when its three colour bytes are zero: or them together as
        # big integers, one byte per pixel, and count the zero bytes.
        farbe = 0
        for kanal in range(3):
            farbe |= int.from_bytes(bild[kanal::4], "big")
        return farbe.to_bytes(breite * hoehe, "big").count(0) / (breite * hoehe)


def runde(kunden, datei, env, bildschirm, pause, laden, wm, verzoegerung):
    programm = subprocess.Popen([kunden], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        fenster = fenster_finden("Tabrino", env)
        time.sleep(pause)
        lage = dict(z.split("=") for z in xdo("getwindowgeometry", "--shell", fenster, env=env).split())
        rechteck = int(lage["X"]), int(lage["Y"]), int(lage["WIDTH"]), int(lage["HEIGHT"])
        ergebnisse = []
        for _ in range(laden):
            if ergebnisse:
                time.sleep(pause)
            knopf_klicken(fenster, 568, 208, env)  # Button5, "Laden"
            time.sleep(1)  # the dialog up, its name field with the focus
            xdo("type", "--delay", "0", datei, env=env)
            time.sleep(0.3)
            vorher = bildschirm.schwarzanteil(*rechteck)
            if wm and verzoegerung:
                wm.send_signal(signal.SIGSTOP)
            xdo("key", "Return", env=env)
            anfang = time.monotonic()
            proben = []
            angehalten = bool(wm and verzoegerung)
            while (jetzt := time.monotonic()) - anfang < DAUER:
                if angehalten and jetzt - anfang >= verzoegerung:
                    wm.send_signal(signal.SIGCONT)
                    angehalten = False
                proben.append((jetzt - anfang, bildschirm.schwarzanteil(*rechteck)))
            bis_still(programm.pid, anfang)
            ergebnisse.append((vorher, proben))
        return ergebnisse
    finally:
        programm.terminate()
        programm.wait()


def auswerten(proben):
    """Black stretches: (from, to, largest share) for each run of black samples."""
    strecken, offen = [], None
    for t, anteil in proben:
        if anteil >= SCHWARZ:
            offen = [t, t, anteil] if offen is None else [offen[0], t, max(offen[2], anteil)]
        elif offen is not None:
            strecken.append(tuple(offen))
            offen = None
    if offen is not None:
        strecken.append(tuple(offen))
    return strecken


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("kunden")
    p.add_argument("datei")
    p.add_argument("--runden", type=int, default=5)
    p.add_argument("--wm", choices=["icewm", "openbox", "none"], default="icewm")
    p.add_argument("--pause", type=float, default=2.0, help="seconds before each click on \"Laden\"")
    p.add_argument(
        "--wm-verzoegerung",
        type=float,
        default=0,
        metavar="MS",
        help="the window manager stopped (SIGSTOP) from Return for this long, as on a busy machine",
    )
    p.add_argument("--laden", type=int, default=2, help="loads in each round, the later ones over the list")
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as ordner:
        xvfb, anzeige = xvfb_starten("-fbdir", ordner)
        env = dict(os.environ, DISPLAY=anzeige, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        wm = None
        try:
            if a.wm != "none":
                wm = subprocess.Popen([a.wm], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1)
            bildschirm = Bildschirm(ordner)
            datei, verzoegerung = os.path.abspath(a.datei), a.wm_verzoegerung / 1000
            runden = [runde(a.kunden, datei, env, bildschirm, a.pause, a.laden, wm, verzoegerung) for _ in range(a.runden)]
        finally:
            if wm:
                wm.send_signal(signal.SIGCONT)  # a stopped process does not take SIGTERM
                wm.terminate()
                wm.wait()
            xvfb.terminate()
            xvfb.wait()
    schwarze, laeufe = 0, 0
    for i, ergebnisse in enumerate(runden, 1):
        for j, (vorher, proben) in enumerate(ergebnisse, 1):
            strecken = auswerten(proben)
            # While the window manager is stopped, its frame of the dialog stays black:
            # a fault is black beyond the time it needs, once running, to take it away.
            schwarze += any(bis >= a.wm_verzoegerung / 1000 + NACHLAUF for _, bis, _ in strecken)
            laeufe += 1
            beschreibung = ", ".join(f"{von * 1000:.0f}-{bis * 1000:.0f} ms at most {m:.0%}" for von, bis, m in strecken)
            print(
                f"round {i}, load {j}: {len(proben)} samples in {DAUER} s, black before Return {vorher:.0%},"
                f" black frames: {beschreibung or 'none'}"
            )
    verzoegert = f", stopped {a.wm_verzoegerung:.0f} ms from Return" if a.wm_verzoegerung else ""
    print(
        f"{schwarze} of {laeufe} loads black (>= {SCHWARZ:.0%} of the window) beyond the window manager's turn,"
        f" under {a.wm}{verzoegert}"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
