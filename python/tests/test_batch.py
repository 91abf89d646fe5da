"""Many files on a Dask cluster: every file converted once, nothing half written when a worker
dies, failures reported with the library's sentence."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from distributed import Client, LocalCluster

import vekimage
import vekimage.batch
from conftest import card
from vekimage import _vekimage

TYPES = [(9, "bmp"), (7, "gif"), (0, "tif"), (5, "pcx"), (18, "jpg"), (10, "ras"), (2, "tga")]
LAYOUTS = ["rgb", "indexed", "grey", "bilevel"]


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None)
    with Client(cluster) as connected:
        yield connected
    cluster.close()


def make_inputs(folder, count):
    """`count` files of the types in turn, each a little different; the names tell them apart."""
    folder.mkdir()
    paths = []
    for i in range(count):
        type, extension = TYPES[i % len(TYPES)]
        picture = card(LAYOUTS[i % len(LAYOUTS)], 160 + i % 7, 120)
        path = folder / f"file{i:03d}.{extension}"
        vekimage.write(picture, path, type=type)
        paths.append(str(path))
    return paths


def kill_a_busy_worker(client, out_dir, after):
    """Once `after` files are in the output folder, kills (SIGKILL) a worker that is running a
    task; gives its address and the tasks it had."""
    pids = client.run(os.getpid)
    while len(os.listdir(out_dir)) < after:
        time.sleep(0.002)
    busy = {}
    while not busy:
        busy = {address: keys for address, keys in client.processing().items() if keys}
    address = next(iter(busy))
    os.kill(pids[address], signal.SIGKILL)
    return address, set(busy[address])


def test_a_worker_killed_mid_run_loses_no_file(tmp_path, client):
    inputs = make_inputs(tmp_path / "in", 200)
    damaged = inputs[99]  # a GIF
    with open(damaged, "r+b") as f:
        f.truncate(os.path.getsize(damaged) // 2)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    killed = {}
    killer = threading.Thread(target=lambda: killed.update(victim=kill_a_busy_worker(client, out_dir, 50)))
    killer.start()
    results = vekimage.batch.convert(inputs, out_dir, "tiff", client=client, compression="lzw", progress=False)
    killer.join()
    address, lost_keys = killed["victim"]

    assert [r.input for r in results] == inputs
    failed = [r for r in results if r.status != "ok"]
    assert [(r.input, r.status) for r in failed] == [(damaged, "error")]
    assert failed[0].message == _vekimage.status_text(failed[0].code) and failed[0].code < 0
    names = sorted(os.listdir(out_dir))
    assert names == sorted(os.path.splitext(os.path.basename(p))[0] + ".tiff" for p in inputs if p != damaged)
    for result in results:  # whole files, the same pictures
        if result.status == "ok":
            written = vekimage.read(result.output)
            np.testing.assert_array_equal(written.array, vekimage.convert(vekimage.read(result.input), written.layout).array)
    lost = [int(key.rsplit("-", 1)[1]) for key in lost_keys]
    assert lost and all(results[i].worker != address for i in lost if inputs[i] != damaged)


def test_existing_outputs_are_skipped_and_a_name_made_twice_is_refused(tmp_path, client):
    folder = tmp_path / "in"
    folder.mkdir()
    for name, type in [("a.bmp", 9), ("a.gif", 7), ("b.bmp", 9), ("c.bmp", 9)]:
        vekimage.write(card("indexed"), folder / name, type=type)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    (out_dir / "c.pcx").write_bytes(b"kept")
    results = vekimage.batch.convert(str(folder / "*"), out_dir, "pcx", client=client, overwrite=False,
                                     progress=False)
    outcome = {os.path.basename(r.input): (r.status, r.message) for r in results}
    assert outcome == {"a.bmp": ("ok", ""), "a.gif": ("error", f"the output is also made from {folder / 'a.bmp'}"),
                       "b.bmp": ("ok", ""), "c.bmp": ("skipped", "the output exists")}
    assert (out_dir / "c.pcx").read_bytes() == b"kept"


def test_the_command_line_reports_each_failure_and_a_summary(tmp_path):
    inputs = make_inputs(tmp_path / "in", 5)
    with open(inputs[2], "r+b") as f:
        f.truncate(40)
    out_dir = tmp_path / "out"
    done = subprocess.run([sys.executable, "-m", "vekimage.batch", *inputs, "-o", str(out_dir), "--type", "gif",
                           "--workers", "2", "-q"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 1
    lines = done.stderr.strip().splitlines()
    assert lines[0].startswith(f"{inputs[2]}: ") and lines[-1] == "4 of 5 files converted, 1 failed, 0 skipped"
    assert sorted(os.listdir(out_dir)) == [f"file{i:03d}.gif" for i in (0, 1, 3, 4)]
