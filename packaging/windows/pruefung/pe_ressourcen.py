#!/usr/bin/env python3
"""What a Windows program carries in its resources, for the installer checks:
  pe_ressourcen.py PROGRAM.exe manifest       the application manifest (resource 24/1)
  pe_ressourcen.py PROGRAM.exe symbolgroessen the pixel sizes of its first icon group
Own code, because none of the Windows tools the build installs reads resources (objdump
dumps the section only as bytes)."""
import struct
import sys

RT_GROUP_ICON = 14
RT_MANIFEST = 24


def ressourcen(pfad):
    """Every resource as {(type, id or name): bytes}, in its first language."""
    daten = open(pfad, 'rb').read()
    pe = struct.unpack_from('<I', daten, 0x3C)[0]
    if daten[pe:pe + 4] != b'PE\0\0':
        sys.exit(f'{pfad}: no PE file')
    abschnitte, = struct.unpack_from('<H', daten, pe + 6)
    optional_groesse, = struct.unpack_from('<H', daten, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from('<H', daten, optional)
    verzeichnisse = optional + (112 if magic == 0x20B else 96)
    wurzel_rva, _ = struct.unpack_from('<II', daten, verzeichnisse + 2 * 8)
    if wurzel_rva == 0:
        return {}
    tabelle = optional + optional_groesse
    bereiche = []
    for i in range(abschnitte):
        virt_groesse, virt, roh_groesse, roh = struct.unpack_from('<IIII', daten, tabelle + 40 * i + 8)
        bereiche.append((virt, max(virt_groesse, roh_groesse), roh))

    def ab(rva):
        for virt, groesse, roh in bereiche:
            if virt <= rva < virt + groesse:
                return rva - virt + roh
        sys.exit(f'{pfad}: address {rva:#x} outside every section')

    wurzel = ab(wurzel_rva)

    def eintraege(verzeichnis):
        benannt, nummern = struct.unpack_from('<HH', daten, wurzel + verzeichnis + 12)
        for i in range(benannt + nummern):
            name, ziel = struct.unpack_from('<II', daten, wurzel + verzeichnis + 16 + 8 * i)
            yield name, ziel

    def name(wert):
        # The high bit marks a name (a counted UTF-16 string in the section) in place of a number.
        if not wert & 0x80000000:
            return wert
        stelle = wurzel + (wert & 0x7FFFFFFF)
        laenge, = struct.unpack_from('<H', daten, stelle)
        return daten[stelle + 2:stelle + 2 + 2 * laenge].decode('utf-16-le')

    gefunden = {}
    for typ, typ_ziel in eintraege(0):
        for nummer, nummer_ziel in eintraege(typ_ziel & 0x7FFFFFFF):
            for _, sprach_ziel in eintraege(nummer_ziel & 0x7FFFFFFF):
                rva, groesse = struct.unpack_from('<II', daten, wurzel + sprach_ziel)
                gefunden.setdefault((name(typ), name(nummer)), daten[ab(rva):ab(rva) + groesse])
    return gefunden


def main():
    pfad, was = sys.argv[1], sys.argv[2]
    alle = ressourcen(pfad)
    if was == 'manifest':
        if (RT_MANIFEST, 1) not in alle:
            sys.exit(f'{pfad}: no application manifest')
        # Resource compilers pad the data with zero bytes.
        sys.stdout.write(alle[(RT_MANIFEST, 1)].rstrip(b'\0').decode('utf-8'))
    elif was == 'symbolgroessen':
        gruppen = [k for k in alle if k[0] == RT_GROUP_ICON]
        if not gruppen:
            sys.exit(f'{pfad}: no icon')
        gruppe = alle[gruppen[0]]
        anzahl, = struct.unpack_from('<H', gruppe, 4)
        # A width byte of 0 stands for 256.
        groessen = sorted({gruppe[6 + 14 * i] or 256 for i in range(anzahl)})
        print(' '.join(map(str, groessen)))
    else:
        sys.exit(f'usage: {sys.argv[0]} PROGRAM.exe manifest|symbolgroessen')


main()
