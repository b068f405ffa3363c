"""Bounded sweep of every public function with arguments built from its text signature.

Each call runs in a child interpreter (tests/sweep_support.py), so a crash or a hang fails
the one test of the function that caused it, with a reproducer line. The examples are
derandomised: every run makes the same calls. The long run is tools/sweep.
"""
import time

import pytest
from hypothesis import HealthCheck, Phase, settings

import sweep_support as sweep

ENTRIES = sweep.discover()
EXAMPLES = 120

# Repeatable: the same examples every run, nothing kept between runs, no shrinking (a crash
# costs a child restart per shrink step; tools/sweep shrinks).
CI = settings(max_examples=EXAMPLES, derandomize=True, database=None, deadline=None,
              phases=(Phase.explicit, Phase.generate), suppress_health_check=list(HealthCheck),
              report_multiple_bugs=False, print_blob=False)


@pytest.fixture(scope="module")
def runner():
    r = sweep.Runner()
    yield r
    r.close()


@pytest.fixture(scope="module")
def infos(runner):
    return sweep.probe(runner, ENTRIES)


@pytest.fixture(scope="module")
def stats():
    s = sweep.Stats()
    s.started = time.perf_counter()
    yield s
    total = sum(s.calls.values())
    if total:
        mc = s.module_calls.values()
        print(f"\nsweep: {total} cases over {len(s.calls)} entries "
              f"({min(s.calls.values())}-{max(s.calls.values())} each; "
              f"{sum(mc)} calls, {min(mc)}-{max(mc)} each with repeats and comparisons) "
              f"in {time.perf_counter() - s.started:.1f} s, digest {s.digest}")


def test_every_entry_is_reachable(infos):
    # A function whose arguments the name table cannot guess would only ever be refused at
    # conversion: the sweep would not reach its body. Extend the table in sweep_support.
    assert sweep.entry_problems(infos, ENTRIES) == []


@pytest.mark.parametrize("name", [e.name for e in ENTRIES])
def test_sweep(name, runner, infos, stats):
    if name not in infos:
        pytest.fail(f"{name} has no text signature to build calls from")
    sweep.sweep_entry(runner, infos, name, CI, stats=stats)


def test_huge_counts_and_edge_values(runner, infos):
    # Each integer parameter at counts no machine can hold, with the float parameters at 0,
    # NaN or infinity and each option word: no hang (a loop bounded only by the count), no
    # crash, and every MemoryError says what could not be allocated (as in every sweep call;
    # here on purpose). At least one of these calls must be a MemoryError.
    failures, memory_errors, calls = [], 0, 0
    for e in ENTRIES:
        if e.name not in infos:
            continue
        for case in sweep.edge_cases(infos[e.name]):
            out = runner.run(case)
            calls += 1
            memory_errors += out.raised == "MemoryError"
            if out.failed:
                failures.append(out.report())
                if len(failures) >= 8:  # enough to act on; hangs cost 10 s each
                    break
    assert not failures, "\n".join(failures)
    assert memory_errors > 0, f"no MemoryError in {calls} calls"
