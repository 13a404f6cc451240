"""What the generators of Unicode's tables share: the version of the
Unicode Character Database in a folder (Debian's is /usr/share/unicode,
from the package unicode-data), the records of its UnicodeData.txt and of
its other files, and code points gathered into ranges."""
import re


def version(folder):
    """The database's version, as its ReadMe.txt gives it, or "unknown"."""
    try:
        with open(folder + "/ReadMe.txt", encoding="utf-8") as f:
            m = re.search(r"Version (\d+\.\d+\.\d+)", f.read())
    except OSError:
        return "unknown"
    return m.group(1) if m else "unknown"


def records(folder):
    """Each record of UnicodeData.txt as (first, last, fields): a range such
    as the CJK ideographs, written as its First and Last records, is one."""
    first = None
    with open(folder + "/UnicodeData.txt", encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            code, name = int(fields[0], 16), fields[1]
            if name.endswith(", First>"):
                first = code
                continue
            start = first if name.endswith(", Last>") else code
            first = None
            yield start, code, fields


def fields(folder, name):
    """The fields of each line of one of the database's files (such as
    EastAsianWidth.txt), split at ';' and stripped, its comments and empty
    lines left out."""
    with open(folder + "/" + name, encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                yield [p.strip() for p in line.split(";")]


def ranges(spans):
    """Spans (first, last), ascending, joined where one follows another."""
    joined = []
    for first, last in spans:
        if joined and joined[-1][1] + 1 == first:
            joined[-1][1] = last
        else:
            joined.append([first, last])
    return joined
