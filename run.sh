#!/usr/bin/env bash
# Builds the suite and starts the tracker (./run.sh) or the scanner
# (./run.sh scanner).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
case "${1:-tracker}" in
  scanner) exec "$here/build/scanner/gathrel" ;;
  tracker) exec "$here/build/tracker/quarvaneziva" ;;
  *) echo "usage: $0 [tracker|scanner]" >&2; exit 2 ;;
esac
