#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is laid out as its target reads it (fuzz/FuzzInput.h: fields in
order, little-endian), so that the fuzzer starts from the program's
ordinary inputs and from the edge cases its tests name. Run it after
changing how a target reads its input; the files are kept in the
repository.
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# --- fuzz_convert: a mode byte (1: ',' separator, 2: days), then a text ---

CONVERT = {
    "initial": (0, "20"),
    "blanks": (0, " \t0.25 "),
    "comma": (1, " 1,5"),
    "hex_dollar": (0, "$1A"),
    "hex_0x_max": (0, "0x7FFFFFFF"),
    "int_min": (0, "-2147483648"),
    "trailing_blank": (0, "12 "),
    "beyond_double": (0, "1e400"),
    "beyond_extended": (0, "1.18973149535723176502e4932"),
    "underflow": (0, "1e-5000"),
    "fixed_limit": (0, "0.00001"),
    "rounds_to_1e15": (0, "999999999999999.5"),
    "not_a_number": (0, "abc"),
    "empty": (0, ""),
    "calc_page": (0, "20\n20\n0.25\n5\n30\n5\n32\n"),
    "calc_page_days": (2, "20\n18\n90\n5\n30\n0\n-5\n "),
    "calc_overflow": (1, "1,7976931348623157e308\n1e308\n1\n1e309\n1e-320\n5\n$10\n40"),
}
for name, (mode, text) in CONVERT.items():
    write("fuzz_convert", name, bytes([mode]) + text.encode())


# --- fuzz_pricing_chart ---------------------------------------------------

def num(x):
    """A double as its raw bits (Number selector 0)."""
    return b"\x00" + struct.pack("<d", x)


FAR_OFF = [-2**31, -1000, -2, -1, 2**31 - 1, 2**31 - 2, 2**28 - 2, 2**28 - 1,
           2**28, 100000000]
KINDS = [0, 1, 0, 1, 0, 1, 2, -1, -2**31, 2**31 - 1]


MAX_PERIODS = 370


def periods(n):
    if n in FAR_OFF:
        return bytes([0, FAR_OFF.index(n)])
    if -2 <= n <= 40:
        return bytes([1]) + struct.pack("<H", n + 2)
    assert MAX_PERIODS - 30 <= n <= MAX_PERIODS
    return bytes([15, MAX_PERIODS - n])


def kind(k):
    return bytes([0, KINDS.index(k)])


def set_up(s, k, sigma, r, t, q, n, kd):
    return b"".join(num(x) for x in (s, k, sigma, r, t, q)) + periods(n) + kind(kd)


SET, EUROPEAN, AMERICAN, SIZES, FOUR = range(5)
PUT = 0x80


def ops(*operations):
    out = bytes([len(operations)])
    for op in operations:
        out += op
    return out


def op(selector, *args):
    return bytes([selector]) + b"".join(args)


INITIAL = (20, 20, 0.3, 0.05, 0.25, 0.05)


def chart(setup, max_price, count, low_how, plot_page=True, size=(500, 300),
          metrics=(7, 13), box=b"", axis_range=None, workers=2):
    out = setup + num(max_price) + bytes([count, low_how, workers == 2])
    out += b"\x00"  # no edits
    out += b"\x01" if plot_page else b"\x00" + box
    out += struct.pack("<HH", *size) + bytes(metrics)
    if axis_range is None:
        out += b"\x01\x01"  # 0 to the maximum price, as the Plot page
    else:
        out += b"\x00" + num(axis_range[0]) + b"\x00" + num(axis_range[1])
    return out


def axis(*pairs):
    out = b""
    for a, b, digits in pairs:
        out += num(a) + num(b)
        out += b"\x00" if digits is None else b"\x01\x00" + bytes([digits + 30])
    return out


