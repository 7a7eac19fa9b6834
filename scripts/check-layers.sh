#!/usr/bin/env bash
# Fails when a file includes a header of a folder its layer may not use. The build enforces the
# same for sources (each layer sees only the folders it links, cmake/VesmarTargets.cmake); this
# also catches a header that no source of its own layer includes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# What each folder may include besides itself: the layers below it, bottom up.
declare -A allowed=(
  [base]=""
  [platform]="base"
  [sqlite_recovery]="base platform"
  [drivers]="base platform sqlite_recovery"
  [device]="base platform"
  [recovery]="base platform sqlite_recovery drivers device"
  [results]="base platform sqlite_recovery drivers device recovery"
  [export]="base platform sqlite_recovery drivers device recovery results"
  [demo]="base platform sqlite_recovery drivers device recovery"
  [cli]="base platform sqlite_recovery drivers device recovery results export demo"
  [tools]="base platform sqlite_recovery drivers device recovery"
  [toolkit]="base platform"
  [ui]="base platform sqlite_recovery drivers device recovery results export toolkit skin"
  [app]="base platform sqlite_recovery drivers device recovery results export toolkit ui"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line include; do
    target=${include#*\"}
    target=${target%%/*}
    case " $folder ${allowed[$folder]} " in
      *" $target "*) ;;
      *)
        echo "$file:$line: $folder may not include $target/ (${include})" >&2
        status=1
        ;;
    esac
  done < <(git ls-files -- "$folder" | grep -E '\.(h|cpp)$' | xargs -r grep -Hn '^#include "[a-z_]*/' || true)
done
[ $status -eq 0 ] && echo "check-layers: every include points down the layers"
exit $status
