#!/bin/sh
# emcc as the viewer's build calls it. Debian's emcc runs its JS optimiser under the machine's
# node, which finds the acorn module only in /usr/share/nodejs.
if ! command -v emcc >/dev/null 2>&1; then
  echo "Error: emcc not found; install emscripten (apt-get install emscripten) and build again" >&2
  exit 1
fi
NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" exec emcc "$@"
