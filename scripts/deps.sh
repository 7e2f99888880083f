#!/usr/bin/env bash
# Installs the Debian packages Moxly needs, only those missing, on Debian 12: as root, or as an
# ordinary user through sudo (nothing else of the scripts needs root).
# Usage: scripts/deps.sh [test|fuzz]   ("test" adds what the tests and benchmarks need, "fuzz"
# also clang's libFuzzer that scripts/fuzz.sh builds with)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libxkbcommon-dev xkb-data
  fonts-inter fonts-comfortaa fonts-dejavu-core fonts-noto-color-emoji libfontconfig-dev
  libhunspell-dev hunspell-en-us
  libcld2-dev
  libtesseract-dev tesseract-ocr-eng
  libpcre2-dev libutf8proc-dev nlohmann-json3-dev
  libssl-dev libarchive-dev
  libatspi2.0-dev at-spi2-core dbus libx11-dev libxi-dev libxtst-dev
)
if [[ "${1:-}" == "test" || "${1:-}" == "fuzz" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nodejs npm ca-certificates
    xvfb xauth openbox
    # Applications of the system that the desktop session tests type into (GTK 3 and GTK 4
    # editors, a browser), and GTK's bridge to the accessibility bus.
    mousepad gnome-text-editor firefox-esr libatk-adaptor
    # The check that every file of the release build compiles on its own (scripts/check_includes.py).
    clang-19 python3)
fi
if [[ "${1:-}" == "fuzz" ]]; then
  packages+=(libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  # Node.js builds that bundle npm conflict with the npm package: the command is enough.
  if [[ "$p" == npm ]] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if (( ${#missing[@]} )); then
  echo "Installing: ${missing[*]}"
  # Only the packages need root: an ordinary user installs them through sudo.
  root=()
  if (( EUID != 0 )); then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them as root (scripts/deps.sh ${1:-}), then run this again as yourself." >&2
      exit 1
    fi
    root=(sudo)
  fi
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
