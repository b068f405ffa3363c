"""Types: the extension's stub agrees with the built module and is current, mypy sees it, and
the quarnel package is clean under mypy --strict (the configuration in pyproject.toml)."""
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUB_DIR = ROOT / "python"


@pytest.fixture(scope="module")
def mypy_env(tmp_path_factory):
    """The environment of a checker run: the repository's stub first on mypy's path and one
    cache for every run of this module (the second run reuses NumPy's analysed stubs).
    Checks that need mypy are skipped without it (it is in the test extra)."""
    pytest.importorskip("mypy")
    env = os.environ.copy()
    env["MYPYPATH"] = str(STUB_DIR)
    env["MYPY_CACHE_DIR"] = str(tmp_path_factory.mktemp("mypy-cache"))
    env.pop("MYPY_FORCE_COLOR", None)
    return env


def run(args, env, cwd=ROOT):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env, cwd=cwd, timeout=600)


def test_stub_matches_runtime(mypy_env):
    out = run(["-m", "mypy.stubtest", "quarnel_ext"], mypy_env)
    assert out.returncode == 0, out.stdout + out.stderr


def test_stub_is_current():
    out = run([str(ROOT / "tools" / "gen-stub"), "--check"], os.environ.copy())
    assert out.returncode == 0, out.stdout[-4000:] + out.stderr


def test_package_is_strictly_typed(mypy_env):
    out = run(["-m", "mypy", "--strict", "python/quarnel"], mypy_env)
    assert out.returncode == 0, out.stdout + out.stderr


def test_checker_sees_the_stub(mypy_env, tmp_path):
    """What the stub says reaches a user's mypy: result types, dict keys, array-only inputs."""
    (tmp_path / "use.py").write_text(textwrap.dedent("""\
        import numpy as np
        import quarnel_ext as q

        x = np.linspace(0.0, 1.0, 8)
        reveal_type(q.mean_np(x))
        reveal_type(q.welford_np(x))
        reveal_type(q.t_test_1samp_np(x, 0.5)["pvalue"])
        reveal_type(q.RobustStats(location="huber").fit(x))
        reveal_type(q.acf_zero_crossing(x))
        q.mean_np([1.0, 2.0])
        q.t_test_1samp_np(x, 0.5)["p_value"]
        q.rolling_mean_np(x, window=2.5)
    """))
    out = run(["-m", "mypy", "--strict", "use.py"], mypy_env, cwd=tmp_path)
    lines = out.stdout.splitlines()
    revealed = [line.split("Revealed type is ")[1].replace("builtins.", "") for line in lines if "Revealed" in line]
    assert revealed == ['"float"', '"tuple[float, float, int]"', '"float"', '"tuple[float, float]"', '"int | None"']
    errors = [line for line in lines if ": error:" in line]
    assert [int(line.split(":")[1]) for line in errors] == [10, 11, 12], out.stdout
    assert "p_value" in errors[1]
