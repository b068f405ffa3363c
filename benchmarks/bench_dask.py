"""quarnel.dask on a local cluster of worker processes against dask.array's own methods.

Rolling mean and standard deviation of a long series (dask's own: ``map_overlap`` with
bottleneck's moving-window functions) and the covariance matrix of a tall matrix
(``da.cov``). The data is generated on the workers and held there (``persist``), so the
times are those of the statistics and of Dask's scheduling, not of making data. Each
result stays on the workers: only one value per chunk comes back to the client.

The note of each case gives the memory high-water mark of the busiest worker above its
resting size while our computation runs, in chunks (the target is below 4), and the same
for the peer. It is read from the kernel's own peak-RSS counter (VmHWM, reset through
/proc/self/clear_refs before each run).
"""
from __future__ import annotations

from typing import Any, Iterator

import numpy as np

from .harness import Case

SECTION = "quarnel.dask on a LocalCluster (2 worker processes) against dask.array"

WINDOW = 100


def _reset_peak() -> int:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return _status()["VmRSS"]


def _status() -> dict:
    out = {}
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(("VmHWM", "VmRSS")):
                key, value = line.split(":")
                out[key] = int(value.split()[0]) * 1024
    return out


def _peak_extra(client: Any, fn: Any) -> float:
    """Bytes the busiest worker held above its resting size while `fn` ran (after a first
    run, so that imports and first-use allocations are not counted)."""
    fn()
    rest = client.run(_reset_peak)
    fn()
    peak = client.run(_status)
    return max(peak[w]["VmHWM"] - rest[w] for w in rest)


def _tails(arr: Any) -> Any:
    """One value per chunk: keeps the (large) result on the workers."""
    import dask.array as da
    return da.map_blocks(lambda b: b[-1:].copy(), arr, chunks=((1,) * arr.numblocks[0],),
                         dtype=arr.dtype)


def cases(quick: bool) -> Iterator[Case]:
    import bottleneck as bn
    import dask.array as da
    from dask.distributed import Client, LocalCluster

    import quarnel.dask as qd

    n_series, series_chunk = (4_000_000, 200_000) if quick else (200_000_000, 1_000_000)
    rows, cols, row_chunk = (400_000, 50, 100_000) if quick else (4_000_000, 50, 1_000_000)
    # One kernel thread per worker process: two single-threaded workers fill the two cores
    # (distributed already sets the BLAS thread counts of its workers to 1).
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                           dashboard_address=None, env={"QUARNEL_NUM_THREADS": "1"})
    client = Client(cluster)
    try:
        rs = da.random.RandomState(3)
        x = client.persist(rs.normal(10.0, 2.0, n_series, chunks=series_chunk))
        x.sum().compute()  # wait until the data sits on the workers
        w = WINDOW

        def peer_mean() -> Any:
            return _tails(da.map_overlap(lambda b: bn.move_mean(b, w), x, depth={0: (w - 1, 0)},
                                         boundary="none", trim=True, dtype=float)).compute()

        def peer_std() -> Any:
            return _tails(da.map_overlap(lambda b: bn.move_std(b, w, ddof=1), x,
                                         depth={0: (w - 1, 0)}, boundary="none", trim=True,
                                         dtype=float)).compute()

        def ours_mean() -> Any:
            return _tails(qd.rolling_mean(x, w)).compute()

        def ours_std() -> Any:
            return _tails(qd.rolling_std(x, w)).compute()

        chunk_bytes = series_chunk * 8
        shape = f"n={n_series:.0e} w={w} chunks {series_chunk:.0e}"
        for label, ours, peer_label, peer in (
                ("rolling_mean", ours_mean, "map_overlap+bn.move_mean", peer_mean),
                ("rolling_std", ours_std, "map_overlap+bn.move_std", peer_std)):
            mem = _peak_extra(client, ours) / chunk_bytes
            mem_peer = _peak_extra(client, peer) / chunk_bytes
            yield Case(f"qd.{label} {shape}", ours, peer_label, peer, target=2.0,
                       note=f"worker peak +{mem:.1f} chunks (peer +{mem_peer:.1f}), target < 4")
        del x
        client.run(lambda: __import__("gc").collect())

        m = client.persist(rs.standard_normal((rows, cols), chunks=(row_chunk, cols)))
        m.sum().compute()
        chunk_bytes = row_chunk * cols * 8

        def ours_cov() -> Any:
            return qd.cov_matrix(m).compute()

        def peer_cov() -> Any:
            return da.cov(m, rowvar=False).compute()

        mem = _peak_extra(client, ours_cov) / chunk_bytes
        mem_peer = _peak_extra(client, peer_cov) / chunk_bytes
        yield Case(f"qd.cov_matrix {rows:.0e}x{cols} chunks {row_chunk:.0e} rows", ours_cov,
                   "da.cov(rowvar=False)", peer_cov, target=2.0,
                   note=f"worker peak +{mem:.1f} chunks (peer +{mem_peer:.1f}), target < 4")
        del m
    finally:
        client.close()
        cluster.close()
