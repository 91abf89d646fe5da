"""Throughput of vekimage.batch: CALS Type I (Group 4) pages converted to Group 4 TIFF on 1, 2,
4 and 8 local worker processes. Prints a Markdown table for bench/RESULTS.md.

Use: /usr/bin/python3 bench/batch/batch_bench.py [--pages 2000] [--workers 1 2 4 8] [--work DIR]
(with PYTHONPATH=build/python, or after make python). The pages are drawn by ImageMagick
(`convert ... cals:`), a few distinct ones copied under many names.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import vekimage
import vekimage.batch
from distributed import Client, LocalCluster

DISTINCT = 16


def draw_pages(folder, count, width, height):
    """`count` CALS pages of `width` x `height`: DISTINCT drawings, each copied under many names."""
    os.makedirs(folder, exist_ok=True)
    made = []
    for i in range(DISTINCT):
        path = os.path.join(folder, f"drawing{i:02d}.cal")
        lines = [f"line {37 * i + 53 * k % width},{0} {width - 1 - 31 * k % width},{height - 1}" for k in range(40)]
        boxes = [f"rectangle {100 + 97 * k % (width - 300)},{120 + 61 * k * (i + 1) % (height - 300)} "
                 f"{260 + 97 * k % (width - 300)},{200 + 61 * k * (i + 1) % (height - 300)}" for k in range(60)]
        subprocess.run(["convert", "-size", f"{width}x{height}", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "3", *sum((["-draw", d] for d in lines + boxes), []),
                        "-monochrome", f"cals:{path}"], check=True)
        made.append(path)
    pages = []
    for n in range(count):
        path = os.path.join(folder, f"page{n:05d}.cal")
        shutil.copyfile(made[n % DISTINCT], path)
        pages.append(path)
    return pages


def _cpu_seconds():
    return time.process_time()


def run(pages, out_dir, workers):
    """Seconds to convert every page on a fresh cluster of `workers` processes (started and warmed
    before the clock starts), the CPU seconds the workers spent, and those of this process (the
    client and the scheduler)."""
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                           silence_logs=40)
    with Client(cluster) as client:
        vekimage.batch.convert(pages[:4 * workers], out_dir, "tiff", client=client, compression="group4",
                               progress=False)
        shutil.rmtree(out_dir)
        workers_before, own_before = sum(client.run(_cpu_seconds).values()), time.process_time()
        start = time.perf_counter()
        results = vekimage.batch.convert(pages, out_dir, "tiff", client=client, compression="group4",
                                         progress=False)
        seconds = time.perf_counter() - start
        worker_cpu = sum(client.run(_cpu_seconds).values()) - workers_before
        own_cpu = time.process_time() - own_before
    cluster.close()
    failed = [r for r in results if r.status != "ok"]
    if failed:
        sys.exit(f"{len(failed)} pages failed: {failed[0]}")
    return seconds, worker_cpu, own_cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--size", default="1728x2200", help="page size in pixels (A4 at 200 dpi)")
    parser.add_argument("--work", help="a folder for the pages and outputs (default: a temporary one)")
    args = parser.parse_args()
    width, height = map(int, args.size.split("x"))
    work = args.work or tempfile.mkdtemp(prefix="vek-batch-bench-")
    pages = draw_pages(os.path.join(work, "in"), args.pages, width, height)
    sample = vekimage.info(pages[0]) if hasattr(vekimage, "info") else {}
    print(f"{args.pages} pages of {width} x {height}, {os.path.getsize(pages[0])} bytes each "
          f"({sample.get('type', 'cals')}); {os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}")
    print()
    print("| Workers | Seconds | Pages / s | Speed-up | Of linear | Worker CPU ms / page | Client + scheduler CPU ms / page |")
    print("|---|---|---|---|---|---|---|")
    single = None  # the time of one worker, from the first run
    for workers in args.workers:
        seconds, worker_cpu, own_cpu = run(pages, os.path.join(work, f"out{workers}"), workers)
        single = single or seconds * workers
        speedup = single / seconds
        print(f"| {workers} | {seconds:.2f} | {args.pages / seconds:.0f} | {speedup:.2f} | {speedup / workers:.2f} | "
              f"{1000 * worker_cpu / args.pages:.1f} | {1000 * own_cpu / args.pages:.1f} |", flush=True)
    print(f"\nload average after: {os.getloadavg()[0]:.1f}")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
