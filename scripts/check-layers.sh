#!/usr/bin/env bash
# Checks the include rules of src/: a folder includes only itself and the folders
# listed before it below, and no screen folder includes another screen folder.
# Prints every offending include and exits 1 when there is one.
set -euo pipefail
SRC=${1:-$(dirname "$0")/../src}
cd "$SRC"

# Lowest first. Screens share one rank: each may include what stands before the
# group, never another member of it.
ORDER=(Core Log Rtp Rtsp Video Player Onvif Ptz Discovery Devices Events HotKey Voice Analysis Backend Playback
       UI/Common UI/Media SCREENS UI/MainWindow UI/Startup App)
SCREENS=(UI/Live UI/DeviceSheets UI/LogViewer UI/Voice UI/Events UI/Playback UI/Analysis UI/EventDetail)

declare -A rank
i=0
for layer in "${ORDER[@]}"; do
  if [ "$layer" = SCREENS ]; then
    for s in "${SCREENS[@]}"; do rank[$s]=$i; done
  else
    rank[$layer]=$i
  fi
  i=$((i + 1))
done

folder_of() {  # "UI/Live/X.h" -> UI/Live, "Rtsp/X.h" -> Rtsp
  case $1 in
    UI/*/*) echo "${1%/*}" ;;
    */*) echo "${1%%/*}" ;;
  esac
}

bad=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  if [ -z "${rank[$from]+x}" ]; then
    echo "$file: folder $from is not in the layer order (scripts/check-layers.sh)"; bad=1; continue
  fi
  while IFS= read -r target; do
    to=$(folder_of "$target")
    [ -n "$to" ] || continue
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+x}" ]; then
      echo "$file: includes $target from an unknown folder"; bad=1
    elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
      echo "$file: includes $target from a higher layer"; bad=1
    elif [ "${rank[$to]}" -eq "${rank[$from]}" ]; then
      echo "$file: includes $target from another screen"; bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)

if [ $bad -ne 0 ]; then
  exit 1
fi
echo "layer order: every include points down"
