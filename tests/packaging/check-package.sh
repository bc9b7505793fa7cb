#!/usr/bin/env bash
# Builds the release package and checks it as a distribution would: the generated udev rules,
# the desktop entry and the AppStream metainfo validate; the .deb passes lintian (when it can
# be installed); installed with dpkg it runs from /usr/bin, and removing it leaves nothing behind.
#   tests/packaging/check-package.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-release}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_TESTS=OFF >/dev/null
ninja -C "$build" keyloft keyloft_data keyloft_skins keyloft_packaging keyloft_docs

rules="$build/packaging/70-keyloft.rules"
metainfo="$build/packaging/example.keyloft.Keyloft.metainfo.xml"

# udev applies uaccess in 73-seat-late.rules: ours must sort before it.
[[ "$(basename "$rules")" < "73-seat-late.rules" ]] || { echo "packaging: $rules sorts after 73-seat-late.rules"; exit 1; }
# Every rule line is a list of KEY=="value" matches ending in TAG+="uaccess", with lower-case ids.
key='(SUBSYSTEM|ATTRS\{idVendor\}|ATTRS\{idProduct\})=="[0-9a-z]+"'
if grep -vE '^(#|$)' "$rules" | grep -vqE "^($key, )+TAG\+=\"uaccess\"$"; then
  echo "packaging: malformed udev rule in $rules"; exit 1
fi
for id in $(grep -o 'vid="[0-9A-Fa-f]*" pid="[0-9A-Fa-f]*"' data/config.xml | tr -d '"' | sed 's/vid=//; s/ pid=/:/'); do
  vid=${id%%:*} pid=${id##*:}
  grep -q "ATTRS{idVendor}==\"${vid,,}\", ATTRS{idProduct}==\"${pid,,}\"" "$rules" ||
    { echo "packaging: no udev rule for $vid:$pid"; exit 1; }
  grep -q "<modalias>usb:v${vid^^}p${pid^^}d\*</modalias>" "$metainfo" ||
    { echo "packaging: no modalias for $vid:$pid"; exit 1; }
done

appstreamcli validate --no-net "$metainfo"
desktop-file-validate packaging/example.keyloft.Keyloft.desktop

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/keyloft_*.deb)
echo "packaging: built $deb"
if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are shown.
  lintian --no-tag-display-limit --fail-on error "$deb"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "packaging: not root, the install test with dpkg is skipped"
  exit 0
fi
dpkg -i "$deb" >/dev/null
installed=$(dpkg -L keyloft | sort)
[ "$(/usr/bin/keyloft --version)" = "Keyloft 1.0.0" ] || { echo "packaging: /usr/bin/keyloft --version"; exit 1; }
# The installed program finds its data beside itself; its user data goes to a scratch home.
scratch=$(mktemp -d)
listed=$(XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch \
  /usr/bin/keyloft --list --virtual-keyboard)
rm -rf "$scratch"
[ "$listed" = "Orvik TR640: connected by USB cable" ] || { echo "packaging: --list --virtual-keyboard said: $listed"; exit 1; }
test -f /usr/lib/udev/rules.d/70-keyloft.rules
test -f /usr/share/applications/example.keyloft.Keyloft.desktop
test -f /usr/share/metainfo/example.keyloft.Keyloft.metainfo.xml
for size in 16 24 32 48 64 128 256 512; do
  test -f "/usr/share/icons/hicolor/${size}x${size}/apps/example.keyloft.Keyloft.png"
done
dpkg -r keyloft >/dev/null
left=0
while read -r path; do
  # Folders the system owns stay; every file and link of ours must be gone.
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "packaging: left behind: $path"; left=1; fi
done <<< "$installed"
[ ! -e /usr/lib/keyloft ] || { echo "packaging: /usr/lib/keyloft left behind"; left=1; }
exit $left
