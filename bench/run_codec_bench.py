#!/usr/bin/env python3
"""Archiver codec benchmark: our -lh5- encoder, decoder and CRC against peer tools, per kind of
data, side by side in one run.

Corpus (copied from this machine into a temporary folder, one folder per category):
  headers     C/C++ headers from /usr/include              (about 8 MB)
  text        uncompressed documentation, /usr/share/doc   (about 8 MB)
  html        HTML pages from /usr/share                    (about 8 MB)
  man         manual pages, unpacked                        (about 8 MB)
  binaries    shared libraries and programs                 (about 12 MB)
  compressed  .gz/.xz/.bz2/.png/.jpg/.zip/.jar files        (about 6 MB)
  small       1,000 files of 100 bytes to 4 KiB             (texts and headers)

Per category, ROUNDS pairs (the order alternates within a pair), CPU seconds (user + system of the
child, from the kernel's precise accounting):
  encode   `lzh_tool e FILES` (read, CRC, -lh5-, the probe that stores noise) against
           `gzip -6 -c FILES` (one process, one gzip member per file)
  size     `lzh_tool a` archive against `jlha ao5q` archive of the same files (whole archives)
  decode   `lzh_tool t` (decode and check every member) against `lhasa t` and `7z t`, on our
           archive
Figures: the median of the per-pair ratios and their range (min-max).
Then the small files joined into one file, `lzh_tool e` against `gzip -6 -c` on it: the encoder's
speed on those bytes without each member's own work.

Usage: bench/run_codec_bench.py [BUILD_DIR] [ROUNDS] [nobig]   (default build/linux, 5; nobig
leaves out the 1 GiB files)

With BASELINE_TOOL=/path/to/an/older/lzh_tool in the environment, each category also gets
ROUNDS pairs of `lzh_tool e` against the older build's (ratio of CPU time, new/old, and both
outputs' member data bytes), to show what a change of the encoder gained in the same run.
LZH_TOOL_PARAMS (see bench/lzh_tool.cpp) tunes the encoder of `e`/`E` for experiments.
"""
import gzip
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "linux")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BIG = (sys.argv[3] if len(sys.argv) > 3 else "big") != "nobig"  # the 1 GiB files take minutes
TOOL = os.path.join(BUILD, "bench", "lzh_tool")
BASELINE = os.environ.get("BASELINE_TOOL")


