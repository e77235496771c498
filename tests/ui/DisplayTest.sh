#!/usr/bin/env bash
# The real program on an X display (a virtual one, Xvfb): it starts, shows its
# main window, and ends with status 0 once the window is closed as by its
# close box. Under make test-asan its exit also checks that nothing leaked
# (tools/lsan.supp holds the one leak of the system's D-Bus library).
#   DisplayTest.sh <korvel> <close_window.py>
set -euo pipefail
korvel=$1 closer=$2
command -v xvfb-run >/dev/null || { echo "FAIL: no xvfb-run (tools/setup.sh installs it)"; exit 1; }

# shellcheck disable=SC2016  # expanded by the inner shell
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  timeout 60 "$1" & pid=$!
  if ! python3 "$2" "Korvel Binomial Option Pricing" 30; then
    kill "$pid"; wait "$pid" || true; echo "FAIL: the main window did not appear"; exit 1
  fi
  status=0; wait "$pid" || status=$?
  [ "$status" -ne 124 ] || { echo "FAIL: the program did not end when its window closed"; exit 1; }
  [ "$status" -eq 0 ] || { echo "FAIL: the program ended with status $status"; exit 1; }
  echo "started, closed, ended cleanly"' bash "$korvel" "$closer"
