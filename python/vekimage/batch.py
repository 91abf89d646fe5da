"""Many files converted on a Dask cluster, one task a file.

``convert(inputs, out_dir, type=...)`` runs on a ``dask.distributed`` client (a LocalCluster of
this machine's cores when none is given; a cluster of many machines when the client is
connected to one) and gives one Result a file: ok, error with the library's sentence, or skipped.
Each output is written under a temporary name in its folder and renamed over its target when
complete, so a worker that dies leaves no half file; the scheduler gives the tasks of a lost
worker to another one. From the command line::

    python3 -m vekimage.batch scans/*.cal -o out/ --type tiff --compression group4
    python3 -m vekimage.batch 'archive/**/*.tif' -o out/ --type png --scheduler tcp://host:8786
"""

import argparse
import dataclasses
import glob
import itertools
import os
import sys
import uuid

import vekimage

__all__ = ["Result", "convert", "main"]

_TEMP_PREFIX = ".vekimage-"


@dataclasses.dataclass(frozen=True)
class Result:
    """What became of one input: ``status`` is "ok", "error" or "skipped"; ``message`` says why
    (the library's sentence for its failures); ``code`` is the library's status, if it failed."""

    input: str
    output: str
    status: str
    message: str = ""
    code: int = 0
    worker: str = ""


def _expand(inputs):
    """The files named: a name, a glob ("**" descends into folders), or a list of those."""
    items = [inputs] if isinstance(inputs, (str, os.PathLike)) else list(inputs)
    files = []
    for item in map(os.fspath, items):
        matched = sorted(glob.glob(item, recursive=True)) if glob.has_magic(item) else [item]
        files.extend(matched)
    return files


def _extension(type):
    code = vekimage._type_code(type)
    format = next((f for f in vekimage.formats() if f["type"] == code), None)
    if format is None or not format["write"]:
        raise ValueError(f"vekimage does not write the type {type!r}")
    return format["extensions"][0] if format["extensions"] else format["names"][0]


def _plan(files, out_dir, type, overwrite):
    """(input, output, result already known or None) for each input, in order; a second input
    that would make the same output is an error, so that no output is written twice."""
    extension = None if type is None else _extension(type)
    made = {}
    for source in files:
        name = os.path.basename(source)
        if extension is not None:
            name = os.path.splitext(name)[0] + "." + extension
        target = os.path.join(out_dir, name)
        if target in made:
            yield source, target, Result(source, target, "error", f"the output is also made from {made[target]}")
        elif not overwrite and os.path.exists(target):
            made[target] = source
            yield source, target, Result(source, target, "skipped", "the output exists")
        else:
            made[target] = source
            yield source, target, None


def _convert_file(source, target, batch, read_options, write_options):
    """One file, in a worker: read, written under a temporary name in the target's folder, renamed."""
    worker = _worker_address()
    folder, name = os.path.split(target)
    temporary = os.path.join(folder, f"{_TEMP_PREFIX}{batch}-{uuid.uuid4().hex[:8]}-{name}")
    try:
        picture = vekimage.read(source, **read_options)
        options = dict(write_options)
        if options.get("type") is None:
            options["type"] = picture.file_type
        vekimage.write(picture, temporary, **options)
        os.replace(temporary, target)
    except vekimage.Error as e:
        return Result(source, target, "error", e.sentence, e.status, worker)
    except OSError as e:
        return Result(source, target, "error", e.strerror or str(e), 0, worker)
    finally:
        if os.path.lexists(temporary):
            os.unlink(temporary)
    return Result(source, target, "ok", "", 0, worker)


def _worker_address():
    try:
        from distributed import get_worker
        return get_worker().address
    except (ImportError, ValueError):
        return ""


class _Progress:
    """A line on standard error that counts the files done."""

    def __init__(self, total, shown):
        self.total, self.shown, self.counts = total, shown, {"ok": 0, "error": 0, "skipped": 0}

    def add(self, result):
        self.counts[result.status] += 1
        if self.shown:
            done = sum(self.counts.values())
            bar = "#" * (30 * done // max(self.total, 1))
            print(f"\r[{bar:<30}] {done}/{self.total}  {self.counts['ok']} ok, {self.counts['error']} failed, "
                  f"{self.counts['skipped']} skipped", end="", file=sys.stderr, flush=True)

    def close(self):
        if self.shown:
            print(file=sys.stderr)


def _local_client(workers, allowed_failures):
    import logging

    import dask
    from distributed import Client, LocalCluster
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures}):
        cluster = LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1, processes=True,
                               dashboard_address=":0", silence_logs=logging.ERROR)
    return Client(cluster)


def _outcome(future, source, target):
    """The task's Result, or an error Result when the task itself failed (a worker lost too often).
    A result that died with its worker before it was fetched is computed again by the scheduler,
    and result() waits for it."""
    try:
        return future.result()
    except Exception as error:
        return Result(source, target, "error", f"{type(error).__name__}: {error}")


