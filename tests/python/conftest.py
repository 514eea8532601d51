# The built programs and the source tree, as ctest hands them over (tests/CMakeLists.txt): the
# module under test is the one built beside these programs.
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("KESTRO_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


def program(name):
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (run through ctest)")
    return path


@pytest.fixture
def run_program():
    """Runs a built program: run_program("KESTRO_EXECUTABLE", args..., cwd=...)."""
    def run(name, *args, cwd):
        return subprocess.run([program(name), *map(str, args)], cwd=cwd, capture_output=True,
                              text=True)
    return run


@pytest.fixture
def small_event(tmp_path, monkeypatch):
    """The bundled event with its wind profile in a fresh working folder, made small: 4 mass
    classes of 30 samples. kestro-field takes the profile from the working folder."""
    shutil.copy(SOURCE / "examples" / "fragment-wind.txt", tmp_path)
    text = (SOURCE / "examples" / "strewn-field.txt").read_text()
    text = text.replace("masscount=10", "masscount=4").replace("samples=100", "samples=30")
    (tmp_path / "event.txt").write_text(text)
    monkeypatch.chdir(tmp_path)
    return tmp_path / "event.txt"