def cpu(cmd, cwd):
    """CPU seconds (user + system) the command took; fails loudly on a non-zero exit."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def walk(roots, keep):
    for root in roots:
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    size = os.path.getsize(path)
                except OSError:
                    continue
                if keep(path, size):
                    yield path, size


COMPRESSED = (".gz", ".xz", ".bz2", ".png", ".jpg", ".jpeg", ".zip", ".jar", ".zst")


def fill(dest, files, limit_bytes=None, limit_count=None):
    os.makedirs(dest)
    total = count = 0
    for path, size in files:
        try:
            shutil.copyfile(path, os.path.join(dest, "f%05d_%s" % (count, os.path.basename(path))))
        except OSError:
            continue
        total += size
        count += 1
        if limit_bytes and total >= limit_bytes or limit_count and count >= limit_count:
            break
    return count, total


def fill_man(dest, limit_bytes):
    """Manual pages, unpacked (they are stored gzipped), in the order of their folders."""
    os.makedirs(dest)
    total = count = 0
    seen = set()
    for path, _ in walk(["/usr/share/man"], lambda p, s: p.endswith(".gz")):
        if os.path.basename(path) in seen:
            continue
        seen.add(os.path.basename(path))
        try:
            with gzip.open(path, "rb") as f:
                data = f.read()
        except (OSError, EOFError):
            continue
        if len(data) < 1000:
            continue
        with open(os.path.join(dest, "f%05d_%s" % (count, os.path.basename(path)[:-3])), "wb") as out:
            out.write(data)
        total += len(data)
        count += 1
        if total >= limit_bytes:
            break
    return count, total


def build_corpus(work):
    cats = {}
    cats["headers"] = fill(os.path.join(work, "headers"),
                           walk(["/usr/include"], lambda p, s: p.endswith((".h", ".hpp")) and s > 0),
                           limit_bytes=8_000_000)
    cats["text"] = fill(os.path.join(work, "text"),
                        walk(["/usr/share/doc"],
                             lambda p, s: 4096 < s < 2_000_000 and not p.endswith(COMPRESSED)),
                        limit_bytes=8_000_000)
    cats["html"] = fill(os.path.join(work, "html"),
                        walk(["/usr/share/doc", "/usr/share"],
                             lambda p, s: 1000 < s < 2_000_000 and p.endswith((".html", ".htm"))),
                        limit_bytes=8_000_000)
    cats["man"] = fill_man(os.path.join(work, "man"), limit_bytes=8_000_000)
    cats["binaries"] = fill(os.path.join(work, "binaries"),
                            walk(["/usr/lib/x86_64-linux-gnu", "/usr/bin"],
                                 lambda p, s: 100_000 < s < 4_000_000 and
                                 not p.endswith(COMPRESSED) and (".so" in p or "/usr/bin/" in p)),
                            limit_bytes=12_000_000)
    cats["compressed"] = fill(os.path.join(work, "compressed"),
                              walk(["/usr/share", "/usr/lib"],
                                   lambda p, s: s > 2000 and p.endswith(COMPRESSED)),
                              limit_bytes=6_000_000)
    cats["small"] = fill(os.path.join(work, "small"),
                         walk(["/usr/share/doc", "/usr/include"],
                              lambda p, s: 100 <= s <= 4096 and not p.endswith(COMPRESSED)),
                         limit_count=1000)
    return cats


def pairs(a, b, cwd):
    """ROUNDS side-by-side runs of two commands; per-pair ratios a/b and the medians."""
    ta, tb = [], []
    for r in range(ROUNDS):
        if r % 2 == 0:
            ta.append(cpu(a, cwd)); tb.append(cpu(b, cwd))
        else:
            tb.append(cpu(b, cwd)); ta.append(cpu(a, cwd))
    ratios = sorted(x / y for x, y in zip(ta, tb))
    return statistics.median(ta), statistics.median(tb), statistics.median(ratios), ratios[0], ratios[-1]


def main():
    subprocess.run(["cmake", "--build", BUILD, "--target", "lzh_tool"], check=True,
                   stdout=subprocess.DEVNULL)
    for t in ("gzip", "jlha", "lhasa", "7z"):
        if not shutil.which(t):
            sys.exit("missing: " + t)
    work = tempfile.mkdtemp()
    try:
        cats = build_corpus(work)
        print("rounds: %d; CPU seconds are medians; ratios are medians of per-pair ratios (range)" % ROUNDS)
        print("%-10s %5s %9s | %7s %7s %-20s | %9s %9s %6s | %6s %6s %6s %-17s %-17s" % (
            "category", "files", "bytes", "enc s", "gzip s", "enc/gzip", "ours B", "jlha B", "size",
            "t s", "lhasa", "7z", "lhasa/ours", "7z/ours"))
        priced_rows = []
        baseline_rows = []
        for name, (count, total) in cats.items():
            d = os.path.join(work, name)
            files = sorted(os.listdir(d))
            gzip_cmd = ["sh", "-c", 'gzip -6 -c -- "$@" >/dev/null', "gzip"] + files
            enc, gz, r, lo, hi = pairs([TOOL, "e"] + files, gzip_cmd, d)
            penc, _, pr, plo, phi = pairs([TOOL, "E"] + files, gzip_cmd, d)
            lazy_data = int(subprocess.run([TOOL, "e"] + files, cwd=d, check=True,
                                           capture_output=True, text=True).stdout)
            priced_data = int(subprocess.run([TOOL, "E"] + files, cwd=d, check=True,
                                             capture_output=True, text=True).stdout)
            ours = os.path.join(work, name + ".lzh")
            jl = os.path.join(work, name + ".jlha.lzh")
            subprocess.run([TOOL, "a", ours] + files, cwd=d, check=True)
            subprocess.run(["jlha", "ao5q", jl] + files, cwd=d, check=True, stdout=subprocess.DEVNULL)
            so, sj = os.path.getsize(ours), os.path.getsize(jl)
            t_lhasa, t_ours, rl, rl_lo, rl_hi = pairs(["lhasa", "t", ours], [TOOL, "t", ours], d)
            t_7z, _, r7, r7_lo, r7_hi = pairs(["7z", "t", ours], [TOOL, "t", ours], d)
            if BASELINE:
                new_s, old_s, br, blo, bhi = pairs([TOOL, "e"] + files, [BASELINE, "e"] + files, d)
                old_data = int(subprocess.run([BASELINE, "e"] + files, cwd=d, check=True,
                                              capture_output=True, text=True).stdout)
                baseline_rows.append("%-10s against the baseline: enc %7.3f s vs %7.3f s, new/old %4.2f "
                                     "(%4.2f-%4.2f), data %9d vs %9d" % (
                                         name, new_s, old_s, br, blo, bhi, lazy_data, old_data))
            sp = so - lazy_data + priced_data  # the same archive with the priced parse's data
            print("%-10s %5d %9d | %7.3f %7.3f %4.2f (%4.2f-%4.2f)     | %9d %9d %6.3f | "
                  "%6.3f %6.3f %6.3f %5.2f (%4.2f-%4.2f) %5.2f (%4.2f-%4.2f)" % (
                      name, count, total, enc, gz, r, lo, hi, so, sj, so / sj,
                      t_ours, t_lhasa, t_7z, rl, rl_lo, rl_hi, r7, r7_lo, r7_hi), flush=True)
            priced_rows.append("%-10s priced parse: enc %7.3f s, enc/gzip %4.2f (%4.2f-%4.2f), "
                               "archive %9d, size/jlha %6.3f" % (name, penc, pr, plo, phi, sp, sp / sj))
        print("\n".join(priced_rows + baseline_rows))
        if "small" in cats:
            joined_small(work)
        print(subprocess.run([TOOL, "crc", "64", str(max(ROUNDS, 5))], check=True,
                             capture_output=True, text=True).stdout, end="")
        if BIG:
            big_files(work, cats)
    finally:
        shutil.rmtree(work)


def joined_small(work):
    """The small files' bytes as one file, against gzip -6 on the same file: how fast the encoder is
    on those bytes, without the work each member brings (its file's facts, open, read and close,
    and the three trees of its own block)."""
    d = os.path.join(work, "small")
    joined = os.path.join(work, "small_joined.bin")
    with open(joined, "wb") as out:
        for name in sorted(os.listdir(d)):
            with open(os.path.join(d, name), "rb") as f:
                out.write(f.read())
    gzip_cmd = ["sh", "-c", 'gzip -6 -c -- "$1" >/dev/null', "gzip", joined]
    enc, gz, r, lo, hi = pairs([TOOL, "e", joined], gzip_cmd, work)
    print("small joined into one file (%d bytes): enc %7.3f s, gzip %7.3f s, enc/gzip %4.2f "
          "(%4.2f-%4.2f)" % (os.path.getsize(joined), enc, gz, r, lo, hi))
    os.remove(joined)


def peak_kib(cmd):
    out = subprocess.run(["/usr/bin/time", "-f", "%M %U %S %e"] + cmd, check=True,
                         capture_output=True, text=True).stderr.strip().splitlines()[-1].split()
    return int(out[0]), float(out[1]) + float(out[2]), float(out[3])


def big_files(work, cats):
    """Peak memory (and time) adding and testing a 1 GiB file: one of the corpus's texts and
    binaries over and over, and one of random bytes (stored after the probe)."""
    size = 1 << 30
    mixed = os.path.join(work, "big_mixed.bin")
    parts = [os.path.join(work, c, f) for c in ("text", "binaries") for f in sorted(os.listdir(os.path.join(work, c)))]
    with open(mixed, "wb") as out:
        written = 0
        while written < size:
            for p in parts:
                with open(p, "rb") as f:
                    data = f.read()[: size - written]
                out.write(data)
                written += len(data)
                if written >= size:
                    break
    noise = os.path.join(work, "big_noise.bin")
    with open(noise, "wb") as out:
        rnd = random.Random(1)
        block = rnd.randbytes(1 << 20)
        for i in range(size >> 20):
            out.write(block[i % 7:] + block[:i % 7])
    for label, path in (("1 GiB of text and binaries", mixed), ("1 GiB of noise", noise)):
        arc = path + ".lzh"
        add_kib, add_cpu, add_wall = peak_kib([TOOL, "a", arc, path])
        t_kib, t_cpu, t_wall = peak_kib([TOOL, "t", arc])
        print("%s: archive %d bytes; add: peak %d KiB, %.1f cpu s, %.1f wall s; "
              "test: peak %d KiB, %.1f cpu s" % (label, os.path.getsize(arc), add_kib, add_cpu,
                                                 add_wall, t_kib, t_cpu))
        os.remove(arc)
        os.remove(path)


if __name__ == "__main__":
    main()