write("fuzz_pricing_chart", "initial_kind0",
      b"\x00" + ops(op(SET, set_up(*INITIAL, 32, 0)), op(EUROPEAN), op(EUROPEAN | PUT),
                    op(AMERICAN), op(AMERICAN | PUT),
                    op(FOUR, set_up(*INITIAL, 32, 0), num(18)))
      + chart(set_up(*INITIAL, 16, 0), 40, 12, 0)
      + axis((0, 100, None), (-99.96, 0, 2), (9.9995, 1, 4), (0.125, 0.375, 1)))
write("fuzz_pricing_chart", "segments_kind1",
      b"\x04" + ops(op(SET, set_up(20, 18, 0.3, 0.05, 0.25, 0, 370, 1)), op(AMERICAN | PUT),
                    op(AMERICAN), op(SIZES))
      + chart(set_up(20, 18, 0.3, 0.05, 0.25, 0, 8, 1), 36, 5, 1, workers=1))
write("fuzz_pricing_chart", "failures",
      b"\x06" + ops(op(SET, set_up(*INITIAL, 0, 0)), op(AMERICAN), op(EUROPEAN),
                    op(SET, set_up(20, 20, 0, 0.05, 0.25, 0.05, -2, 1)), op(EUROPEAN),
                    op(SET, set_up(*INITIAL, 32, 2)),
                    op(SET, set_up(*INITIAL, 2**31 - 2, 0)), op(AMERICAN | PUT)))
write("fuzz_pricing_chart", "overflow",
      b"\x06" + ops(op(SET, set_up(1e308, 20, 2, 0.05, 0.25, 0.05, 32, 1)), op(EUROPEAN),
                    op(FOUR, set_up(20, 20, 2, 0.05, 0.25, 0.05, 32, 0), num(1e308))))
write("fuzz_pricing_chart", "chart_settings",
      b"\x05" + chart(set_up(*INITIAL, 4, 1), 40, 3, 0, plot_page=False,
                      box=b"\x01\x01" + bytes([5 + 2, 2 + 2]) + b"\x06Stock!\x03Y!!"
                      + b"\x01" + num(1.0) + b"\x02",
                      size=(300, 200), axis_range=(40, 0)))


# --- fuzz_vectors: operations on four slots -------------------------------
# A selector byte (slot in the high half, operation in the low), the other
# slot's byte, then the operation's arguments.

(CREATE_N, CREATE_RANGE, SHARE, FILL, SCALE, COPY, NORM, SUMSQ, MAXABS, DOT, SWAP,
 GET, SET_ITEM, REBASE, COMMENT, DROP) = range(16)


def vop(operation, slot=0, other=0, *args):
    return bytes([slot << 4 | operation, other]) + b"".join(args)


def count(n):
    return b"\x01" + bytes([n + 3])


def start(low):
    return b"\x00" + struct.pack("<i", low)


def span(low, n):
    """low .. low + n - 1; n from -1 on."""
    return start(low) + b"\x01" + bytes([n + 1])


def at(offset):
    """The index Low + offset."""
    return bytes([offset, 4])


def last():
    return b"\x00\x02"


def beyond():
    return b"\x00\x03"


write("fuzz_vectors", "dot_and_norm",
      vop(CREATE_N, 0, 0, count(3)) + vop(CREATE_RANGE, 1, 0, span(1, 3))
      + vop(SET_ITEM, 0, 0, at(0), num(1)) + vop(SET_ITEM, 0, 0, at(1), num(2))
      + vop(SET_ITEM, 0, 0, at(2), num(3)) + vop(FILL, 1, 0, num(4))
      + vop(SET_ITEM, 1, 0, at(1), num(5)) + vop(SET_ITEM, 1, 0, at(2), num(6))
      + vop(DOT, 0, 1) + vop(SUMSQ, 0) + vop(MAXABS, 0) + vop(NORM, 0, 0, b"\x01")
      + vop(CREATE_RANGE, 2, 0, span(2, 2)) + vop(DOT, 0, 2) + vop(DOT, 2, 0))
