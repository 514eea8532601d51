# Builds the extension kestro._core with the project's own CMake build (the same library and
# flags as the programs) and packages it with python/kestro. The version is the project's.
# Warnings are not made errors here (the project's presets do that): an installing user's
# compiler may warn where GCC 12 does not.
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(kestro VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON",
                     "-DKESTRO_BUILD_PYTHON=ON",
                     "-DKESTRO_BUILD_TESTS=OFF", "-DKESTRO_BUILD_BENCHMARKS=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "kestro_python",
                        "--parallel", jobs], check=True)
        built = next((build / "python" / "kestro").glob("_core*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["kestro"],
    package_dir={"": "python"},
    ext_modules=[Extension("kestro._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
