#!/bin/sh
# Makes the wine prefix (WINEPREFIX) ready before any test compares standard
# error, since making it prints messages, and keeps a wine server running for
# a minute after its last client so that the tests' many starts share it.
set -e
# Fails only when a server already runs for the prefix, which serves as well.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wineboot -i </dev/null >/dev/null 2>&1
