#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need. Idempotent and quiet.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git clang-format ccache mold
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev-tools qt6-translations-l10n
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qt-labs-platform qml6-module-qtqml-workerscript qml6-module-qtquick-shapes
  qml6-module-qtqml qml6-module-qtqml-models
  qt6-qpa-plugins
  qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev qtkeychain-qt6-dev gnome-keyring dbus-x11 dbus
  qt6-pdf-dev qml6-module-qtquick-pdf libqrencode-dev
  fonts-material-design-icons-iconfont fonts-liberation2
  libboost1.81-dev libboost-system1.81-dev libcpp-httplib-dev libssl-dev libsqlite3-dev libsodium-dev libpugixml-dev
  libpqxx-dev postgresql
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri poppler-utils qpdf zbar-tools python3-reportlab
  nodejs sqlite3 wrk
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
