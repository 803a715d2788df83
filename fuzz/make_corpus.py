#!/usr/bin/env python3
"""Writes the seed corpus of every fuzzer into fuzz/corpus/<target>/.

The seeds are the edge cases of the operand syntax, the result format and the
float operation, in each fuzzer's input record (see the *_properties.h
headers). Run once after changing this file; the output is committed. Seeds
that a fuzzer found failing are not written here: they are added by hand as
fuzz/corpus/<target>/regression-*, and this script leaves them alone.
"""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def write(target, name, data):
    directory = os.path.join(ROOT, target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def reset(target):
    """Removes the generated seeds of a target, keeping regression-* inputs."""
    directory = os.path.join(ROOT, target)
    if not os.path.isdir(directory):
        return
    for name in os.listdir(directory):
        if not name.startswith("regression-"):
            os.remove(os.path.join(directory, name))


# ---------------------------------------------------------------- parse: raw text bytes

PARSE_TEXTS = [
    b"", b"\t\x0b\x0c5", b"\xa05", b"-", b"- 5", b"+-1", b"-0", b"-0.000", b".", b"..5",
    b".5", b"-.5", b"5.", b"1e5", b"1E5", b"1d5", b"1D5", b"1e0005", b"1q5", b"1e", b"1e+",
    b"1e-x", b"1e 5", b"1 e5", b"1,5", b"1.5.3", b"12abc", b"5-3", b"1e5.5", b"0x10", b"inf",
    b"nan", b"infinity", b"1.#INF", b"-1.#IND", b"000000000000000000000000000001",
    b"0.000000000000000000000000000001e30", b"99999999999999999999999999", b"0.1", b"2.675",
    b"1e23", b"9007199254740993", b"9007199254740995", b"151115727451828697169920",
    b"151115727451828697169920.5", b"1.4e23", b"18014398509481987",
    b"9007199254740993.000000000000001", b"9007199254740993.0001", b"1.0000000000000001110224",
    b"8.1633640226452373893e37", b"1.7976931348623158e308", b"1.7976931348623159e308", b"1e309",
    b"-1e400", b"1e99999999999", b"1e-400", b"-1e-400", b"0e12345", b"2.2250738585072014e-308",
    b"2.2250738585072011e-308", b"4.9e-324", b"2.5e-324", b"4.9406564584124654e-324", b"2.4e-324",
    b"2.4703282292062327e-324",
    # ParseInt
    b"abc", b"+ 5", b"--5", b"\x0b5", b" -7", b"+3", b"007", b"3.9", b"-3.9", b"2147483647",
    b"2147483648", b"-2147483648", b"-2147483649", b"4294967295", b"4294967296", b"99999999999",
    # saturation and long texts
    b"1e5200", b"1e5201", b"1e-5200", b"1e-5201", b"0." + b"0" * 5300 + b"1e5300",
    b"1" + b"0" * 5000, b"0" * 5000 + b"7", b"1." + b"9" * 5000, b"1e" + b"9" * 40,
    b" \t\n\x0b\x0c\r-12.5e-3", b"12\x0034", bytes(range(0x80, 0x100)), b"\r\n\t 3.14159265358979323846264338",
]


def make_parse():
    reset("parse")
    for index, text in enumerate(PARSE_TEXTS):
        write("parse", "edge-%03d" % index, text)


# ---------------------------------------------------------------- format: bits, precision, environment

FORMAT_CASES = [
    (3.0, 6), (123.456, 6), (12345.0, 6), (100000.0, 6), (1000000.0, 6), (1234567.0, 6),
    (999999.5, 6), (99999.97, 6), (0.1, 6), (0.09, 6), (0.001, 6), (0.099999, 2), (0.96, 1),
    (9.96, 2), (-9.96, 2), (9.7, 1), (99.5, 2), (0.125, 2), (2.5, 1), (-1.5, 1), (1.45, 2),
    (0.0135, 2), (0.15, 1), (-273.15, 4), (12345.0, 1), (0.05, 1), (100.0, 2), (100.0, 3),
    (0.0, 6), (-0.0, 6), (0.0, 1), (-0.000123456, 3), (6.02214076e23, 6),
    (1.7976931348623157e308, 17), (5e-324, 6), (0.1, 17), (0.1, 20), (0.3333333333333333, 20),
    (1e20, 20), (1e20, 21), (1152921504606846976.0, 17), (1152921504606846976.0, 20), (1e23, 23),
    (1e-10, 6), (1.7976931348623157e308, 309), (1.7976931348623157e308, 310),
    (1000000000000000.25, 17), (2.0 ** -25, 17),
    # precisions outside 1..1016 and at the ends
    (-5e-324, 1016), (-1.7976931348623157e308, 1016), (-9.999999999999999e-300, 1016),
    (0.7, 0), (-0.3, 0), (5.0, 0), (3.0, -1), (-3.0, -1), (1.5, -2147483648), (1.5, 2147483647),
    (-1e300, 1017), (2.2250738585072014e-308, 1), (2.2250738585072009e-308, 17),
]
FORMAT_BIT_CASES = [
    (0x7FF0000000000000, 6), (0xFFF0000000000000, 5), (0xFFF8000000000000, 6), (0x7FF8000000000000, 6),
    (0xFFF8000000000001, 7), (0x7FF0000000000001, 6), (0x7FF0000000000000, 1), (0xFFF0000000000000, 3),
    (0xFFF8000000000000, 4), (0x7FF8000000000000, 5), (0xFFF0000000000001, 0), (0x8000000000000001, 2),
]


def make_format():
    reset("format")
    cases = [(bits(v), p) for v, p in FORMAT_CASES] + FORMAT_BIT_CASES
    for index, (pattern, precision) in enumerate(cases):
        environment = index % 16
        write("format", "edge-%03d" % index, struct.pack("<QiB", pattern, precision, environment))


# ---------------------------------------------------------------- float_op: a stack record

NO_STACK, FAIL_ALLOCATION = 1, 2


def stack_record(texts, string_size=1024, flags=0, window=0, variables=0, unit_bytes=1):
    """flags, string size + 8 as u16, window and variables as u32, entry count, entries.

    Each entry: u16 length in units, u16 literal count, the literal's units
    (unit_bytes each, little-endian; texts given as bytes); the text is the
    literal repeated to the length (all "0" when there is no literal)."""
    out = struct.pack("<BHIIB", flags, string_size + 8, window, variables, len(texts))
    for text in texts:
        if isinstance(text, tuple):  # (pattern, length): a long text from a short record
            pattern, length = text
        else:
            pattern, length = text, len(text) // unit_bytes
        out += struct.pack("<HH", length, len(pattern) // unit_bytes) + pattern
    return out


FLOAT_OP_CASES = [
    [b"10", b"4", b"3", b"1"], [b"10", b"4", b"3", b"2"], [b"10", b"4", b"3", b"3"], [b"10", b"4", b"3", b"4"],
    [b"1", b"0", b"6", b"3"], [b"-1", b"0", b"6", b"3"], [b"1", b"-0", b"6", b"3"], [b"0", b"0", b"6", b"3"],
    [b"1e308", b"10", b"6", b"4"], [b"1e400", b"1e400", b"6", b"2"],
    [b"3.641767938548012e-158", b"3.641767938548012e-158", b"17", b"4"],
    [b"1", b"2", b"6", b"1 "], [b"1", b"2", b"6", b" 1"], [b"1", b"2", b"6", b"01"], [b"1", b"2", b"6", b"add"],
    [b"1", b"2", b"6", b"1", b"below", b"bottom"], [], [b"7"], [b"7", b"8"], [b"7", b"8", b"3"],
    [(b"1", 1023), b"2", b"6", b"1"], [(b"1", 1024), b"2", b"6", b"1"], [(b"9", 5000), (b"8", 5000), b"17", b"3"],
    [b"1", b"3", b"1016", b"3"], [b"-1", b"3", b"-5", b"3"], [b"1\x002", b"3\xff", b"6\x00x", b"3\x00"],
]


def make_float_op():
    reset("float_op")
    index = 0
    for texts in FLOAT_OP_CASES:
        write("float_op", "edge-%03d" % index, stack_record(texts))
        index += 1
    third = [b"1", b"3", b"17", b"3"]
    for size in (8, 1, 0, -1, -8, 9000, 1023, 1025):
        write("float_op", "edge-%03d" % index, stack_record(third, string_size=size))
        index += 1
    for flags in (NO_STACK, FAIL_ALLOCATION, NO_STACK | FAIL_ALLOCATION):
        write("float_op", "edge-%03d" % index, stack_record(third + [b"left"], flags=flags))
        index += 1
    write("float_op", "edge-%03d" % index, stack_record(third, window=0xFFFFFFFF, variables=0x12345678))


# ---------------------------------------------------------------- float_op_wide: a stack of UTF-16 texts


def units(text):
    """The UTF-16 units of a str, little-endian; lone surrogates pass as units."""
    return text.encode("utf-16-le", "surrogatepass")


def wide(texts):
    return [(units(t[0]), t[1]) if isinstance(t, tuple) else units(t) for t in texts]


PAIR = "\ud83d\ude00"  # one character outside the BMP: a high and a low surrogate
FLOAT_OP_WIDE_CASES = [
    ["10", "4", "3", "1"], ["10", "4", "3", "2"], ["10", "4", "3", "3"], ["10", "4", "3", "4"],
    ["0", "0", "6", "3"], ["1e308", "10", "6", "4"], ["1", "2", "6", "add"],
    # non-ASCII units are of no class: not blanks, digits, signs, points, exponent letters or codes
    ["\u00a05", "\u30005", "6", "1"], ["7\u0660", "\uff11", "6", "1"], ["1", "2", "6", "\uff11"],
    ["\u22125", "1\u00b75", "6", "1"], ["\ufeff5", "5\u0435", "6", "4"], ["1", "2", "6", "1\u0301"],
    # units whose low byte is an ASCII digit, sign, point, exponent letter or code: none may
    # read as that byte (each in a call that a misread would change)
    ["\u0135", "2", "6", "1"], ["1\u012e5", "2", "6", "1"], ["1", "\u012d\u0131", "6", "1"],
    ["1", "1\u0165\u0133", "6", "1"], ["2", "3", "\u0131\u0137", "3"], ["1", "2", "6", "\u0131"],
    ["1", "2", "6", "\u0a32"], ["\uff35", "\u3031", "6", "4"], ["\u0080", "\u00ff", "\u0100", "1"],
    ["\u0120\u0135", "1", "6", "1"], ["1", "2", "6", "\uffff"],
    # surrogates, paired and alone, in operands, precision and code
    [PAIR + "1", "1" + PAIR, "6", "1"], ["\ud800", "\udc00", "\udbff\udfff", "\ud834"],
    ["1\ud800e5", "2\udc00.5", "1" + PAIR + "7", "1" + PAIR], ["3", "4", "6", "\udc31"],
    ["\udc35", "2", "6", "1"], ["\ud835\udfd7", "2", "6", "1"],
    # NUL units inside a text end it
    ["1\x002", "3\x00\u0135", "6\x00x", "3\x00"],
    # lengths around the cut at 1023 units
    [("1", 1022), "2", "6", "1"], [("1", 1023), "2", "6", "1"], [("1", 1024), "2", "6", "1"],
    [("1", 1025), "2", "6", "1"], [("9" * 1021 + PAIR, 1023), "1", "17", "4"],
    [("9" * 1022 + PAIR, 1024), "1", "17", "4"], [("1" * 1023 + "e5", 1025), "1", "17", "1"],
    [("0." + "0" * 1019 + "15", 1023), "1", "17", "4"], [(PAIR, 5000), ("\u0131", 5000), "17", "3"],
    [], ["7"], ["7", "8"], ["7", "8", "3"], ["1", "2", "6", "1", "below\u00e9", PAIR],
]


def make_float_op_wide():
    reset("float_op_wide")
    index = 0

    def write_seed(data):
        nonlocal index
        write("float_op_wide", "edge-%03d" % index, data)
        index += 1

    for texts in FLOAT_OP_WIDE_CASES:
        write_seed(stack_record(wide(texts), unit_bytes=2))
    third = wide(["1", "3", "17", "3"])
    for size in (8, 3, 2, 1, 0, -1, -8, 9000, 1022, 1023, 1024, 1025):
        write_seed(stack_record(third, string_size=size, unit_bytes=2))
    for flags in (NO_STACK, FAIL_ALLOCATION, NO_STACK | FAIL_ALLOCATION):
        write_seed(stack_record(third + wide(["left"]), flags=flags, unit_bytes=2))
    # A record ending in the middle of the last literal's third unit: the odd byte is dropped.
    cut = stack_record(wide(["1", "2", "6", "3"]), unit_bytes=2)
    write_seed(cut[:-6] + struct.pack("<HH", 3, 3) + units("12") + b"3")


# ---------------------------------------------------------------- differential: expansion or arithmetic

EXPANSION, ARITHMETIC, HALFWAY, TINY_RESULT = 0, 1, 2, 3
ADD, SUBTRACT, DIVIDE, MULTIPLY = 0, 1, 2, 3

EXPANSION_VALUES = [
    1000000000000000.25, 2.0 ** -25, 0.1, 0.15, -273.15, 1.45, 5e-324, 1.7976931348623157e308,
    2.2250738585072014e-308, 9007199254740993.0, 1e23, 0.3, 2.0 ** 60, 2.0 ** -1022, 123456789012345.675,
    1e-5, 999999999999999.9, 0.09999999999999999,
]
ARITHMETIC_CASES = [
    (3.641767938548012e-158, 3.641767938548012e-158, MULTIPLY), (1.0, 0.0, DIVIDE), (-1.0, 0.0, DIVIDE),
    (1.0, -0.0, DIVIDE), (0.0, 0.0, DIVIDE), (1e308, 10.0, MULTIPLY), (float("inf"), float("inf"), SUBTRACT),
    (float("inf"), float("-inf"), ADD), (0.0, float("inf"), MULTIPLY), (10.0, 4.0, SUBTRACT), (10.0, 4.0, DIVIDE),
    (2.2250738585072014e-308, 3.0, DIVIDE), (5e-324, 0.5, MULTIPLY), (5e-324, 5e-324, ADD), (-0.0, 0.0, ADD),
    (-0.0, -0.0, ADD), (1.0, 1.0, SUBTRACT), (1.7976931348623157e308, 1.7976931348623157e308, ADD),
    (1e-300, 1e-300, MULTIPLY), (1.5, 2.0 ** -1073, MULTIPLY),
]


# (17 leading digits D, exponent X): the double nearest D5e<X> and its neighbours.
HALFWAY_CASES = [
    (10000000000000002, -2),   # 1000000000000000.25, exactly halfway
    (29802322387695312, -25),  # 2^-25, exactly halfway
    (12345678901234567, 0), (99999999999999999, -340), (17976931348623157, 291), (22250738585072013, -325),
    (49406564584124654, -341), (10000000000000000, 5),
]
# (a, b, multiply?, binades below 2^-1022)
TINY_RESULT_CASES = [
    (3.641767938548012e-158, 3.641767938548012e-158, True, 23), (1.5, 1.25, True, 0), (1.9999999999999998, 1.5, True, 52),
    (1.0, 3.0, False, 10), (1.2345, 1.75, False, 55), (-1.0000000000000002, 1.0000000000000002, True, 30),
]


def make_differential():
    reset("differential")
    index = 0
    for value in EXPANSION_VALUES:
        pattern = bits(value)
        for delta in (0, 1, -1):  # the value and its two neighbours
            neighbour = (pattern + delta) & 0xFFFFFFFFFFFFFFFF
            write("differential", "edge-%03d" % index, struct.pack("<BQ", EXPANSION, neighbour))
            index += 1
    for a, b, operation in ARITHMETIC_CASES:
        write("differential", "edge-%03d" % index, struct.pack("<BQQB", ARITHMETIC, bits(a), bits(b), operation))
        index += 1
    for digits, exponent in HALFWAY_CASES:
        # The record holds digits - 10^16 and exponent + 341, which the harness maps back.
        record = struct.pack("<BQHB", HALFWAY, digits - 10 ** 16, exponent + 341, index % 64)
        write("differential", "edge-%03d" % index, record)
        index += 1
    for a, b, multiply, depth in TINY_RESULT_CASES:
        record = struct.pack("<BQQBB", TINY_RESULT, bits(a), bits(b), 0 if multiply else 1, depth)
        write("differential", "edge-%03d" % index, record)
        index += 1


def main():
    makers = {"parse": make_parse, "format": make_format, "float_op": make_float_op,
              "float_op_wide": make_float_op_wide, "differential": make_differential}
    chosen = sys.argv[1:] or list(makers)
    for name in chosen:
        makers[name]()
        print("%s: %d seeds" % (name, len(os.listdir(os.path.join(ROOT, name)))))


if __name__ == "__main__":
    main()
