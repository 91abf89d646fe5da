"""Long reads release the GIL, Ctrl-C stops them, and 10,000 reads leave nothing behind."""

import _thread
import os
import signal
import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest

import vekimage
from conftest import card
from vekimage import _vekimage


@pytest.fixture(scope="module")
def large_jpeg(tmp_path_factory):
    """A picture whose reading takes a good part of a second."""
    rng = np.random.default_rng(1)
    noise = rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
    path = tmp_path_factory.mktemp("large") / "noise.jpg"
    vekimage.write(vekimage.Picture(noise), path, type=18, quality=95)
    return path


class InterruptWhenOpened(os.PathLike):
    """A file name that, once taken by read(), makes the main thread's Ctrl-C come in repeatedly
    from another thread until the read is over."""

    def __init__(self, path):
        self.path, self.done, self.sent = os.fspath(path), threading.Event(), 0

    def __fspath__(self):
        self.thread = threading.Thread(target=self._interrupt, daemon=True)
        self.thread.start()
        return self.path

    def _interrupt(self):
        time.sleep(0.02)
        while not self.done.is_set():
            _thread.interrupt_main()
            self.sent += 1
            self.done.wait(0.005)


def test_ctrl_c_stops_a_long_read(large_jpeg):
    # Ctrl-C keeps coming until the read is over, so one may still be on its way when the first
    # has stopped the read: only the first one raises.
    raised = []

    def first_only(signum, frame):
        if not raised:
            raised.append(signum)
            raise KeyboardInterrupt

    name = InterruptWhenOpened(large_jpeg)
    previous = signal.signal(signal.SIGINT, first_only)
    try:
        with pytest.raises(KeyboardInterrupt):
            vekimage.read(name)
    finally:
        name.done.set()
        name.thread.join()
        signal.signal(signal.SIGINT, previous)
    assert name.sent >= 1
    assert vekimage.read(large_jpeg).shape == (3000, 4000, 3)  # nothing left over from the stop


def test_other_threads_run_while_a_file_is_read(large_jpeg):
    counted = []
    reader = threading.Thread(target=lambda: counted.append(vekimage.read(large_jpeg)))
    steps = 0
    reader.start()
    while reader.is_alive():
        steps += 1
    reader.join()
    # With the GIL held through the read, this thread would get a turn only every switch interval.
    assert steps > 10_000 and counted


def test_ten_thousand_reads_leave_nothing_behind():
    data = vekimage.write(card("indexed", 16, 16), type=7)
    base_refs, base_blocks = sys.getrefcount(data), _vekimage.outstanding_allocations()
    for _ in range(200):  # warm the caches of the interpreter and NumPy
        vekimage.read(data).array
    tracemalloc.start()
    before = tracemalloc.take_snapshot()
    for _ in range(10_000):
        picture = vekimage.read(data)
        picture.array.sum(), picture.palette
    grown = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(before, "filename"))
    tracemalloc.stop()
    del picture
    assert sys.getrefcount(data) == base_refs
    assert _vekimage.outstanding_allocations() == base_blocks
    assert grown < 64 * 1024