def convert(inputs, out_dir, type=None, *, client=None, page=0, layout=None, overwrite=True,
            progress=None, workers=None, retries=3, window=None, **options):
    """Converts files to `type` into the folder `out_dir`, one Dask task a file.

    `inputs` is a file name, a glob, or a list of those. Each output is named after its input
    with the first extension of `type` (None: each file keeps its own type and name). `page` is
    the page or frame read; `layout` and the other options (quality, compression, strip, ...)
    are write()'s. `client` is a dask.distributed Client (None: a LocalCluster of `workers` processes,
    this machine's cores by default, closed at the end). With `overwrite` False, an input whose
    output exists is skipped. A task whose worker dies is run again by the scheduler, up to
    `retries` losses (the cluster's own setting for a given client). At most `window` tasks wait
    on the scheduler at once (default: 20 a worker thread), so that millions of files do not
    crowd it. Returns one Result an input, in the order of the inputs.
    """
    from distributed import as_completed

    files = _expand(inputs)
    os.makedirs(out_dir, exist_ok=True)
    batch = uuid.uuid4().hex[:12]
    read_options = {"page": page, "threads": 1}
    write_options = {"type": type, "layout": layout, "threads": 1, **options}
    own = client is None
    client = _local_client(workers, retries) if own else client
    meter = _Progress(len(files), sys.stderr.isatty() if progress is None else progress)
    results = [None] * len(files)
    try:
        jobs = iter([(i, s, t) for i, (s, t, known) in enumerate(_plan(files, out_dir, type, overwrite))
                     if not _settled(results, i, known, meter)])
        window = window or 20 * max(1, sum(client.nthreads().values()))
        running, queue = {}, as_completed(with_results=True, raise_errors=False)

        def submit(count):
            """The next `count` jobs, handed to the scheduler in one message."""
            chunk = list(itertools.islice(jobs, count))
            if not chunk:
                return
            indices, sources, targets = zip(*chunk)
            futures = client.map(_convert_file, sources, targets, key=[f"vekimage-{batch}-{i}" for i in indices],
                                 batch=batch, read_options=read_options, write_options=write_options,
                                 retries=retries, pure=False)
            running.update((future.key, job) for future, job in zip(futures, chunk))
            queue.update(futures)

        submit(window)
        for done in queue.batches():  # results are fetched together, as they come
            for future, value in done:
                i, source, target = running.pop(future.key)
                results[i] = value if isinstance(value, Result) else _outcome(future, source, target)
                meter.add(results[i])
            if len(running) < window // 2:
                submit(window - len(running))
    finally:
        meter.close()
        _remove_temporaries(out_dir, batch)
        if own:
            cluster = client.cluster
            client.close()
            cluster.close()
    return results


def _settled(results, i, known, meter):
    """Keeps a result known before any task runs (a skip, a name collision)."""
    if known is None:
        return False
    results[i] = known
    meter.add(known)
    return True


def _remove_temporaries(out_dir, batch):
    """What workers that died left under their temporary names."""
    for leftover in glob.glob(os.path.join(glob.escape(out_dir), f"{_TEMP_PREFIX}{batch}-*")):
        try:
            os.unlink(leftover)
        except FileNotFoundError:
            pass


def _arguments(argv):
    parser = argparse.ArgumentParser(prog="python3 -m vekimage.batch",
                                     description="Converts many picture files on a Dask cluster.")
    parser.add_argument("inputs", nargs="+", metavar="IN", help="files or globs ('**' descends)")
    parser.add_argument("-o", "--output", required=True, metavar="DIR", help="the folder of the outputs")
    parser.add_argument("--type", help="the type written (name, extension or code); default: each input's own")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a dask scheduler (tcp://host:8786); default: "
                        "worker processes on this machine")
    parser.add_argument("--workers", type=int, help="local worker processes (default: the machine's cores)")
    parser.add_argument("--page", type=int, default=0, help="the page or frame read (default 0)")
    parser.add_argument("--layout", choices=vekimage.LAYOUTS, help="the layout written")
    parser.add_argument("--quality", type=int, help="0..100 for lossy coders")
    parser.add_argument("--compression", choices=vekimage.COMPRESSIONS)
    parser.add_argument("--strip", action="store_true", help="write no metadata")
    parser.add_argument("--no-overwrite", action="store_true", help="skip inputs whose output exists")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress line")
    return parser.parse_args(argv)


def main(argv=None):
    """The command line; the exit status is 0 when no file failed, 1 otherwise, 130 after Ctrl-C."""
    args = _arguments(argv)
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    try:
        results = convert(args.inputs, args.output, args.type, client=client, page=args.page,
                          overwrite=not args.no_overwrite, progress=False if args.quiet else None,
                          workers=args.workers, layout=args.layout, quality=args.quality,
                          compression=args.compression, strip=args.strip)
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return 130
    finally:
        if client is not None:
            client.close()
    for result in results:
        if result.status == "error":
            print(f"{result.input}: {result.message}", file=sys.stderr)
    failed = sum(r.status == "error" for r in results)
    skipped = sum(r.status == "skipped" for r in results)
    print(f"{len(results) - failed - skipped} of {len(results)} files converted, {failed} failed, "
          f"{skipped} skipped", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    from vekimage.batch import main as _main  # the tasks must name vekimage.batch, not __main__
    sys.exit(_main())
