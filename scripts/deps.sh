#!/usr/bin/env bash
# Installs what building, running and testing Kavlin need on Debian 12 or
# 13, only when it is missing, and generates the two locales the tests use.
set -euo pipefail
. "$(dirname "$0")/common.sh"

packages=(
    cmake g++ make qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n qt6-l10n-tools libgl-dev libboost-dev
    fonts-liberation locales
    xvfb xdotool x11-apps x11-utils x11-xkb-utils netpbm dbus dbus-x11 at-spi2-core python3 python3-pyatspi
    orca speech-dispatcher qt6-gtk-platformtheme qt6ct
    desktop-file-utils strace
    dpkg-dev file appstream clang-format
)
# QtSvg's icon engine, which draws the pictures, has a package of its own
# from Debian 13 on; Debian 12 has it in libqt6svg6.
if [[ $(. /etc/os-release && echo "$VERSION_CODENAME") != bookworm ]]; then
    packages+=(qt6-svg-plugins)
fi
apt_install "${packages[@]}"

for l in ru_RU.UTF-8 en_US.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}"; then
        sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
        grep -q "^${l} UTF-8" /etc/locale.gen || echo "${l} UTF-8" >> /etc/locale.gen
        need_gen=1
    fi
done
if [[ ${need_gen:-0} == 1 ]]; then
    locale-gen >/dev/null
fi
