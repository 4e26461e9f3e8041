# Sourced by the scripts: quiet, headless wine with its own prefix inside the
# build folder, so that runs do not depend on the user's wine set-up.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY
jobs=$(nproc 2>/dev/null || echo 2)