write("fuzz_vectors", "ranges",
      vop(CREATE_N, 0, 0, count(-1)) + vop(CREATE_RANGE, 0, 0, span(5, -1))
      + vop(CREATE_RANGE, 1, 0, span(2**31 - 3, 3)) + vop(FILL, 1, 0, num(2.5))
      + vop(SET_ITEM, 1, 0, beyond(), num(1)) + vop(GET, 1, 0, last())
      + vop(REBASE, 1, 0, start(-2**31)) + vop(SWAP, 1, 0, at(0), beyond())
      + vop(COPY, 0, 1) + vop(SHARE, 2, 1) + vop(COMMENT, 2, 1, b"\x04note")
      + vop(DROP, 1) + vop(SCALE, 2, 0, num(1e308)))
write("fuzz_vectors", "empty_and_zero",
      vop(CREATE_N, 0, 0, count(0)) + vop(NORM, 0, 0, b"\x01") + vop(MAXABS, 0)
      + vop(CREATE_N, 1, 0, count(1)) + vop(SET_ITEM, 1, 0, at(0), num(1.3e-154))
      + vop(NORM, 1, 0, b"\x01") + vop(SET_ITEM, 1, 0, at(0), num(float("nan")))
      + vop(SUMSQ, 1) + vop(MAXABS, 1))


# --- fuzz_cli: a count byte, the arguments, then standard input -----------
# An argument is an index into CliFuzz.cpp's table (kept in the same order
# here), or 0xE0 with a length byte and a text of the input (any argument
# that is not an entry of the table).

CLI_TABLE = [
    "--spot 22", "--spot abc", "--strike 18", "--strike 1e400",
    "--maturity 90", "--days", "--rate -3", "--vol 0",
    "--vol 45", "--dividend 1e-320", "--periods 2", "--periods 1",
    "--periods 0", "--periods -4", "--periods $1A", "--approx half",
    "--approx ud", "--approx both", "--implied 1.5", "--implied 0",
    "--option put", "--option call", "--style american", "--style european",
    "--greeks", "--format csv", "--format json", "--format table",
    "--batch -", "--threads 1", "--threads 2", "--threads 0",
    "--quiet", "--part 2", "--help", "--version",
    "--spot=19.5", "--vol", "-", "--batch - --quiet",
]


def cli(arguments, stdin=""):
    out = bytes([len(arguments)])
    for a in arguments:
        if a in CLI_TABLE:
            out += bytes([CLI_TABLE.index(a)])
        else:
            out += b"\xe0" + bytes([len(a)]) + a.encode()
    return out + stdin.encode("utf-8", "surrogateescape")


BATCH = "--batch - --quiet"
CLI = {
    "book": cli([BATCH], "spot,strike,periods\n20,20,32\n18,abc,16\n22,19,0\n"),
    "book_json_greeks": cli([BATCH, "--format json", "--greeks"],
                            "strike,vol,days,maturity\n20,30,1,90\n\n19,,0,0.5\r\n"),
    "implied_columns": cli([BATCH], "implied,option,style,periods\n1.5,put,american,40\n"
                                    "0.01,call,european,40\n99,put,european,20\n"),
    "quoted": cli([BATCH], 'spot,"strike"\n"20","1,5"\n"2""0",18\n"unclosed\n'),
    "cells_mismatch": cli([BATCH, "--threads 2"], "spot,strike\n20\n20,20,20\n,\n"),
    "bad_header": cli([BATCH], "spot,colour\n1,2\n"),
    "bom_crlf": cli([BATCH, "--approx half"], "\ufeffspot,periods\r\n20,8\r\n\r\n"),
    "empty_book": cli([BATCH]),
    "second_part": cli([BATCH, "--part 2"], "spot\n20\n21\n"),
    "single": cli(["--spot 22", "--strike 18", "--approx half", "--greeks"]),
    "single_implied": cli(["--implied 1.5", "--option put",
                           "--style american", "--format json"]),
    "single_failure": cli(["--periods 0", "--format csv"]),
    "free_argument": cli(["--vol=abc", "--days", "--maturity", "90"]),
}
for name, data in CLI.items():
    write("fuzz_cli", name, data)
