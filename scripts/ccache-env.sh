# Sourced by the build scripts: one ccache for every clone on this machine.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brennik-ccache}"
# Paths below the clone's parent become relative, so a fresh clone elsewhere still hits.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
# JUCE expands __DATE__ and __TIME__; they must not make every build a miss.
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime,pch_defines"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_NOHASHDIR=1
