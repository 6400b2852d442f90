# Sourced by the other scripts: where things are, and a build that any clone can reuse.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"
jobs=$(nproc 2>/dev/null || echo 2)

# ccache keys on paths relative to the clone, so a fresh clone (as in CI) still hits.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros

configure() {
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
