#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
exec >&2  # everything said here is progress, never a program's output

packages=(
  build-essential cmake pkg-config ca-certificates clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev
  libx11-dev libxss-dev libxtst-dev xvfb
  libpng-dev
  chromium fonts-noto-color-emoji
  libbrotli-dev libsodium-dev libcurl4-openssl-dev minisign
  libgtk-3-dev libwebkit2gtk-4.1-dev openbox trayer xcompmgr dbus x11-utils xdotool imagemagick
  g++-mingw-w64-x86-64-posix wine64 wine googletest
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine may bring its own npm; Debian's is needed only when there is none.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  if [[ $(id -u) != 0 ]]; then
    echo "setup: missing Debian packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.ambrel-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" || ! -x node_modules/.bin/node ]]; then
  echo "setup: npm ci" >&2
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
