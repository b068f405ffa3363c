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
EXAMPLES = 40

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
        print(f"\nsweep: {total} cases over {len(s.calls)} entries "
              f"({min(s.calls.values())}-{max(s.calls.values())} each) "
              f"in {time.perf_counter() - s.started:.1f} s")


def test_every_entry_is_reachable(infos):
    # A function whose arguments the name table cannot guess would only ever be refused at
    # conversion: the sweep would not reach its body. Extend the table in sweep_support.
    assert sweep.entry_problems(infos, ENTRIES) == []


@pytest.mark.parametrize("name", [e.name for e in ENTRIES])
def test_sweep(name, runner, infos, stats):
    if name not in infos:
        pytest.fail(f"{name} has no text signature to build calls from")
    sweep.sweep_entry(runner, infos, name, CI, stats=stats)


def test_huge_counts_raise_memory_error_with_a_message(runner, infos):
    # Every integer parameter given counts that cannot be allocated, the others as in an
    # accepted call: whatever is raised must say why (checked for every call of the sweep,
    # here on purpose), and at least one of them is a MemoryError.
    failures, memory_errors = [], 0
    for e in ENTRIES:
        info = infos.get(e.name)
        if info is None or info.base is None:
            continue
        for p in e.params:
            if "int" not in info.params[p.name].kinds:
                continue
            for value in (2**40, 2**62, 2**63 - 1, 2**64 - 1):
                values = dict(info.base)
                values[p.name] = repr(value)
                out = runner.run(sweep._probe_case(e, values))
                if out.failed:
                    failures.append(out.report())
                memory_errors += out.raised == "MemoryError"
    assert not failures, "\n".join(failures)
    assert memory_errors > 0
