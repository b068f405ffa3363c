"""The example scripts run and print their results (they are the README's first command)."""
import pathlib
import subprocess
import sys

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"


def test_tour_runs():
    out = subprocess.run([sys.executable, str(EXAMPLES / "tour.py")], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert "Rolling windows" in out.stdout and "nan" not in out.stdout.split("Robust estimators")[1].split("Rolling")[0]


def test_readme_example_is_true():
    """The README's first example is examples/readme.py, and it prints what its comments say."""
    script = (EXAMPLES / "readme.py").read_text()
    code = script.split('"""', 2)[2].strip()
    readme = (EXAMPLES.parent / "README.md").read_text()
    assert code in readme
    out = subprocess.run([sys.executable, str(EXAMPLES / "readme.py")], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    mean, median = map(float, lines[0].split())
    assert mean > median  # pulled by the outliers
    assert abs(float(lines[1]) - 2.0) < 0.1
    assert lines[3] == "[ 5 50]" and lines[4] == "(951,)"


def test_using_quarnel_example_is_true():
    """The README's "Using quarnel" example is examples/using_quarnel.py, and it prints what it says."""
    script = (EXAMPLES / "using_quarnel.py").read_text()
    code = script.split('"""', 2)[2].strip()
    assert code in (EXAMPLES.parent / "README.md").read_text()
    out = subprocess.run([sys.executable, str(EXAMPLES / "using_quarnel.py")], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[1] == "True 19" and lines[3:] == ["True", "True", "2.0"]
