#!/usr/bin/env python3
"""Draws the load time against file size from the figures that
`bench/run_benchmarks.py --scaling ... --json FILE` wrote, as an SVG picture.

Usage: bench/plot_load.py FIGURES.json OUT.svg

Python's standard library only: the picture is written as SVG text.
"""
import json
import sys
from xml.sax.saxutils import escape

WIDTH, HEIGHT = 720, 440
LEFT, RIGHT, TOP, BOTTOM = 70, 190, 50, 60
COLOURS = {"quiz": "#d62728", "huge-page read": "#1f77b4", "malloc+read": "#7f7f7f",
           "wc -l": "#2ca02c"}


def nice_step(span, ticks=5):
    """A round step (1, 2 or 5 times a power of ten) for about `ticks` ticks."""
    raw = span / ticks
    power = 10 ** len(str(int(raw))) / 10 if raw >= 1 else 1.0
    while power > raw:
        power /= 10
    for m in (1, 2, 5, 10):
        if m * power >= raw:
            return m * power
    return 10 * power


def draw(figures):
    series = figures["scaling"]["series"]
    names = list(series[0]["median_s"])
    xs = [p["bytes"] / (1 << 20) for p in series]
    ys = {n: [p["median_s"][n] * 1000 for p in series] for n in names}
    x_max = max(xs)
    y_step = nice_step(max(max(v) for v in ys.values()))
    y_max = y_step * (int(max(max(v) for v in ys.values()) / y_step) + 1)
    x_step = nice_step(x_max)
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def px(x):
        return LEFT + x / x_max * plot_w

    def py(y):
        return TOP + plot_h - y / y_max * plot_h

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
           f'<text x="{LEFT}" y="22" font-size="15">Time to load a problem file, by its size '
           f'(median of {figures["scaling"]["runs"]} runs)</text>',
           f'<text x="{LEFT}" y="38" fill="#555">{escape(figures["machine"])}, '
           f'{escape(figures["date"])}</text>']
    y = 0.0
    while y <= y_max + 1e-9:
        out.append(f'<line x1="{LEFT}" y1="{py(y):.1f}" x2="{LEFT + plot_w}" y2="{py(y):.1f}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{py(y) + 4:.1f}" text-anchor="end">{y:g}</text>')
        y += y_step
    x = 0.0
    while x <= x_max + 1e-9:
        out.append(f'<line x1="{px(x):.1f}" y1="{TOP + plot_h}" x2="{px(x):.1f}" '
                   f'y2="{TOP + plot_h + 5}" stroke="black"/>')
        out.append(f'<text x="{px(x):.1f}" y="{TOP + plot_h + 18}" text-anchor="middle">{x:g}</text>')
        x += x_step
    out.append(f'<rect x="{LEFT}" y="{TOP}" width="{plot_w}" height="{plot_h}" fill="none" '
               f'stroke="black"/>')
    out.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 15}" text-anchor="middle">'
               f'file size (MiB)</text>')
    out.append(f'<text transform="translate(18 {TOP + plot_h / 2}) rotate(-90)" '
               f'text-anchor="middle">time (ms)</text>')
    for i, name in enumerate(names):
        colour = COLOURS.get(name, "black")
        points = " ".join(f"{px(a):.1f},{py(b):.1f}" for a, b in zip(xs, ys[name]))
        out.append(f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for a, b in zip(xs, ys[name]):
            out.append(f'<circle cx="{px(a):.1f}" cy="{py(b):.1f}" r="3" fill="{colour}"/>')
        ly = TOP + 10 + 20 * i
        out.append(f'<line x1="{LEFT + plot_w + 15}" y1="{ly}" x2="{LEFT + plot_w + 40}" y2="{ly}" '
                   f'stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{LEFT + plot_w + 46}" y="{ly + 4}">{escape(name)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    with open(sys.argv[1]) as f:
        figures = json.load(f)
    if "scaling" not in figures:
        sys.exit(f"{sys.argv[1]}: no figures of load against size (run_benchmarks.py --scaling)")
    with open(sys.argv[2], "w") as f:
        f.write(draw(figures))


if __name__ == "__main__":
    main()
