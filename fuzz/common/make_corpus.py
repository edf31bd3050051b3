#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/<target>/corpus/).

The input layout of each target is described at the top of its source.
Run from anywhere: python3 fuzz/common/make_corpus.py
"""

import base64
import os
import struct
import zlib

FUZZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def i32(v):
    return struct.pack("<i", v)


def cp1251(s):
    return s.encode("cp1251")


def pack(fields, records, keys=()):
    """A packed MDX array text (docs/mdx-packed-format.md)."""
    out = b"MDX1 %d %d %d\n" % (len(fields), len(records), len(keys))
    for t, name in fields:
        out += t + b"%d:" % len(name) + name + b"\n"
    for rec in records:
        for (t, _), v in zip(fields, rec):
            if v is None:
                out += b"-"
            elif t == b"i":
                out += b"i%d;" % v
            else:
                out += b"t%d:" % len(v) + v
        out += b"\n"
    for opt, kf in keys:
        out += b"k%d %d:" % (opt, len(kf)) + kf + b"\n"
    return out


def file_array(dir_, name, content):
    return pack([(b"t", b"dir"), (b"t", b"name"), (b"i", b"size"), (b"t", b"data")],
                [[dir_, name, len(content), content]])


def write(target, seeds):
    d = os.path.join(FUZZ, target, "corpus")
    os.makedirs(d, exist_ok=True)
    for old in os.listdir(d):
        os.remove(os.path.join(d, old))
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


# A 1x1 PNG.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def string_params():
    q, c = b'"', b","
    write("string_params", {
        "launch-local": q + c + b"FILE=C:/docs/a.html,file_server=reports/day.html",
        "launch-quoted-item": q + c + '"file=F:/Rolvi/html test/meas2.html"'.encode(),
        "event-text": q + c + b"DIR=(reports),FNAME=day.html",
        "quoted-values": q + c + 'DIR="(a,b)",FNAME="x ""y"".html", key = v ,Ключ=Значение'.encode(),
        "no-quoting": b"\0" + c + b"a=1,,b=2,=3,c,\"d=4\"",
        "other-chars": b"'" + b";" + b"x='a;b';y=2;'z=3'",
        "open-quote": q + c + b'a="unterminated,b=2',
        "repeated": q + c + b"FILE=1,file=2,File=3",
    })


def event_message():
    def ev(flags, text, layout=10, event=0):
        return bytes([flags]) + i32(layout) + i32(event) + text

    shown_dir = lambda n: n << 2
    write("event_message", {
        "reports-day": ev(0x01, b"DIR=(reports),FNAME=day.html"),
        "root-null": ev(0x01 | shown_dir(1), b"DIR=(null),FNAME=report.html"),
        "root-null-case": ev(0x02 | shown_dir(1), b"DIR=(NULL),FNAME=REPORT.HTML"),
        "cyrillic": ev(0x01 | shown_dir(2), b"DIR=(a/b),FNAME=" + cp1251("Отчёт.html")),
        "quoted": ev(0x01 | shown_dir(3), b'DIR="((x))",FNAME="n,ame.html"'),
        "event-622": ev(0x01, b"DIR=(reports),FNAME=day.html", event=1),
        "off": ev(0x00, b"DIR=(reports),FNAME=day.html"),
        "layout-7": ev(0x11, b"DIR=(reports),FNAME=day.html", layout=7),
        "odd-block": ev(0x21, bytes([6, 1, 1, 3, 1, 0, 2]) + i32(621) + b"DIR=(reports),FNAME=day.html"),
        "odd-text-event": ev(0x21, bytes([6, 2, 2, 2, 2, 2, 2]) + i32(621) + b"DIR=(reports),FNAME=day.html"),
        "event-raw": ev(0x81, b"DIR=(reports),FNAME=day.html", event=621),
        "short-dir": ev(0x01, b"DIR=(),FNAME=day.html"),
        "roundtrip-plain": ev(0x40, "reports/day.html".encode()),
        "roundtrip-root": ev(0x40, b"x.html"),
        "roundtrip-odd": ev(0x40, 'a,b/ c "d".html'.encode()),
        "roundtrip-deep": ev(0x40, "a/(b)/Отчёт=1.html".encode()),
    })


def server_document():
    def doc(mode, rest, status=0):
        return bytes([mode]) + i32(status) + rest

    html = (
        '<html><head><meta charset="utf-8"><style>td{border:1px solid}</style></head><body>'
        '<h1>Результаты расчёта</h1><table><tr><th>Объект</th><th>Ток</th></tr>'
        '<tr><td><a href="keylink=M-1">Ток фазы А</a></td><td>120.5</td></tr>'
        '<tr><td><a href="KeyLink=  SW-1 ">Выключатель</a></td><td>-</td></tr></table>'
        '<p><img src="data:image/png;base64,' + base64.b64encode(PNG).decode() + '"></p>'
        '</body></html>').encode()
    write("server_document", {
        "report": doc(1, html),
        "resources": doc(1, b'<img src="missing.png"><img src="qrc:/AutoUpdate"><img src="/dev/zero">'
                            b'<img src="data:,abc"><img src="data:image/png;base64,@@@">'
                            b'<link rel="stylesheet" href="x.css"><p style="font-size:400pt">x</p>'),
        "nested": doc(1, b"<div>" * 40 + b"deep" + b"</div>" * 40),
        "nul-inside": doc(1, b"<p>before</p>\0<p>after</p>"),
        "packed-ok": doc(0, file_array(b"reports", b"day.html", b"<p>ok</p>")),
        "packed-three-fields": doc(0, pack([(b"t", b"dir"), (b"t", b"name"), (b"i", b"size")],
                                           [[b"reports", b"day.html", 0]])),
        "packed-no-records": doc(0, pack([(b"t", b"dir"), (b"t", b"name"), (b"i", b"size"), (b"t", b"data")], [])),
        "packed-int-content": doc(0, pack([(b"t", b"a"), (b"t", b"b"), (b"t", b"c"), (b"i", b"data")],
                                          [[b"", b"", b"", 7]])),
        "packed-null-content": doc(0, pack([(b"t", b"a"), (b"t", b"b"), (b"t", b"c"), (b"t", b"data")],
                                           [[b"", b"", b"", None]])),
        "packed-truncated": doc(0, file_array(b"reports", b"day.html", b"<p>cut</p>")[:-7]),
        "status-3": doc(0, b"", status=3),
        "no-block": doc(2, b""),
        "link-down": doc(3, b""),
        "refused": doc(4, b""),
        "odd-block": doc(5, bytes([3, 2, 2, 1]) + i32(0) + b"text", status=1),
        "odd-status-text": doc(5, bytes([3, 2, 1, 2]) + i32(0) + file_array(b"", b"x", b"<p>x</p>"), status=1),
    })


def passport_hint():
    spec = ('<Hint><A KeyLink="k1"><Containers KeyLink="k2"><C KeyLink="k3"/></Containers></A>'
            '<B KeyLink="k4"><D><E KeyLink="k5"/></D></B></Hint>').encode()
    write("passport_hint", {
        "measurement": b"\x01" + b'<Hint><Object KeyLink="M-1"><Object KeyLink="SW-1"/></Object></Hint>',
        "containers": b"\x00" + spec,
        "second-containers": b"\x00" + b'<H><A KeyLink="a"><X/><Containers KeyLink="c"><Y KeyLink="y"/></Containers></A></H>',
        "root-only": b"\x01" + b'<Hint KeyLink="r"><A/></Hint>',
        "texts": b"\x01" + '<?xml version="1.0" encoding="UTF-8"?><!-- c --><Hint><?pi x?><A KeyLink="Ключ&amp;1"><![CDATA[<x>]]>текст</A></Hint>'.encode(),
        "namespaces": b"\x00" + b'<h:Hint xmlns:h="urn:x"><h:A KeyLink="n1" h:KeyLink="n2"/></h:Hint>',
        "entities": b"\x01" + b'<!DOCTYPE h [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><h><A KeyLink="&b;"/></h>',
        "ill-formed": b"\x00" + b'<Hint><A KeyLink="x"></Hint>',
        "deep": b"\x00" + b'<A KeyLink="d">' * 300 + b"</A>" * 300,
        "model-fails": b"\x03" + b'<Hint><A KeyLink="M-1"/></Hint>',
        "hint-fails": b"\x04" + b'<Hint/>',
        "empty-key": b"\x00" + b'<Hint><A KeyLink=""/><B KeyLink="  "/></Hint>',
        # The reading bounds: at them, one beyond, and markup inside values
        # and comments that the bounds pass must skip as the reader does.
        "attributes-at-bound": b"\x01" + attributes_hint(63),
        "attributes-beyond": b"\x00" + attributes_hint(64),
        "elements-beyond": b"\x00" + b"<Hint>" + b"<o/>" * 10000 + b"</Hint>",
        "markup-in-values": b"\x01" + b'<Hint><A KeyLink="a>b" x=\'/>\' y="--"><!-- <B KeyLink="c"/> -->'
                                      b'<![CDATA[<C KeyLink="d"/>]]><D KeyLink = \'e\'\n/></A></Hint>',
        # The reply text ends at its first NUL.
        "nul-after-hint": b"\x00" + b'<Hint><A KeyLink="x"/></Hint>\x00\x00<B KeyLink="y"/>',
    })


def attributes_hint(n):
    attrs = b"".join(b' a%d="v"' % i for i in range(n))
    return b'<Hint><A KeyLink="k"' + attrs + b"/></Hint>"


def server_request():
    def req(kind, name=b"", dir_=b"", body=b""):
        return bytes([kind, len(name)]) + name + bytes([len(dir_)]) + dir_ + body

    lite_body = pack([(b"t", b"kind"), (b"t", b"name")],
                     [[b"table", b"Fields"], [b"table", b"Tables"], [b"key", b"M-1"], [b"key", b"SW-1"]])
    calc_body = pack([(b"t", b"arg")], [[b"SrvReq_ObjectForms"], [b"M-1"]])
    write("server_request", {
        "file": req(0, b"day.html", b"reports"),
        "file-root-slash": req(0, b"reports/day.html", b"/"),
        "file-dot": req(0, b"day.html", b"./reports"),
        "file-inside-link": req(0, b"inside.html"),
        "file-outside-link": req(0, b"outside.html"),
        "file-up-link": req(0, b"secret.txt", b"up"),
        "file-dotdot": req(0, b"../secret.txt"),
        "file-absolute": req(0, b"/etc/passwd"),
        "file-nul": req(0, b"day.html\0x", b"reports"),
        "file-cp1251": req(0, cp1251("Отчёт.html"), b"reports"),
        "file-bad-byte": req(0, b"\x98.html"),
        "put": req(1, b"new.html", b"reports", b"<p>new</p>"),
        "put-up": req(1, b"x.html", b"up", b"x"),
        "put-inside-link": req(1, b"inside.html", b"", b"<p>over</p>"),
        "put-deep": req(1, b"a/b/c/d.html", b"x/y", b"z"),
        "put-model": req(1, b"model.json", b"", b"{}"),
        "rec": req(3, b"\x00", b"", b"M-1"),
        "meas": req(3, b"\x01", b"", b"locId=42"),
        "meas-bad": req(3, b"\x01", b"", b"locId=-0x7fffffff"),
        "hint": req(3, b"\x02", b"", b"M-1"),
        "lite": req(3, b"\x03", b"", lite_body),
        "calc": req(3, b"\x04", b"", calc_body),
        "calc-unknown": req(3, b"\x04", b"", pack([(b"t", b"arg")], [[b"NoSuchCalc"]])),
        "packet-raw-name": req(2, b"RecByKeyLink", b"", b"SW-1"),
        "packet-unknown": req(2, b"DropTables", b"", b""),
        "kind-unknown": req(4, b"x"),
    })


def svg_image():
    svg_open = (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                b'width="16" height="16">')

    def png_chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    side = 5000   # declared 25 Mpx, one bit each: over the cap
    bomb = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(b"\x00" * ((1 + (side + 7) // 8) * side), 9)) + png_chunk(b"IEND", b""))
    write("svg_image", {
        "scheme.svg": b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                      b'width="40" height="20" viewBox="0 0 80 40"><defs><linearGradient id="g">'
                      b'<stop offset="0" stop-color="#e3f2fd"/><stop offset="1" stop-color="#1565c0"/>'
                      b'</linearGradient><rect id="cell" width="30" height="30" style="fill: url(#g); stroke: #37474f"/>'
                      b'</defs><use xlink:href="#cell" x="5" y="5"/><use xlink:href="#cell" x="45" y="5"/>'
                      b'<path d="M10 35 L70 35" stroke="#d32f2f" stroke-width="2"/>'
                      b'<text x="4" y="38" font-size="6">T1</text></svg>',
        "image-pipe.svg": svg_open + b'<image xlink:href="pipe.svg" width="16" height="16"/></svg>',
        "use-cycle.svg": svg_open + b'<g id="a"><use xlink:href="#a"/></g><use xlink:href="pipe.svg#a"/></svg>',
        "doctype.svg": b'<!DOCTYPE svg [<!ENTITY a "aaaa">]>' + svg_open
                       + b'<text>&a;</text><style>rect{fill:url(pipe)}</style></svg>',
        "png.png": PNG,
        "bomb.png": bomb,
        "gif.gif": b"GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff,\x00\x00\x00\x00"
                   b"\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00;",
    })


if __name__ == "__main__":
    string_params()
    event_message()
    server_document()
    passport_hint()
    server_request()
    svg_image()
