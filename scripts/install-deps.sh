#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: Debian packages, then the Outfit
# font and the outlined Material Symbols font from npm (the app falls back to the system font and
# to the filled icons when that fails). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev qtkeychain-qt6-dev qt6-translations-l10n libgl-dev libxcb1-dev
  libfontconfig-dev
  xvfb xauth x11-utils imagemagick dbus dbus-x11 gnome-keyring at-spi2-core xdotool
  rclone fuse3 apache2 nginx libnginx-mod-http-dav-ext lighttpd lighttpd-mod-webdav curl
  fonts-firacode fonts-material-design-icons-iconfont fonts-wqy-microhei fonts-dejavu-core woff2
  g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm only fetches the fonts, which are optional. Node.js often comes from its own repository, whose
# nodejs package already holds npm and conflicts with Debian's: only a machine without any npm tries
# Debian's, and a failure there only costs the fonts.
if ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: npm"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm \
    || echo "warning: could not install npm; the app will use the system font and filled icons" >&2
fi

# Apache, nginx and lighttpd are only used as test peers started by the tests themselves.
for svc in apache2 nginx lighttpd; do
  if command -v systemctl >/dev/null && systemctl is-active -q "$svc" 2>/dev/null; then
    systemctl disable --now "$svc" >/dev/null 2>&1 || true
  fi
done

fonts=third_party/fonts
if [ ! -f "$fonts/Outfit-Regular.ttf" ]; then
  mkdir -p "$fonts"
  tmp=$(mktemp -d)
  if command -v npm >/dev/null && (cd "$tmp" && timeout 180 npm pack --silent @expo-google-fonts/outfit@0.4.3 >/dev/null 2>&1); then
    tar -xzf "$tmp"/*.tgz -C "$tmp"
    for w in 300Light:Light 400Regular:Regular 500Medium:Medium 600SemiBold:SemiBold 700Bold:Bold; do
      src=${w%%:*}; dst=${w##*:}
      cp "$tmp/package/$src/Outfit_$src.ttf" "$fonts/Outfit-$dst.ttf"
    done
    cp "$tmp/package/LICENSE" "$fonts/Outfit-LICENSE.txt" 2>/dev/null || true
    echo "Outfit font installed in $fonts"
  else
    echo "warning: could not fetch the Outfit font from npm; the app will use the system font" >&2
  fi
  rm -rf "$tmp"
fi

# The outlined icons (a variable font whose default instance is the outlined one); npm ships it as
# WOFF2, which Qt cannot load, so it is turned into a TTF here.
if [ ! -f "$fonts/MaterialSymbolsOutlined.ttf" ]; then
  mkdir -p "$fonts"
  tmp=$(mktemp -d)
  if command -v npm >/dev/null && command -v woff2_decompress >/dev/null \
     && (cd "$tmp" && timeout 300 npm pack --silent material-symbols@0.50.0 >/dev/null 2>&1) \
     && tar -xzf "$tmp"/*.tgz -C "$tmp" \
     && woff2_decompress "$tmp/package/material-symbols-outlined.woff2" >/dev/null 2>&1 \
     && [ -s "$tmp/package/material-symbols-outlined.ttf" ]; then
    cp "$tmp/package/material-symbols-outlined.ttf" "$fonts/MaterialSymbolsOutlined.ttf"
    cp "$tmp/package/LICENSE" "$fonts/MaterialSymbolsOutlined-LICENSE.txt" 2>/dev/null || true
    echo "Material Symbols Outlined installed in $fonts"
  else
    echo "warning: could not fetch the Material Symbols font from npm; outlined icons show filled" >&2
  fi
  rm -rf "$tmp"
fi
